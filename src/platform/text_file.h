#pragma once

// The program's own text files: CP932 on disk, UTF-8 lines in memory, CR LF line ends.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// Every line of a CP932 text file, as UTF-8; none when the file cannot be read.
std::optional<std::vector<std::string>> readCp932Lines(const std::filesystem::path& file);

// Appends the lines, each followed by CR LF; a missing file is created. False when it cannot be written.
bool appendCp932Lines(const std::filesystem::path& file, const std::vector<std::string>& lines);

// Appends the bytes to a file opened with O_APPEND, in one write when the disk takes them. A
// write cut short (a full disk) is cut back to the size before, so the file never ends in part
// of a line. False when the bytes are not all there.
bool appendWhole(int fd, std::string_view bytes);

// Replaces the whole file: the lines go to a temporary file in the same folder, which is then
// renamed over the old one, so a crash leaves either the old file or the new one, never half.
// Temporaries of this file that a killed run left behind are removed first.
bool replaceCp932Lines(const std::filesystem::path& file, const std::vector<std::string>& lines);

// The same for bytes as they are. A new file gets the usual permissions, an old one keeps its own.
bool replaceFileBytes(const std::filesystem::path& file, std::string_view bytes);

// The same for a name in one folder, given by its descriptor (or AT_FDCWD and a path). A link
// of that name is replaced itself, never followed.
bool replaceFileBytesAt(int folderFd, const std::string& name, std::string_view bytes);

// Removes the files a killed replace of this file left: ".NAME.XXXXXX" beside it, XXXXXX being
// six letters or digits as mkostemp makes them. Nothing else is touched, not even a folder or a
// link of that name.
void removeStrayTemporaries(const std::filesystem::path& file);
void removeStrayTemporaries(int folderFd, const std::string& name);

// The whole file, or none when it cannot be read or is larger than maxSize bytes.
std::optional<std::string> readFileBytes(const std::filesystem::path& file, size_t maxSize);

// The same for a regular file of one folder, given by its descriptor; a link is not followed.
std::optional<std::string> readFileBytesAt(int folderFd, const std::string& name, size_t maxSize);

}  // namespace bq
