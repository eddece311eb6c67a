#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace bq {

// Asks for the name of a new preset. The name is taken as typed; an empty one is a name too.
class NewPresetDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kNameEdit = 1040;

    explicit NewPresetDialog(QWidget* parent = nullptr);

    // The typed name after OK; empty after Cancel.
    QString enteredName() const { return name_; }

    void accept() override;
    void reject() override;

private:
    QLineEdit* nameEdit_;
    QString name_;
};

}  // namespace bq
