#include "profile/settings_file.h"

#include "platform/folder_listing.h"
#include "platform/wildcard.h"
#include "profile/file_headers.h"
#include "profile/profile_file.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace bq {
namespace {

constexpr std::string_view kSection = "General";

// The key names belong to the file format: renaming one loses that setting from existing files.
constexpr std::string_view kDatabaseKey = "EDIT2";
constexpr std::string_view kAddKey = "EDIT3";
constexpr std::string_view kDriveProgramKey = "EDIT4";
constexpr std::string_view kPresetKey = "CurrentPreset";
constexpr std::string_view kLanguageKey = "Language";
constexpr std::string_view kDaemonDriveKey = "DaemonDrive";
constexpr std::string_view kWindowKey = "Window";  // "X,Y,WIDTH,HEIGHT"

std::filesystem::path settingsPath(const StartDirectory& start)
{
    return start.resolve(std::string(kSettingsFileName));
}

// Judged by status, not by opening: the name is only shown here, and the job that reads the
// database checks the file again.
bool isRegular(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// A value edited by hand or from another program is taken only when it is four plain numbers of
// a size a screen can hold.
std::optional<WindowPlace> parseWindowPlace(std::string_view text)
{
    constexpr int kLargest = 100000;
    int numbers[4] = {};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && (at == end || *at++ != ',')) return std::nullopt;
        const auto [stop, error] = std::from_chars(at, end, numbers[i]);
        if (error != std::errc() || numbers[i] < -kLargest || numbers[i] > kLargest) return std::nullopt;
        at = stop;
    }
    if (at != end || numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
    return WindowPlace{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::string windowPlaceText(const WindowPlace& place)
{
    return std::to_string(place.x) + ',' + std::to_string(place.y) + ',' + std::to_string(place.width) + ',' +
           std::to_string(place.height);
}

}  // namespace

SettingsValues loadSettings(const StartDirectory& start)
{
    ProfileFile file{std::string(kSettingsFileHeader)};
    if (!file.load(settingsPath(start))) return {};
    return {file.value(kSection, kDatabaseKey),
            file.value(kSection, kAddKey),
            file.value(kSection, kDriveProgramKey),
            file.value(kSection, kPresetKey),
            file.value(kSection, kLanguageKey),
            file.value(kSection, kDaemonDriveKey),
            parseWindowPlace(file.value(kSection, kWindowKey))};
}

bool saveSettings(const StartDirectory& start, const SettingsValues& values)
{
    ProfileFile file{std::string(kSettingsFileHeader)};
    file.entry(kSection, kDatabaseKey) = values.databaseFile;
    file.entry(kSection, kAddKey) = values.addFile;
    file.entry(kSection, kDriveProgramKey) = values.driveProgram;
    file.entry(kSection, kPresetKey) = values.currentPreset;
    file.entry(kSection, kLanguageKey) = values.language;
    file.entry(kSection, kDaemonDriveKey) = values.daemonDrive;
    if (values.window) file.entry(kSection, kWindowKey) = windowPlaceText(*values.window);
    return file.save(settingsPath(start));
}

std::string startupDatabaseFile(const StartDirectory& start, const std::string& current)
{
    const bool pattern = current.find_first_of("*?") != std::string::npos;
    if (!current.empty() && !pattern && isRegular(start.resolve(current))) return current;
    const auto entries = listFolder(start.path());
    if (!entries) return {};
    for (const FolderEntry& entry : *entries) {
        if (entry.isFolder || entry.isSpecial || !matchesWildcard(entry.name, "*.csv")) continue;
        // A dangling link lists as a plain entry.
        const std::filesystem::path path = start.path() / entry.name;
        if (isRegular(path)) return path.string();
    }
    return {};
}

}  // namespace bq
