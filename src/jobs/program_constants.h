#pragma once

#include <string_view>

namespace bq {

// Base name of the temporary file a cue sheet or .mds table is rewritten into before it
// replaces the original; a data file of this name is never taken for part of a set.
inline constexpr std::string_view kTemporaryBaseName = "BarrowquintTemporally";
// The word a Dreamcast boot sector begins with.
inline constexpr std::string_view kIdCheckWord = "SEGA";
inline constexpr std::string_view kPresetFileHeader = "[Barrowquint プリセットファイル Ver2]";
inline constexpr std::string_view kLanguageFileHeader = "[Barrowquint language file Ver1]";
inline constexpr std::string_view kSettingsFileName = "Setting.ini";
inline constexpr std::string_view kSettingsFileHeader = "[Barrowquint 設定ファイル Ver3]";
// The full-width stand-ins for the characters a file name cannot hold.
inline constexpr std::u32string_view kNameReplacementCharacters = U"￥／：＊？”＜＞｜";
inline constexpr std::string_view kBatchFileName = "RenameBatch.bat";
inline constexpr std::string_view kLogFileName = "log.txt";

}  // namespace bq
