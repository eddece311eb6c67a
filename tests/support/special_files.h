#pragma once

// Files that are not regular files, put where an image or a database is looked for: each kind
// a reader must pass over without opening it for good or reading it for ever.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bq::test {

enum class SpecialKind {
    Fifo,           // an open for reading waits for a writer
    Socket,         // a bound Unix socket: open fails
    NullDevice,     // a character device made with mknod (/dev/null's numbers)
    LinkToDevNull,  // a symbolic link to /dev/null
    LinkToDevZero,  // a symbolic link to /dev/zero: reads never end
};

// Every kind this system can make here: the device is left out when mknod is refused.
std::vector<SpecialKind> specialKinds();

// A short name of the kind, fit for a file name.
const char* describe(SpecialKind kind);

// Makes a file of that kind at the path; false when it could not be made.
bool makeSpecialFile(const std::filesystem::path& path, SpecialKind kind);

// Runs work on a thread of its own and waits for it at most the bound; false when it has not
// ended by then (the thread is left behind, so that a hang fails the test instead of holding it).
bool endsWithin(std::chrono::seconds bound, std::function<void()> work);

}  // namespace bq::test
