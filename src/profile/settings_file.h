#pragma once

#include "platform/start_directory.h"

#include <string>

namespace bq {

// What the dialog keeps between runs in "Setting.ini" of the start folder.
struct SettingsValues {
    std::string databaseFile;
    std::string addFile;
    std::string driveProgram;
    std::string currentPreset;
    std::string language;
    std::string daemonDrive;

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
