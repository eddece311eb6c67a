#pragma once

// The inside of the replacing write of text_file.h, for its tests: which way the new file is
// made, and the names its temporaries bear.

#include "platform/text_file.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace bq {

// How a replacing write makes its new file. unnamed: an O_TMPFILE file, which has no name until
// it is whole, then linked under a temporary name (or the file's own when there is none yet) and
// renamed over the file. named: an ordinary temporary created under its name, for file systems
// without O_TMPFILE.
enum class ReplaceTemporary { unnamed, named };

// replaceFileBytesAt, tried first the way `first` says: unnamed falls back to named where the
// file system cannot make or link an unnamed file; named is the fallback alone, as on such a file
// system. Gives the way the file was made, none when the replace failed.
std::optional<ReplaceTemporary> replaceFileBytesAt(int folderFd, const std::string& name, std::string_view bytes,
                                                   ReplaceTemporary first, const ReplaceOptions& options = {});

// The name of a temporary that process pid makes while replacing the file NAME:
// ".NAME.barrowquint-PID-XXXXXX.tmp", XXXXXX being six letters or digits (here `random`). A NAME
// too long for that to stay within NAME_MAX is cut to fit, at a UTF-8 character boundary.
std::string temporaryNameOf(std::string_view name, pid_t pid, std::string_view random);

}  // namespace bq
