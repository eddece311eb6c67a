#pragma once

// A small drive of the file systems that cards and sticks for handhelds carry, mounted through
// FUSE as a desktop mounts them: exFAT (exfat-fuse) and NTFS (ntfs-3g). Neither takes a rename
// that refuses an existing target; exFAT takes no hard links either and is blind to case.

#include "support/temp_folder.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace bq::test {

enum class FuseFileSystem { Exfat, Ntfs };

// An image file in a temporary folder, formatted and mounted on a folder beside it for as long
// as the object lives, through a loop device as a card reader would give it; unmounted and let
// go at the end, also when the test fails. Needs root, /dev/fuse and the file system's tools:
// where one is missing mounted() is false and skipReason() says which, for the test to skip.
class FuseDrive {
public:
    explicit FuseDrive(FuseFileSystem kind);
    ~FuseDrive();
    FuseDrive(const FuseDrive&) = delete;
    FuseDrive& operator=(const FuseDrive&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& skipReason() const { return skipReason_; }
    // The drive's top folder.
    std::filesystem::path root() const { return folder_ / "drive"; }

private:
    bool mount(FuseFileSystem kind);
    bool attachLoop();
    bool runTool(const std::string& tool, const std::vector<std::string>& arguments);

    TempFolder folder_;
    std::string loopDevice_;
    bool mounted_ = false;
    std::string skipReason_;
};

const char* nameOf(FuseFileSystem kind);
// For a test's name and messages.
void PrintTo(FuseFileSystem kind, std::ostream* out);

}  // namespace bq::test
