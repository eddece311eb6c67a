#pragma once

#include "app/results_window.h"
#include "jobs/job_host.h"
#include "jobs/undo_job.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace bq {

// The modal questions the main window asks. The window's own commands are tested with answers
// given in advance; the program itself asks through the toolkit's dialogs.
struct DialogPrompts {
    // A text of the window's language by section and key.
    using TextOf = std::function<QString(const char* section, const char* key)>;

    // A folder, or none when the user cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title)> chooseFolder;
    // A file's full path, or the empty text when the user cancelled.
    std::function<QString(QWidget* parent)> chooseFile;
    // Files to read, or none when the user cancelled; the filter in the file dialog's form.
    std::function<QStringList(QWidget* parent, const QString& title, const QString& filter)> chooseDatFiles;
    // The name typed into the new-preset dialog, which speaks the window's language, or none when
    // it was cancelled.
    std::function<std::optional<QString>(QWidget* parent, const TextOf& text)> askPresetName;
    // Yes or No.
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    // Returns once the user has dismissed the message.
    std::function<void(QWidget* parent, const QString& text, MessageIcon icon, const QString& caption)> showMessage;
    // Shows the results of a run until the user closes them; true when the user asked for the
    // real rename from a preview's.
    std::function<bool(QWidget* parent, ResultsWindow& results)> showResults;

    static DialogPrompts interactive();
};

// The Yes/No box a confirmation is asked with; No is the default, as every question asks
// before something changes.
std::unique_ptr<QMessageBox> makeQuestionBox(QWidget* parent, const QString& question);

// The question before an undo: which run (when, which folder) and what it moved.
QString undoQuestion(const UndoableRun& run, const TextOf& text);

}  // namespace bq
