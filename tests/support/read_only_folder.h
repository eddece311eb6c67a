#pragma once

#include <filesystem>

namespace bq::test {

// Makes a folder refuse new names and moves for as long as it lives. Root ignores permission
// bits, so for root the folder is made immutable instead; active() is false when neither works
// here (a file system without the flag), and the test should then be skipped.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool active() const { return active_; }

private:
    bool setImmutable(bool on) const;

    std::filesystem::path folder_;
    bool immutable_ = false;
    bool active_ = false;
};

}  // namespace bq::test
