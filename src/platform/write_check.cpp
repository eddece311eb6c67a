#include "platform/write_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace bq {
namespace {

WriteCheck checkFolder(const std::filesystem::path& folder)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return WriteCheck::FolderMissing;
    // AT_EACCESS: the rights the run has, which also answer for a read-only file system and an
    // immutable folder, which refuse even root.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return WriteCheck::FolderNotWritable;
    return WriteCheck::Writable;
}

WriteCheck checkAppended(const std::filesystem::path& file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        if (errno == ELOOP) return WriteCheck::NotRegular;
        // An open with O_CREAT would make the file where a dangling link points, outside the folder.
        struct stat link {};
        if (errno == ENOENT && ::lstat(file.c_str(), &link) == 0) return WriteCheck::NotRegular;
        return errno == ENOENT ? WriteCheck::Writable : WriteCheck::FileNotWritable;
    }
    if (!S_ISREG(status.st_mode)) return WriteCheck::NotRegular;
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return WriteCheck::FileNotWritable;
    return WriteCheck::Writable;
}

// The name itself is replaced, a link too; but a link to a device ("/dev/stdout") or a FIFO is
// plainly no file of the run's to replace. A dangling link is.
WriteCheck checkReplaced(const std::filesystem::path& file)
{
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) return WriteCheck::Writable;
    if (S_ISLNK(status.st_mode) && ::stat(file.c_str(), &status) != 0) return WriteCheck::Writable;
    return S_ISREG(status.st_mode) ? WriteCheck::Writable : WriteCheck::NotRegular;
}

}  // namespace

WriteCheck checkWritable(const std::filesystem::path& file, WriteWay way)
{
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (const WriteCheck folderCheck = checkFolder(folder); folderCheck != WriteCheck::Writable) return folderCheck;
    return way == WriteWay::Appended ? checkAppended(file) : checkReplaced(file);
}

}  // namespace bq
