#pragma once

#include "platform/start_directory.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bq {

inline constexpr size_t kPresetCheckCount = 12;

// One named set of the dialog's choices, kept in "preset/<name>.ini" below the start folder.
struct PresetValues {
    std::string folder;
    std::string nameTemplate;
    // None where the file lacks the box or holds no decimal integer: the dialog leaves that box as it is.
    std::array<std::optional<int>, kPresetCheckCount> checks{};
    std::optional<int> machineIndex;  // -1: nothing selected; none: missing or not decimal
    // The playlist box, kept after the twelve only when checked; files from before it lack it.
    std::optional<int> playlists;

    bool operator==(const PresetValues&) const = default;
};

std::filesystem::path presetFolder(const StartDirectory& start);

// A name the window lets a user give a new preset: one that makes a file of its own in the preset
// folder. Not empty or blank, no "/" or control character, not "." or "..", and short enough
// with ".ini" for one file name.
bool isUsablePresetName(std::string_view name);

// Replaces the preset's file whole, making the preset folder when it is missing. The name is
// taken as typed, even empty (".ini"); a name holding "/" or a NUL byte is refused, with nothing
// written, so that no preset lands outside the preset folder. An absent check is saved as 0, an
// absent machine as -1. False when it cannot be written.
bool savePreset(const StartDirectory& start, std::string_view name, const PresetValues& values);

// A missing file, one with another header, or a refused name gives empty texts and none everywhere.
PresetValues loadPreset(const StartDirectory& start, std::string_view name);

// False when the preset was not there, the name is refused, or the file could not be deleted.
bool deletePreset(const StartDirectory& start, std::string_view name);

}  // namespace bq
