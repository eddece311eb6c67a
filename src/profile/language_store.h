#pragma once

#include "platform/start_directory.h"
#include "profile/profile_file.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// The texts of the dialog, the status line, the message boxes and the tooltips, loaded from
// "language/<name>.ini" below the start folder. Languages overlay each other: a file lacking a
// key keeps the text of the language loaded before, and under them all lie the English texts
// built into the program, so that no text is ever blank. Worker threads may call languageText while
// nothing loads (the dialog disables the language choice while a job runs).
class LanguageStore {
public:
    LanguageStore(const StartDirectory& startDirectory, std::filesystem::path installedLanguageFolder);

    // The language folder of the start folder; the installed one when the start folder has none.
    std::filesystem::path languageFolder() const;

    // False when the file is missing or has another header; the store is then unchanged.
    bool loadLanguage(std::string_view name);
    // The names of the language files in the language folder, in name order.
    std::vector<std::string> availableLanguages() const;

    // The empty text when the loaded languages lack the key; callers show it as it is.
    std::string languageText(std::string_view section, std::string_view key) const;

private:
    StartDirectory startDirectory_;
    std::filesystem::path installedLanguageFolder_;
    ProfileFile texts_;
};

// The language files shipped with the program: "../share/barrowquint/language" beside the
// running executable, else the source tree's folder when the program runs from its build folder.
// Empty when neither exists.
std::filesystem::path installedLanguageFolder();

// The language to start with when none was chosen: Japanese under a Japanese locale, else English.
std::string defaultLanguageName();

}  // namespace bq
