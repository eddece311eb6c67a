#include "app/compact_button.h"

#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace bq {

CompactButton::CompactButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

// The style's frame, default-button ring and margin around the text, and the width of two
// letters more so the text does not touch the frame; never wider than the style would make it.
QSize CompactButton::sizeHint() const
{
    const QSize styled = QPushButton::sizeHint();
    QStyleOptionButton option;
    initStyleOption(&option);
    const QStyle& look = *style();
    const int frame = look.pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    const int ring = (option.features & (QStyleOptionButton::DefaultButton | QStyleOptionButton::AutoDefaultButton))
                         ? look.pixelMetric(QStyle::PM_ButtonDefaultIndicator, &option, this)
                         : 0;
    const int margin = look.pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    const QFontMetrics metrics = fontMetrics();
    const int width = metrics.size(Qt::TextShowMnemonic, text()).width() + margin + 2 * (frame + ring) +
                      2 * metrics.horizontalAdvance(QLatin1Char('x'));
    return {std::min(styled.width(), width), styled.height()};
}

QSize CompactButton::minimumSizeHint() const
{
    return sizeHint();
}

}  // namespace bq
