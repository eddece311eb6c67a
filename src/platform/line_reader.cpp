#include "platform/line_reader.h"

#include "platform/regular_file.h"
#include "platform/unique_fd.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace bq {
namespace {

constexpr size_t kBlockSize = 256 * 1024;

std::string_view withoutCarriageReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

bool forEachLine(const std::filesystem::path& file, const std::function<void(std::string_view)>& onLine)
{
    // A FIFO or device in a database's place would hold the job or never end.
    const UniqueFd fd = openRegularFile(file);
    if (!fd) return false;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    std::vector<char> block(kBlockSize);
    std::string partial;  // a line that runs across block boundaries
    for (;;) {
        const ssize_t got = ::read(fd.get(), block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        const char* cursor = block.data();
        const char* end = cursor + got;
        while (cursor < end) {
            const auto* newline =
                static_cast<const char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
            if (!newline) {
                partial.append(cursor, end);
                break;
            }
            if (partial.empty()) {
                onLine(withoutCarriageReturn(std::string_view(cursor, static_cast<size_t>(newline - cursor))));
            } else {
                partial.append(cursor, newline);
                onLine(withoutCarriageReturn(partial));
                partial.clear();
            }
            cursor = newline + 1;
        }
    }
    if (!partial.empty()) onLine(partial);
    return true;
}

}  // namespace bq
