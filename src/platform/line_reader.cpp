#include "platform/line_reader.h"

#include "platform/regular_file.h"
#include "platform/unique_fd.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace bq {
namespace {

constexpr size_t kBlockSize = 256 * 1024;

std::string_view withoutCarriageReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

LineReader::LineReader(size_t maxLineBytes, LineSink onLine, LongLineSink onLongLine)
    : maxLineBytes_(maxLineBytes),
      holdLimit_(maxLineBytes == std::numeric_limits<size_t>::max() ? maxLineBytes : maxLineBytes + 1),
      onLine_(std::move(onLine)),
      onLongLine_(std::move(onLongLine))
{
}

bool LineReader::read(const std::filesystem::path& file)
{
    // A FIFO or device in a database's place would hold the job or never end.
    const UniqueFd fd = openRegularFile(file);
    if (!fd) return false;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    held_.clear();
    skipping_ = false;
    lineNumber_ = 0;

    // Left unfilled: a small file, such as a language file read at every start, then touches
    // only the pages a read fills instead of the whole block.
    const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
    for (;;) {
        const ssize_t got = ::read(fd.get(), block.get(), kBlockSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        const char* cursor = block.get();
        const char* end = cursor + got;
        while (cursor < end) {
            const auto* newline =
                static_cast<const char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
            if (!newline) {
                hold(cursor, end);
                break;
            }
            if (held_.empty() && !skipping_) {
                deliver(std::string_view(cursor, static_cast<size_t>(newline - cursor)), true);
            } else {
                hold(cursor, newline);
                endHeldLine(true);
            }
            cursor = newline + 1;
        }
    }
    if (!held_.empty() || skipping_) endHeldLine(false);
    return true;
}

void LineReader::deliver(std::string_view line, bool terminated)
{
    ++lineNumber_;
    if (terminated) line = withoutCarriageReturn(line);
    if (line.size() > maxLineBytes_) {
        if (onLongLine_) onLongLine_(lineNumber_);
        return;
    }
    onLine_(line);
}

void LineReader::hold(const char* from, const char* to)
{
    if (skipping_) return;
    const auto size = static_cast<size_t>(to - from);
    if (size > holdLimit_ - held_.size()) {
        // Past the limit the line is only counted; what was held of it is let go.
        skipping_ = true;
        held_.clear();
        return;
    }
    const size_t needed = held_.size() + size;
    // Growth is capped so that the buffer itself never outgrows the limit.
    if (needed > held_.capacity()) held_.reserve(std::min(holdLimit_, std::max(needed, 2 * held_.capacity())));
    held_.insert(held_.end(), from, to);
    peakHeld_ = std::max(peakHeld_, held_.capacity());
}

void LineReader::endHeldLine(bool terminated)
{
    if (skipping_) {
        ++lineNumber_;
        if (onLongLine_) onLongLine_(lineNumber_);
    } else {
        deliver(std::string_view(held_.data(), held_.size()), terminated);
    }
    held_.clear();
    skipping_ = false;
}

bool forEachLine(const std::filesystem::path& file, const LineSink& onLine)
{
    LineReader reader(std::numeric_limits<size_t>::max(), onLine, {});
    return reader.read(file);
}

}  // namespace bq
