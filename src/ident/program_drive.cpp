#include "ident/program_drive.h"

#include "platform/child_process.h"
#include "platform/folder_listing.h"
#include "platform/wildcard.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace bq {
namespace {

// Names are only ever taken from a folder listing, which holds none of these; they are refused
// outright all the same, so that a boot path can never climb out of the drive folder.
bool isPlainComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The components of a path below the drive's root; none when one of them is not plain.
std::optional<std::vector<std::string_view>> splitDrivePath(std::string_view path)
{
    std::vector<std::string_view> components;
    for (;;) {
        const size_t separator = path.find('\\');
        const std::string_view component = path.substr(0, separator);
        if (!isPlainComponent(component)) return std::nullopt;
        components.push_back(component);
        if (separator == std::string_view::npos) return components;
        path.remove_prefix(separator + 1);
    }
}

// The entry of the folder that a disc name means: the exact name first, else the first name in
// byte order that differs only in case, so that the choice is the same on every run. Only
// entries of the wanted kind count, so that a folder cannot hide a file of the same name.
std::optional<std::string> findEntry(const std::filesystem::path& folder, std::string_view name, bool wantFolder)
{
    const std::optional<std::vector<FolderEntry>> entries = listFolder(folder);
    if (!entries) return std::nullopt;
    const FolderEntry* match = nullptr;
    for (const FolderEntry& entry : *entries) {
        if (entry.isFolder != wantFolder) continue;
        if (entry.name == name) return entry.name;
        if (!match && equalsIgnoringCase(entry.name, name)) match = &entry;
    }
    if (!match) return std::nullopt;
    return match->name;
}

// The path under the folder that the components name: folders on the way, a file at the end.
std::optional<std::filesystem::path> resolveBelow(std::filesystem::path folder,
                                                  const std::vector<std::string_view>& components)
{
    for (size_t index = 0; index < components.size(); ++index) {
        const bool last = index + 1 == components.size();
        const std::optional<std::string> name = findEntry(folder, components[index], !last);
        if (!name) return std::nullopt;
        folder /= *name;
    }
    return folder;
}

bool isDevicePath(std::string_view path)
{
    return path.starts_with("/dev/");
}

}  // namespace

ProgramDrive::ProgramDrive(std::string program, std::string driveFolder, std::chrono::milliseconds timeLimit,
                           MountFolderLookup mountFolderOf, const std::atomic<bool>* abort)
    : program_(std::move(program)),
      driveFolder_(std::move(driveFolder)),
      timeLimit_(timeLimit),
      mountFolderOf_(mountFolderOf ? std::move(mountFolderOf) : currentMountFolder),
      abort_(abort)
{
    // A device shows no files of ours until a mount has put a disc in it.
    if (!isDevicePath(driveFolder_)) readFolder_ = driveFolder_;
}

// The program's exit status is not examined: a mount that started and ended is done, and its
// success shows in the files that can be read.
bool ProgramDrive::mount(const std::string& imagePath)
{
    const ChildRun run =
        runChildProcess({program_, "-mount", "0," + imagePath}, timeLimit_, ChildWait::processDescriptor, abort_);
    const bool done = run.started && run.ended;
    // The system may mount the device at another folder each time, so it is looked up anew; after
    // a mount that was not done, whatever the device shows is no disc of ours.
    if (isDevicePath(driveFolder_)) readFolder_ = done ? mountFolderOf_(driveFolder_) : std::string();
    return done;
}

bool ProgramDrive::unmount()
{
    const ChildRun run = runChildProcess({program_, "-unmount", "0"}, timeLimit_);
    // Emptied or not, the folder the device was mounted at holds no disc of ours any more.
    if (isDevicePath(driveFolder_)) readFolder_.clear();
    return run.started && run.ended;
}

std::unique_ptr<ByteSource> ProgramDrive::openFile(std::string_view path)
{
    // An empty folder would make the path relative to the working folder.
    if (readFolder_.empty()) return nullptr;
    const std::optional<std::vector<std::string_view>> components = splitDrivePath(path);
    if (!components) return nullptr;
    const std::optional<std::filesystem::path> file = resolveBelow(readFolder_, *components);
    // The open itself refuses what is not a regular file, so a FIFO put there cannot block it.
    return file ? FileByteSource::open(*file) : nullptr;
}

}  // namespace bq
