#pragma once

#include <QLabel>

namespace bq {

// A one-line label for texts that may outgrow any window (a status naming a file): it shows as
// much as its width allows, the middle left out, and the whole text as its tooltip when cut.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFitting();

    QString fullText_;
};

}  // namespace bq
