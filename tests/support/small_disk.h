#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace bq::test {

// A tmpfs of a few pages mounted over a folder (made when missing) for as long as it lives, so
// that a test can run a program out of room. Mounting asks for CAP_SYS_ADMIN: mounted() is
// false, with the reason, where it is refused, and the test should then be skipped.
class SmallDisk {
public:
    explicit SmallDisk(std::filesystem::path folder, std::uint64_t bytes = 64 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

    // Takes every byte left with a file of its own, "filler".
    void fill() const { fillLeaving(0); }
    // The same, then gives back the given number of pages; returns the bytes left free, which
    // is all a program may write there.
    std::uint64_t fillLeaving(std::uint64_t freePages) const;
    std::uint64_t freeBytes() const;

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace bq::test
