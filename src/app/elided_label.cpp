#include "app/elided_label.h"

namespace bq {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent), fullText_(text)
{
    // The row gives it what is left; its text never widens the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    fullText_ = text;
    showFitting();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showFitting();
}

void ElidedLabel::showFitting()
{
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(fullText_, Qt::ElideMiddle, room);
    if (shown != text()) setText(shown);
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

}  // namespace bq
