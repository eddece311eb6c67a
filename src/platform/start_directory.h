#pragma once

#include <filesystem>

namespace bq {

// The folder the program was started in. Every relative program file name ("log.txt",
// "Setting.ini", ...) resolves against it explicitly, whatever the process's current folder
// is by then. Immutable; may be shared between threads.
class StartDirectory {
public:
    StartDirectory();  // the current folder at this moment
    explicit StartDirectory(std::filesystem::path folder);

    const std::filesystem::path& path() const { return folder_; }
    // An absolute name stays as it is; a relative one is taken under the start folder.
    std::filesystem::path resolve(const std::filesystem::path& name) const;

private:
    std::filesystem::path folder_;
};

}  // namespace bq
