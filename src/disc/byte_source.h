#pragma once

// Random access to the bytes of an image, from a file or from memory, so that every parser
// can be driven by a test or a fuzzer without a file.

#include "platform/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace bq {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies up to out.size() bytes from the offset on; the number copied, fewer at the end of
    // the source, none past it or when the read fails.
    virtual size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

    // True only when all of out could be read.
    bool readExactly(std::uint64_t offset, std::span<std::uint8_t> out) const
    {
        return readAt(offset, out) == out.size();
    }
};

// An open regular file; not shared between threads.
class FileByteSource : public ByteSource {
public:
    // None when the file cannot be opened or is not a regular file.
    static std::unique_ptr<FileByteSource> open(const std::filesystem::path& file);

    std::uint64_t size() const override { return size_; }
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    FileByteSource(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

    UniqueFd fd_;
    std::uint64_t size_;
};

// Bytes held in memory (tests, fuzzing).
class MemoryByteSource : public ByteSource {
public:
    explicit MemoryByteSource(std::string bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t size() const override { return bytes_.size(); }
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::string bytes_;
};

}  // namespace bq
