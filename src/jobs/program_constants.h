#pragma once

#include <string_view>

namespace bq {

// A set of this base name never has its cue sheet or .mds table rewritten: the name is kept
// free for rewrite files, as it always was.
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
