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
    int room = contentsRect().width() - 2 * margin();
    QString shown = fontMetrics().elidedText(fullText_, Qt::ElideMiddle, room);
    if (shown != text()) setText(shown);
    // Eliding measures by advances, the label by the text's bounding box, which can be a pixel
    // wider; a shorter cut settles it.
    for (int tries = 0; shown != fullText_ && sizeHint().width() > width() && tries < 4; ++tries) {
        room -= sizeHint().width() - width();
        shown = fontMetrics().elidedText(fullText_, Qt::ElideMiddle, room);
        setText(shown);
    }
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

}  // namespace bq
