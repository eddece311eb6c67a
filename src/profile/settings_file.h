#pragma once

#include "platform/start_directory.h"

#include <optional>
#include <string>

namespace bq {

// Where the window stood and how large it was, in pixels of the desktop.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowPlace&) const = default;
};

// What the dialog keeps between runs in "Setting.ini" of the start folder.
struct SettingsValues {
    std::string databaseFile;
    std::string addFile;
    std::string driveProgram;
    std::string currentPreset;
    std::string language;
    std::string daemonDrive;
    // Files of older versions lack it; then the window opens at its own size.
    std::optional<WindowPlace> window;

    bool operator==(const SettingsValues&) const = default;
};

// A missing or unreadable file, or one with another header, gives empty values; so does a missing key.
SettingsValues loadSettings(const StartDirectory& start);

// Replaces the settings file whole. False when it cannot be written.
bool saveSettings(const StartDirectory& start, const SettingsValues& values);

// The database to show at start: current when it names an existing regular file (a relative
// name taken under the start folder; a text holding "*" or "?" is a pattern and never counts),
// otherwise the full path of the start folder's first regular file, in name order, matching
// "*.csv" without regard to case. Empty when there is none.
std::string startupDatabaseFile(const StartDirectory& start, const std::string& current);

}  // namespace bq
