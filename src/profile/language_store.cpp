/*
 * Keeps one table of interface texts, filled first from the built-in English and then overlaid by
 * each language file loaded, so load order decides what languageText returns. Loading and listing
 * both look the language folder up anew, so a folder created later is found. The free functions
 * supply the installed folder and a starting language.
 */
#include "profile/language_store.h"

#include "platform/folder_listing.h"
#include "profile/builtin_language.h"
#include "profile/file_headers.h"

#include <cstdlib>
#include <system_error>

namespace bq {
namespace {

bool isFolder(const std::filesystem::path& path)
{
    // The error_code overload makes a path that cannot be examined count as no folder instead of
    // throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

LanguageStore::LanguageStore(const StartDirectory& startDirectory, std::filesystem::path installedLanguageFolder)
    : startDirectory_(startDirectory), installedLanguageFolder_(std::move(installedLanguageFolder))
{
    // Must come before loadText, which accepts a text only when its first line equals this header.
    texts_.setHeader(std::string(kLanguageFileHeader));
    texts_.loadText(builtInEnglishText());
}

std::filesystem::path LanguageStore::languageFolder() const
{
    // A user's own folder wins, even an empty one; without it the shipped texts keep the
    // messages from being empty out of the box.
    std::filesystem::path own = startDirectory_.resolve("language");
    return isFolder(own) ? own : installedLanguageFolder_;
}

bool LanguageStore::loadLanguage(std::string_view name)
{
    const std::filesystem::path folder = languageFolder();
    // Without any folder the name would resolve against the process's current folder.
    if (folder.empty()) return false;
    return texts_.load(folder / (std::string(name) + ".ini"));
}

std::vector<std::string> LanguageStore::availableLanguages() const
{
    std::vector<std::string> names;
    const auto entries = listFolder(languageFolder());
    if (!entries) return names;
    for (const FolderEntry& entry : *entries) {
        const std::filesystem::path name(entry.name);
        // The stem is the form loadLanguage takes: "Japanese.ini" is listed as "Japanese".
        if (!entry.isFolder && name.extension() == ".ini") names.push_back(name.stem().string());
    }
    return names;
}

std::string LanguageStore::languageText(std::string_view section, std::string_view key) const
{
    return texts_.value(section, key);
}

std::filesystem::path installedLanguageFolder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // From "/opt/app/bin/program" this gives "/opt/app/share/barrowquint/language" once the
        // ".." is normalized away.
        std::filesystem::path shipped = executable.parent_path() / ".." / "share" / "barrowquint" / "language";
        if (isFolder(shipped)) return shipped.lexically_normal();
    }
#ifdef BARROWQUINT_LANGUAGE_DIR
    if (isFolder(BARROWQUINT_LANGUAGE_DIR)) return BARROWQUINT_LANGUAGE_DIR;
#endif
    return {};
}

std::string defaultLanguageName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides alone: LC_ALL=C gives English even
        // when LANG is ja_JP.UTF-8. rfind from position 0 tests only the prefix.
        if (value && *value) return std::string(value).rfind("ja", 0) == 0 ? "Japanese" : "English";
    }
    return "English";
}

}  // namespace bq
