#include "app/dialog_prompts.h"

#include "app/new_preset_dialog.h"
#include "app/preview_window.h"

#include <QFileDialog>
#include <QMessageBox>

namespace bq {
namespace {

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    return icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::Information;
}

}  // namespace

DialogPrompts DialogPrompts::interactive()
{
    DialogPrompts prompts;
    prompts.chooseFolder = [](QWidget* parent, const QString& title) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(parent, title);
        if (folder.isEmpty()) return std::nullopt;
        return folder;
    };
    prompts.chooseFile = [](QWidget* parent) { return QFileDialog::getOpenFileName(parent); };
    prompts.askPresetName = [](QWidget* parent, const TextOf& text) -> std::optional<QString> {
        NewPresetDialog dialog(text, parent);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.enteredName();
    };
    prompts.confirm = [](QWidget* parent, const QString& question) {
        return QMessageBox::question(parent, QStringLiteral("Barrowquint"), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    prompts.showMessage = [](QWidget* parent, const QString& text, MessageIcon icon, const QString& caption) {
        QMessageBox box(boxIcon(icon), caption.isEmpty() ? QStringLiteral("Barrowquint") : caption, text,
                        QMessageBox::Ok, parent);
        box.exec();
    };
    prompts.showPreview = [](QWidget* parent, const JobState& preview, const TextOf& text) {
        PreviewWindow window(preview.preview, preview.previewFolders, text, parent);
        window.exec();
    };
    return prompts;
}

}  // namespace bq
