/*
 * Picks the folder for the program's own files and returns either that folder or a message: a
 * folder given must already exist, while the data folder is made on demand.
 */
#include "app/start_folder.h"

#include <cstdlib>
#include <system_error>

namespace bq {
namespace {

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    // Compares the folders themselves, so a symbolic link to home counts as home. An empty path,
    // or one that cannot be examined, matches nothing.
    std::error_code error;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error) && !error;
}

std::filesystem::path dataFolder(const std::filesystem::path& home, const std::string& xdgDataHome)
{
    // A relative XDG_DATA_HOME is invalid and is ignored, as the base directory rules say.
    const std::filesystem::path base = std::filesystem::path(xdgDataHome).is_absolute()
                                           ? std::filesystem::path(xdgDataHome)
                                           : home / ".local" / "share";
    return base / "barrowquint";
}

}  // namespace

StartFolderChoice chooseStartFolder(const std::optional<std::filesystem::path>& given,
                                    const std::filesystem::path& workingDirectory, const std::filesystem::path& home,
                                    const std::string& xdgDataHome)
{
    std::error_code error;
    if (given) {
        const std::filesystem::path folder = std::filesystem::absolute(*given, error);
        if (error || !std::filesystem::is_directory(folder, error)) return {{}, "no such folder: " + given->string()};
        return {folder.lexically_normal(), {}};
    }
    if (!sameFolder(workingDirectory, home) && !sameFolder(workingDirectory, "/")) return {workingDirectory, {}};
    // With no home known the data folder has no base, so the working directory is kept.
    if (home.empty()) return {workingDirectory, {}};
    const std::filesystem::path folder = dataFolder(home, xdgDataHome);
    // The error from here is not looked at; what decides is whether a folder stands there
    // afterwards.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return {{}, "cannot make the folder " + folder.string()};
    return {folder, {}};
}

StartFolderChoice chooseStartFolder(const std::optional<std::filesystem::path>& given)
{
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    // getenv returns null for an unset variable, and neither a path nor a string may be built from
    // null.
    const char* home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    return chooseStartFolder(given, working, home ? home : "", xdg ? xdg : "");
}

}  // namespace bq
