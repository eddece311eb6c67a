#include "app/dialog_units.h"

#include <QFontMetrics>

#include <algorithm>

namespace bq {
namespace {

// The average width of the 52 Latin letters, rounded, as dialog templates have always measured it.
int averageLetterWidth(const QFontMetrics& metrics)
{
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return (width / 26 + 1) / 2;
}

int scaled(int units, int base, int divisor)
{
    return (units * base + divisor / 2) / divisor;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    baseX_ = std::max(1, averageLetterWidth(metrics));
    baseY_ = std::max(1, metrics.height());
}

int DialogUnits::toPixelsX(int units) const
{
    return scaled(units, baseX_, 4);
}

int DialogUnits::toPixelsY(int units) const
{
    return scaled(units, baseY_, 8);
}

QRect DialogUnits::toPixels(int x, int y, int width, int height) const
{
    const int left = toPixelsX(x);
    const int top = toPixelsY(y);
    // Edges are converted, not sizes, so that neighbouring controls meet without gaps.
    return QRect(left, top, toPixelsX(x + width) - left, toPixelsY(y + height) - top);
}

QSize DialogUnits::toPixels(int width, int height) const
{
    return QSize(toPixelsX(width), toPixelsY(height));
}

}  // namespace bq
