#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace bq {

// Dialog units: a quarter of the font's average character width across, an eighth of its
// height down. Laying the window out in them keeps its proportions whatever font and screen
// it meets.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QRect toPixels(int x, int y, int width, int height) const;
    QSize toPixels(int width, int height) const;

    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }

private:
    int baseX_;
    int baseY_;
};

}  // namespace bq
