#pragma once

// The first lines that mark the program's profile files; a file with another is ignored whole.

#include <string_view>

namespace bq {

inline constexpr std::string_view kPresetFileHeader = "[Barrowquint プリセットファイル Ver2]";
inline constexpr std::string_view kLanguageFileHeader = "[Barrowquint language file Ver1]";
inline constexpr std::string_view kSettingsFileName = "Setting.ini";
inline constexpr std::string_view kSettingsFileHeader = "[Barrowquint 設定ファイル Ver3]";

}  // namespace bq
