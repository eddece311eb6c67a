/*
 * Puts the main window's questions to the user through modal dialogs. interactive() fills each
 * callback with a function that blocks until its dialog closes and turns the outcome into a plain
 * value, with cancelling becoming nullopt, an empty result or false. Building the question box and
 * wording the undo question stand apart from showing them, so both can be used without a dialog
 * running.
 */
#include "app/dialog_prompts.h"

#include "app/new_preset_dialog.h"

#include <QFileDialog>
#include <QMessageBox>

namespace bq {
namespace {

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    return icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::Information;
}

}  // namespace

std::unique_ptr<QMessageBox> makeQuestionBox(QWidget* parent, const QString& question)
{
    // The box has both a parent and a unique_ptr, so it must be destroyed before the parent, which
    // would otherwise delete it too.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Barrowquint"), question,
                                             QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    return box;
}

QString undoQuestion(const UndoableRun& run, const TextOf& text)
{
    // One arg() call with four strings fills all places in a single pass. Chained calls would
    // rescan inserted text, so a folder named "a%3" would have its %3 replaced by the set count.
    return text("Results", "UNDO_QUESTION")
        .arg(QString::fromStdString(run.started), QString::fromStdString(run.folder), QString::number(run.sets),
             QString::number(run.folders));
}

DialogPrompts DialogPrompts::interactive()
{
    DialogPrompts prompts;
    prompts.chooseFolder = [](QWidget* parent, const QString& title) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(parent, title);
        if (folder.isEmpty()) return std::nullopt;
        return folder;
    };
    prompts.chooseFile = [](QWidget* parent) { return QFileDialog::getOpenFileName(parent); };
    prompts.chooseDatFiles = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
    };
    prompts.askPresetName = [](QWidget* parent, const TextOf& text) -> std::optional<QString> {
        NewPresetDialog dialog(text, parent);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.enteredName();
    };
    prompts.confirm = [](QWidget* parent, const QString& question) {
        return makeQuestionBox(parent, question)->exec() == QMessageBox::Yes;
    };
    prompts.showMessage = [](QWidget* parent, const QString& text, MessageIcon icon, const QString& caption) {
        QMessageBox box(boxIcon(icon), caption.isEmpty() ? QStringLiteral("Barrowquint") : caption, text,
                        QMessageBox::Ok, parent);
        box.exec();
    };
    // Any other way of closing the window counts as false.
    prompts.showResults = [](QWidget*, ResultsWindow& results) { return results.exec() == ResultsWindow::kRenameNow; };
    return prompts;
}

}  // namespace bq
