#include "profile/preset_file.h"

#include "profile/file_headers.h"
#include "profile/profile_file.h"

#include <unistd.h>

#include <charconv>
#include <system_error>

namespace bq {
namespace {

constexpr std::string_view kCheckSection = "CheckBox";
constexpr std::string_view kEditSection = "EditBox";
constexpr std::string_view kListSection = "ListBox";
constexpr std::string_view kFolderKey = "0";
constexpr std::string_view kTemplateKey = "1";
constexpr std::string_view kMachineKey = "MACHINE";
constexpr std::string_view kPlaylistsKey = "12";

// "/" would reach into another folder, and a NUL byte would cut the name short at the system call.
std::optional<std::filesystem::path> presetPath(const StartDirectory& start, std::string_view name)
{
    if (name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return std::nullopt;
    return presetFolder(start) / (std::string(name) + ".ini");
}

// The whole text must be the number: a value a user mangled by hand leaves its box untouched.
std::optional<int> strictInteger(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::filesystem::path presetFolder(const StartDirectory& start)
{
    return start.resolve("preset");
}

bool isUsablePresetName(std::string_view name)
{
    constexpr size_t kLongestFileName = 255;
    if (name.find_first_not_of(" \t") == std::string_view::npos) return false;
    if (name == "." || name == "..") return false;
    if (name.size() + std::string_view(".ini").size() > kLongestFileName) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '/') return false;
    }
    return true;
}

bool savePreset(const StartDirectory& start, std::string_view name, const PresetValues& values)
{
    const auto path = presetPath(start, name);
    if (!path) return false;
    std::error_code error;
    std::filesystem::create_directories(presetFolder(start), error);
    if (error) return false;
    ProfileFile file{std::string(kPresetFileHeader)};
    for (size_t i = 0; i < kPresetCheckCount; ++i)
        file.entry(kCheckSection, std::to_string(i)) = std::to_string(values.checks[i].value_or(0));
    file.entry(kEditSection, kFolderKey) = values.folder;
    file.entry(kEditSection, kTemplateKey) = values.nameTemplate;
    file.entry(kListSection, kMachineKey) = std::to_string(values.machineIndex.value_or(-1));
    // Only a preset that asks for playlists holds the key, so others keep the layout they had.
    if (values.playlists.value_or(0) != 0) file.entry(kCheckSection, kPlaylistsKey) = std::to_string(*values.playlists);
    return file.save(*path);
}

PresetValues loadPreset(const StartDirectory& start, std::string_view name)
{
    const auto path = presetPath(start, name);
    ProfileFile file{std::string(kPresetFileHeader)};
    if (!path || !file.load(*path)) return {};
    PresetValues values;
    values.folder = file.value(kEditSection, kFolderKey);
    values.nameTemplate = file.value(kEditSection, kTemplateKey);
    for (size_t i = 0; i < kPresetCheckCount; ++i)
        values.checks[i] = strictInteger(file.value(kCheckSection, std::to_string(i)));
    values.machineIndex = strictInteger(file.value(kListSection, kMachineKey));
    values.playlists = strictInteger(file.value(kCheckSection, kPlaylistsKey));
    return values;
}

bool deletePreset(const StartDirectory& start, std::string_view name)
{
    const auto path = presetPath(start, name);
    // unlink, not remove: an empty folder named like a preset is no preset to delete.
    return path && ::unlink(path->c_str()) == 0;
}

}  // namespace bq
