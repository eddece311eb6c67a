// Drives the journal reader with arbitrary file contents, as a planted journal would: the lines
// are read within their limits, and every set record that passes its checks names only single
// files of a folder inside the run's.

#include "ident/plan_executor.h"
#include "jobs/journal_contents.h"
#include "platform/folder_beneath.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A file in memory, read by its /proc name as a journal on disk is.
    const int fd = ::memfd_create("journal", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const auto contents = bq::readJournal(path);
    if (contents) {
        for (const bq::JournalSet& set : contents->sets) {
            std::string why;
            const auto record = bq::readSetRecord(path, *contents, set, why);
            if (!record) continue;
            if (!bq::namesStayInFolder(record->plan)) __builtin_trap();
            if (!bq::pathBeneath(contents->folder, record->plan.folder)) __builtin_trap();
        }
        if (contents->leftToUndo() > contents->sets.size() + contents->folders.size()) __builtin_trap();
    }
    ::close(fd);
    return 0;
}
