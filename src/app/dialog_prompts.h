#pragma once

#include "jobs/job_host.h"
#include "jobs/job_settings.h"

#include <QString>

#include <functional>
#include <optional>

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
    // The name typed into the new-preset dialog, which speaks the window's language, or none when
    // it was cancelled.
    std::function<std::optional<QString>(QWidget* parent, const TextOf& text)> askPresetName;
    // Yes or No.
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    // Returns once the user has dismissed the message.
    std::function<void(QWidget* parent, const QString& text, MessageIcon icon, const QString& caption)> showMessage;

    // The table of what a preview found, its headings in the window's language; returns when
    // the user has closed it.
    std::function<void(QWidget* parent, const JobState& preview, const TextOf& text)> showPreview;

    static DialogPrompts interactive();
};

}  // namespace bq
