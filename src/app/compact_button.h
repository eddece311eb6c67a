#pragma once

#include <QPushButton>

namespace bq {

// A push button as wide as its text needs. The toolkit's styles give every text button a
// minimum width that suits OK and Cancel but makes a row of "..." buttons or a pair of small
// list commands sprawl.
class CompactButton : public QPushButton {
    Q_OBJECT

public:
    explicit CompactButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

}  // namespace bq
