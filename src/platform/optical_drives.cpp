#include "platform/optical_drives.h"

#include "platform/folder_listing.h"
#include "platform/line_reader.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>

namespace bq {
namespace {

constexpr const char* kCdromInfoFile = "/proc/sys/dev/cdrom/info";
constexpr const char* kSysBlockFolder = "/sys/block";
constexpr const char* kMountsFile = "/proc/self/mounts";
constexpr std::string_view kDriveNameLabel = "drive name:";

// The info file is a few lines for each drive; the mount table of a host with thousands of
// container mounts stays well below its limit.
constexpr size_t kCdromInfoLimit = 64 * 1024;
constexpr size_t kMountsLimit = 16 * 1024 * 1024;

// The text of a file of /proc, whose size stat gives as 0, so it is read to its end line by line.
// None when it cannot be read or holds more than maxBytes.
std::optional<std::string> readSystemText(const std::filesystem::path& file, size_t maxBytes)
{
    std::string text;
    bool tooLarge = false;
    LineReader reader(
        maxBytes,
        [&](std::string_view line) {
            if (tooLarge || line.size() + 1 > maxBytes - text.size()) {
                tooLarge = true;
                return;
            }
            text.append(line).push_back('\n');
        },
        [&](std::uint64_t) { tooLarge = true; });
    if (!reader.read(file) || tooLarge) return std::nullopt;
    return text;
}

template <typename OnLine>
void forEachTextLine(std::string_view text, OnLine onLine)
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        onLine(text.substr(0, end));
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

// The pieces of the text between runs of the separators.
std::vector<std::string_view> splitFields(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t start = text.find_first_not_of(separators);
        if (start == std::string_view::npos) return fields;
        text.remove_prefix(start);
        const size_t end = text.find_first_of(separators);
        fields.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return fields;
        text.remove_prefix(end);
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Kernel block device names are letters, digits, '_' and '-'; anything else would let the
// text point "/dev/" + name somewhere else.
bool isDeviceName(std::string_view name)
{
    if (name.empty() || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    });
}

bool isScsiCdromName(std::string_view name)
{
    return name.size() > 2 && name.substr(0, 2) == "sr" &&
           std::all_of(name.begin() + 2, name.end(), [](char c) { return isDigit(c); });
}

// The names on the first "drive name:" line; none when there is no such line or one of its
// names is not a device name.
std::vector<std::string> namesInCdromInfo(std::string_view cdromInfo)
{
    std::optional<std::string_view> namesText;
    forEachTextLine(cdromInfo, [&](std::string_view line) {
        if (!namesText && line.substr(0, kDriveNameLabel.size()) == kDriveNameLabel)
            namesText = line.substr(kDriveNameLabel.size());
    });
    if (!namesText) return {};
    std::vector<std::string> names;
    for (const std::string_view name : splitFields(*namesText, " \t")) {
        if (!isDeviceName(name)) return {};
        names.emplace_back(name);
    }
    return names;
}

// The run of digits starting at the index, without its leading zeros; the index moves past it.
std::string_view digitRun(std::string_view text, size_t& index)
{
    const size_t start = index;
    while (index < text.size() && isDigit(text[index])) ++index;
    std::string_view run = text.substr(start, index - start);
    while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
    return run;
}

// Numbers inside names compare by their value, so that sr10 follows sr9; names of equal value
// ("sr01", "sr1") fall back to byte order, so the order is total.
bool naturalLess(std::string_view left, std::string_view right)
{
    size_t l = 0;
    size_t r = 0;
    while (l < left.size() && r < right.size()) {
        if (isDigit(left[l]) && isDigit(right[r])) {
            const std::string_view leftNumber = digitRun(left, l);
            const std::string_view rightNumber = digitRun(right, r);
            if (leftNumber.size() != rightNumber.size()) return leftNumber.size() < rightNumber.size();
            if (leftNumber != rightNumber) return leftNumber < rightNumber;
            continue;
        }
        if (left[l] != right[r]) return left[l] < right[r];
        ++l;
        ++r;
    }
    if (l < left.size() || r < right.size()) return r < right.size();
    return left < right;
}

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// A backslash and three octal digits of a byte's value.
bool startsWithOctalEscape(std::string_view text)
{
    return text.size() >= 4 && text[0] == '\\' && text[1] >= '0' && text[1] <= '3' && isOctalDigit(text[2]) &&
           isOctalDigit(text[3]);
}

// The mount table writes space, tab, newline and backslash as a backslash and three octal digits.
std::string decodeMountField(std::string_view field)
{
    std::string decoded;
    decoded.reserve(field.size());
    while (!field.empty()) {
        if (startsWithOctalEscape(field)) {
            decoded.push_back(static_cast<char>((field[1] - '0') * 64 + (field[2] - '0') * 8 + (field[3] - '0')));
            field.remove_prefix(4);
        } else {
            decoded.push_back(field.front());
            field.remove_prefix(1);
        }
    }
    return decoded;
}

// The path with its links resolved, or the path itself when it does not exist. Only whole paths
// are resolved: a source such as "proc" or "tmpfs" would otherwise be looked up in the working
// folder.
std::string resolvedPath(const std::string& path)
{
    if (path.empty() || path.front() != '/') return path;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

}  // namespace

std::vector<OpticalDrive> opticalDrivesFrom(std::string_view cdromInfo, const std::vector<std::string>& sysBlockNames,
                                            std::string_view mounts)
{
    std::vector<std::string> names = namesInCdromInfo(cdromInfo);
    if (names.empty())
        std::copy_if(sysBlockNames.begin(), sysBlockNames.end(), std::back_inserter(names), isScsiCdromName);
    std::sort(names.begin(), names.end(), naturalLess);
    names.erase(std::unique(names.begin(), names.end()), names.end());

    std::vector<OpticalDrive> drives;
    for (const std::string& name : names) {
        OpticalDrive drive;
        drive.device = "/dev/" + name;
        drive.mountFolder = mountFolderIn(mounts, drive.device);
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::vector<OpticalDrive> opticalDrives()
{
    const std::string cdromInfo = readSystemText(kCdromInfoFile, kCdromInfoLimit).value_or("");
    std::vector<std::string> sysBlockNames;
    if (const std::optional<std::vector<FolderEntry>> entries = listFolder(kSysBlockFolder)) {
        for (const FolderEntry& entry : *entries) sysBlockNames.push_back(entry.name);
    }
    const std::string mounts = readSystemText(kMountsFile, kMountsLimit).value_or("");
    return opticalDrivesFrom(cdromInfo, sysBlockNames, mounts);
}

std::string mountFolderIn(std::string_view mounts, const std::string& device)
{
    if (device.empty()) return {};
    const std::string resolvedDevice = resolvedPath(device);
    std::string folder;
    forEachTextLine(mounts, [&](std::string_view line) {
        if (!folder.empty()) return;
        const std::vector<std::string_view> fields = splitFields(line, " \t");
        if (fields.size() < 2) return;
        const std::string source = decodeMountField(fields[0]);
        if (source == device || resolvedPath(source) == resolvedDevice) folder = decodeMountField(fields[1]);
    });
    return folder;
}

std::string currentMountFolder(const std::string& device)
{
    const std::optional<std::string> mounts = readSystemText(kMountsFile, kMountsLimit);
    return mounts ? mountFolderIn(*mounts, device) : std::string();
}

}  // namespace bq
