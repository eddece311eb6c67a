/*
 * Each step runs an external tool: format an image file, attach it to a loop device, mount that
 * device on a folder. The constructor checks for root and /dev/fuse first, and a step that fails
 * leaves its reason in skipReason_, which the constructor then prefixes with the drive's kind. The
 * destructor goes backwards, unmounting before it detaches the device. Its body ends before
 * folder_ is destroyed, so the image is still there while the device is let go.
 */
#include "e2e/fuse_drive.h"

#include "support/rom_builder.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>

namespace bq::test {
namespace {

// Room for a few small sets and the program's files; exFAT and NTFS both format it.
constexpr std::uintmax_t kImageBytes = 32 * 1024 * 1024;

// The formatting and mounting tools live in the system folders, which a test's PATH may lack.
std::optional<std::filesystem::path> toolPath(const std::string& name)
{
    std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
    folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::string_view rest = folders;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
        // An empty entry, such as the leading one when PATH is unset, would give the bare tool
        // name and so the current folder; its parent path is empty and it is passed over.
        if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return std::nullopt;
}

struct Tools {
    const char* format;
    std::vector<std::string> formatOptions;
    const char* mount;
};

Tools toolsOf(FuseFileSystem kind)
{
    if (kind == FuseFileSystem::Exfat) return {"mkfs.exfat", {}, "mount.exfat-fuse"};
    // -f: no zeroing of the volume, -F: a file is fine, -q: no chatter.
    return {"mkntfs", {"-q", "-f", "-F"}, "ntfs-3g"};
}

}  // namespace

const char* nameOf(FuseFileSystem kind)
{
    return kind == FuseFileSystem::Exfat ? "exFAT" : "NTFS";
}

void PrintTo(FuseFileSystem kind, std::ostream* out)
{
    *out << nameOf(kind);
}

FuseDrive::FuseDrive(FuseFileSystem kind)
{
    if (::geteuid() != 0) {
        skipReason_ = "mounting a loop device needs root";
    } else if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        skipReason_ = "/dev/fuse is missing or closed";
    } else {
        mounted_ = mount(kind);
    }
    if (!mounted_) skipReason_ = std::string(nameOf(kind)) + " through FUSE cannot be tried: " + skipReason_;
}

FuseDrive::~FuseDrive()
{
    if (mounted_) {
        // A program a test killed may still hold a file there for a moment.
        bool unmounted = false;
        for (int attempt = 0; attempt < 50 && !unmounted; ++attempt) {
            // EINVAL means nothing is mounted there any more, which is as good as an unmount. Up
            // to 50 tries, 100 ms apart, give a busy drive about five seconds.
            unmounted = ::umount2(root().c_str(), 0) == 0 || errno == EINVAL;
            if (!unmounted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // A lazy unmount takes the folder out of the tree at once, even with files still open.
        if (!unmounted) ::umount2(root().c_str(), MNT_DETACH);
    }
    // The device goes once the file system's program lets go of it.
    if (!loopDevice_.empty()) runTool("losetup", {"-d", loopDevice_});
}

bool FuseDrive::mount(FuseFileSystem kind)
{
    const Tools tools = toolsOf(kind);
    // All three tools are looked up before anything is created; attachLoop() relies on this when
    // it dereferences toolPath("losetup") unchecked.
    for (const char* tool : {tools.format, tools.mount, "losetup"}) {
        if (!toolPath(tool)) {
            skipReason_ = std::string(tool) + " is not installed (exfatprogs, exfat-fuse, ntfs-3g, mount)";
            return false;
        }
    }
    const std::filesystem::path image = folder_ / "drive.img";
    // resize_file needs an existing file, so an empty one comes first.
    std::ofstream(image).close();
    std::error_code error;
    std::filesystem::resize_file(image, kImageBytes, error);
    std::filesystem::create_directory(root(), error);
    if (error) {
        skipReason_ = "cannot make the image file: " + error.message();
        return false;
    }
    std::vector<std::string> formatArguments = tools.formatOptions;
    formatArguments.push_back(image.string());
    // The chain stops at the first failure, so skipReason_ keeps the words of the step that
    // failed.
    if (!runTool(tools.format, formatArguments) || !attachLoop()) return false;
    return runTool(tools.mount, {loopDevice_, root().string()});
}

bool FuseDrive::attachLoop()
{
    const std::filesystem::path losetup = *toolPath("losetup");
    const ProgramResult result =
        runProgram(losetup, folder_.path(), {"--find", "--show", (folder_ / "drive.img").string()});
    if (result.exitStatus != 0) {
        skipReason_ = "losetup: " + result.err;
        return false;
    }
    // --show prints the device's name and a line break, which is cut off. The name is kept even if
    // mounting then fails, so the destructor still detaches the device.
    loopDevice_ = result.out.substr(0, result.out.find('\n'));
    return true;
}

bool FuseDrive::runTool(const std::string& tool, const std::vector<std::string>& arguments)
{
    const std::optional<std::filesystem::path> program = toolPath(tool);
    if (!program) return false;
    const ProgramResult result = runProgram(*program, folder_.path(), arguments);
    if (result.exitStatus == 0) return true;
    skipReason_ = tool + " failed: " + result.err + result.out;
    return false;
}

}  // namespace bq::test
