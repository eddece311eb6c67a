/*
 * Fixes a base folder at construction and joins relative names to it.
 */
#include "platform/start_directory.h"

#include <system_error>

namespace bq {

StartDirectory::StartDirectory()
{
    std::error_code error;
    folder_ = std::filesystem::current_path(error);
    // With "." as the base, relative names follow the process's current folder at use.
    if (error) folder_ = ".";
}

StartDirectory::StartDirectory(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path StartDirectory::resolve(const std::filesystem::path& name) const
{
    return name.is_absolute() ? name : folder_ / name;
}

}  // namespace bq
