#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;

namespace bq {

// Asks for the name of a new preset. The name is taken as typed; an empty one is a name too.
class NewPresetDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kNameEdit = 1040;

    // The prompt and the buttons' texts by section and key, in the main window's language.
    using TextOf = std::function<QString(const char* section, const char* key)>;

    explicit NewPresetDialog(const TextOf& text, QWidget* parent = nullptr);

    // The typed name after OK; empty after Cancel.
    QString enteredName() const { return name_; }

    void accept() override;
    void reject() override;

private:
    QLineEdit* nameEdit_;
    QString name_;
};

}  // namespace bq
