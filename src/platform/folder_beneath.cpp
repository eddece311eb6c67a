/*
 * Checks a path first as text, then walks it on disk one folder at a time, with the same test of
 * each step's name in both.
 */
#include "platform/folder_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace bq {
namespace {

bool isPlainStep(std::string_view step)
{
    // A NUL would cut the name short at openat, which would then open another name than the one
    // checked.
    return !step.empty() && step != "." && step != ".." && step.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<FolderIdentity> folderIdentityOf(int folderFd)
{
    struct stat status {};
    if (::fstat(folderFd, &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return FolderIdentity{status.st_dev, status.st_ino};
}

std::optional<std::string> pathBeneath(std::string_view base, std::string_view path)
{
    if (base.empty() || path.substr(0, base.size()) != base) return std::nullopt;
    std::string_view rest = path.substr(base.size());
    if (rest.empty()) return std::string();
    // The root's children follow its separator directly.
    if (base != "/") {
        // With base "/a/b", the path "/a/bc" leaves "c" and is refused here.
        if (rest.front() != '/') return std::nullopt;
        rest.remove_prefix(1);
    }
    for (std::string_view left = rest; !left.empty();) {
        const size_t slash = left.find('/');
        if (!isPlainStep(left.substr(0, slash))) return std::nullopt;
        left = slash == std::string_view::npos ? std::string_view() : left.substr(slash + 1);
        // Without this, "x/" would end the loop and pass.
        if (slash != std::string_view::npos && left.empty()) return std::nullopt;
    }
    return std::string(rest);
}

UniqueFd openFolderBeneath(int baseFd, std::string_view relative)
{
    UniqueFd folder(::openat(baseFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (folder && !relative.empty()) {
        const size_t slash = relative.find('/');
        const std::string step(relative.substr(0, slash));
        if (!isPlainStep(step)) return UniqueFd();
        // O_NOFOLLOW guards only a path's last name, hence one name per openat. The parent is
        // still open while the argument is evaluated; a failed open ends the loop.
        folder.reset(::openat(folder.get(), step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    }
    return folder;
}

}  // namespace bq
