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

// Appends the lines, each followed by CR LF; a missing file is created. False when it cannot be
// written or is no regular file (the open never waits on a FIFO).
bool appendCp932Lines(const std::filesystem::path& file, const std::vector<std::string>& lines);

// Appends the bytes to a file opened with O_APPEND, in one write when the disk takes them. A
// write cut short (a full disk) is cut back to the size before, so the file never ends in part
// of a line. False when the bytes are not all there.
bool appendWhole(int fd, std::string_view bytes);

// Replaces the whole file, so that a crash at any moment leaves either the old file or the new
// one, never half. The lines go to a file of the same folder that has no name until it is written
// and on the disk (O_TMPFILE), then get the file's name by a rename over it; where the file system
// has no O_TMPFILE, to a temporary file created under its name. Temporaries of this file that a
// killed run left behind are removed first (see removeStrayTemporaries). A FIFO, socket or device
// at the name is left alone, and the replace fails.
bool replaceCp932Lines(const std::filesystem::path& file, const std::vector<std::string>& lines);

// The same for bytes as they are. A new file gets the usual permissions (0666 less the umask); an
// old one keeps its own, when it is a regular file.
bool replaceFileBytes(const std::filesystem::path& file, std::string_view bytes);

// The same for a name in one folder, given by its descriptor (or AT_FDCWD and a path). A link
// of that name is replaced itself, never followed.
bool replaceFileBytesAt(int folderFd, const std::string& name, std::string_view bytes);

// What a replace does beside the write. A job that writes many files of a folder clears the
// folder's stray temporaries once (removeIfStrayTemporary on its listing) rather than at every
// write. Without the sync, a crash of the system (not of the process) may leave the new file
// empty on a file system that does not write a file's bytes before a rename that names it.
struct ReplaceOptions {
    bool removeStrays = true;  // this file's stray temporaries are removed first
    bool sync = true;          // the bytes are on the disk before they take the name
};
bool replaceFileBytesAt(int folderFd, const std::string& name, std::string_view bytes, const ReplaceOptions& options);

// Removes the temporaries that a killed replace of this file left beside it. A replace names its
// temporary ".NAME.barrowquint-PID-XXXXXX.tmp" (PID the writer's process id in decimal, XXXXXX six
// letters or digits; a NAME too long for that is cut to fit), a name no user file bears. Only a
// regular file of exactly that form whose process is gone is removed: not the temporary of a
// process that still runs (this one, another copy of the program), not a folder or a link of that
// name, nor any other file, whatever it looks like (".NAME.backup" stays).
void removeStrayTemporaries(const std::filesystem::path& file);
void removeStrayTemporaries(int folderFd, const std::string& name);
// The same for one entry of a folder, a temporary of any file: removed when its name is exactly
// one a replace gives its temporary, it is a regular file, and its writer is gone. True when it
// was removed.
bool removeIfStrayTemporary(int folderFd, const std::string& entry);

// The whole file, or none when it cannot be read or is larger than maxSize bytes.
std::optional<std::string> readFileBytes(const std::filesystem::path& file, size_t maxSize);

// The same for a regular file of one folder, given by its descriptor; a link is not followed.
std::optional<std::string> readFileBytesAt(int folderFd, const std::string& name, size_t maxSize);

}  // namespace bq
