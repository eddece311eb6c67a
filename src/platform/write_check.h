#pragma once

// Whether a file could be written, judged before a run changes anything: a run that would only
// find out at its end has by then renamed every set without the record it was asked for.

#include <filesystem>

namespace bq {

enum class WriteCheck {
    Writable,           // or not there yet, in a folder that takes new files
    FolderMissing,      // the folder it goes in is not there (or is no folder)
    FolderNotWritable,  // the folder refuses new names (permissions, a read-only or immutable folder)
    NotRegular,         // a folder, FIFO, socket or device stands at its name (or, appended, a dangling link)
    FileNotWritable,    // a regular file that may not be written
};

// How the file is written, which decides what must be writable.
enum class WriteWay {
    Appended,  // opened and added to: the file a link leads to must be a writable regular file
    Replaced,  // written whole beside it and renamed over its name: a link is replaced itself, and
               // must lead to a regular file or nowhere
};

// Never opens the file, so a FIFO or device at the name cannot hold it; the answer can change
// before the write, which still checks what it opens.
WriteCheck checkWritable(const std::filesystem::path& file, WriteWay way);

}  // namespace bq
