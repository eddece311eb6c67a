/*
 * Reads a journal's lines within fixed limits, in two independent ways. The forward way reads the
 * file in blocks and feeds them to an assembler, which joins pieces of a line across block borders
 * and hands each line to the caller's sink with its number and offset. The backward way gathers
 * blocks from the end of the file until it has the last line or more bytes than a line may hold.
 * Both open the file through the same regular-file check.
 */
#include "jobs/journal_lines.h"

#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace bq {
namespace {

constexpr size_t kBlock = 1 << 20;

// Collects one line across blocks, up to the limit.
class LineAssembler {
public:
    // Keeps a reference to the sink, so the function must outlive the assembler.
    LineAssembler(size_t maxLine, const std::function<void(const JournalLine&)>& sink) : maxLine_(maxLine), sink_(sink)
    {
    }

    void take(std::string_view block)
    {
        while (!block.empty()) {
            const size_t feed = block.find('\n');
            const std::string_view part = block.substr(0, feed);
            // Once a line is too long it stays so until its line feed, otherwise a later short
            // piece would pass for the whole line.
            if (!tooLong_ && held_.size() + part.size() <= maxLine_) {
                held_.append(part);
            } else {
                tooLong_ = true;
                held_.clear();
                held_.shrink_to_fit();
            }
            // Dropped bytes count too, which keeps later offsets right: with maxLine 4,
            // "abc\nabcdef\nx" gives offsets 0, 4 and 11.
            length_ += part.size();
            if (feed == std::string_view::npos) return;
            deliver();
            block.remove_prefix(feed + 1);
        }
    }

    // A last line without its line feed.
    void finish()
    {
        // Nothing is pending after a closing line feed, so no empty extra line is given.
        if (length_ > 0) deliver();
    }

private:
    void deliver()
    {
        ++number_;
        // The text is a view of held_, cleared as soon as the sink returns: a sink that keeps the
        // text must copy it.
        sink_(JournalLine{number_, offset_, tooLong_ ? std::string_view() : std::string_view(held_), tooLong_});
        offset_ += length_ + 1;
        length_ = 0;
        held_.clear();
        tooLong_ = false;
    }

    size_t maxLine_;
    const std::function<void(const JournalLine&)>& sink_;
    std::string held_;
    std::uint64_t number_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
    bool tooLong_ = false;
};

}  // namespace

JournalLineStatus readJournalLines(const std::filesystem::path& file, size_t maxLine, std::uint64_t maxBytes,
                                   const std::function<void(const JournalLine&)>& sink)
{
    const ReadOpen opened = openRegularForReading(AT_FDCWD, file.c_str());
    if (opened.status != ReadOpenStatus::Opened) return JournalLineStatus::Unreadable;
    if (opened.size > maxBytes) return JournalLineStatus::TooLarge;
    LineAssembler lines(maxLine, sink);
    std::vector<char> block(kBlock);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(opened.fd.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return JournalLineStatus::Unreadable;
        if (got == 0) break;
        // A file that grows past the limit while read is cut at it.
        total += static_cast<std::uint64_t>(got);
        // Lines from earlier blocks have already reached the sink by now, so a caller must look at
        // the status before relying on them.
        if (total > maxBytes) return JournalLineStatus::TooLarge;
        lines.take(std::string_view(block.data(), static_cast<size_t>(got)));
    }
    lines.finish();
    return JournalLineStatus::Read;
}

LastJournalLine lastJournalLine(const std::filesystem::path& file, size_t maxLine)
{
    const ReadOpen opened = openRegularForReading(AT_FDCWD, file.c_str());
    if (opened.status != ReadOpenStatus::Opened) return {};
    if (opened.size == 0) return {LastLineStatus::Empty, {}};
    // Blocks back from the end until the line feed before the last line: a long journal costs
    // the last line, not its length.
    constexpr std::uint64_t kTailBlock = 64 * 1024;
    std::vector<std::string> blocks;  // last first
    std::uint64_t end = opened.size;
    std::uint64_t held = 0;
    bool found = false;
    // The extra byte is for the line feed. Stopping here without a line start means the line
    // exceeds maxLine, so the size check below reports it as TooLong.
    while (end > 0 && !found && held <= maxLine + 1) {
        const std::uint64_t start = end > kTailBlock ? end - kTailBlock : 0;
        std::string block(static_cast<size_t>(end - start), '\0');
        // A short read counts as failure, since the blocks must join without gaps; the default
        // status is Unreadable.
        if (::pread(opened.fd.get(), block.data(), block.size(), static_cast<off_t>(start)) !=
            static_cast<ssize_t>(block.size()))
            return {};
        if (blocks.empty() && block.back() != '\n') return {LastLineStatus::CutShort, {}};
        // The file's own last line feed ends the line; one before it starts it.
        const size_t searchEnd = blocks.empty() ? block.size() - 1 : block.size();
        const size_t feed = std::string_view(block).substr(0, searchEnd).rfind('\n');
        if (feed != std::string::npos) {
            block.erase(0, feed + 1);
            found = true;
        }
        held += block.size();
        blocks.push_back(std::move(block));
        end = start;
    }
    std::string line;
    line.reserve(static_cast<size_t>(held));
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) line += *block;
    // The file's last line feed is still there, so the string is not empty: "a\nb\n" leaves "b\n"
    // and gives "b".
    line.pop_back();
    if (line.size() > maxLine) return {LastLineStatus::TooLong, {}};
    return {LastLineStatus::Read, std::move(line)};
}

}  // namespace bq
