/*
 * Opens a DAT file, finds its kind from the first bytes and passes it to the matching reader. One
 * descriptor serves all steps: it is checked, read for the head, set back to the start and then
 * read in full, so the bytes judged and the bytes parsed come from the same open file. The XML
 * reader takes the descriptor itself, while the text reader gets a stream laid over it.
 */
#include "database/dat_file.h"

#include "database/clrmamepro_reader.h"
#include "database/logiqx_reader.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <istream>
#include <streambuf>

namespace bq {
namespace {

// For a text DAT, leading white space, the first word and its bracket must all fit in this many
// bytes to be recognised.
constexpr size_t kHeadBytes = 4096;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The words a clrmamepro file's blocks start with; any other first word is no DAT.
bool isBlockWord(std::string_view word)
{
    return word == "clrmamepro" || word == "game" || word == "machine" || word == "resource" || word == "emulator";
}

std::string_view skipSpace(std::string_view text)
{
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    return text;
}

std::string readHead(int fd)
{
    std::string head(kHeadBytes, '\0');
    size_t got = 0;
    // A single read may return less than asked, so it repeats until the head is full or the file
    // ends.
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    head.resize(got);
    return head;
}

// Reads a descriptor in large blocks for the text parser, which takes one byte at a time.
class FdStreamBuf : public std::streambuf {
public:
    explicit FdStreamBuf(int fd) : fd_(fd) {}

protected:
    int_type underflow() override
    {
        ssize_t got = 0;
        do {
            got = ::read(fd_, buffer_.data(), buffer_.size());
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        // The conversion keeps a 0xFF byte apart from the end-of-file value.
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    // Borrowed, not closed here; the UniqueFd in readDatFile outlives this buffer.
    int fd_;
    std::array<char, 64 * 1024> buffer_{};
};

}  // namespace

DatFormat datFormatOf(std::string_view head)
{
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    head = skipSpace(head);
    if (head.starts_with('<')) return DatFormat::LogiqxXml;
    size_t end = 0;
    while (end < head.size() && !isSpace(head[end]) && head[end] != '(') ++end;
    // The word ends at white space or a bracket, so "game (" and "game(" both give "game", while
    // "game over" passes this test and fails the next for want of a bracket.
    if (!isBlockWord(head.substr(0, end))) return DatFormat::None;
    return skipSpace(head.substr(end)).starts_with('(') ? DatFormat::ClrMamePro : DatFormat::None;
}

DatReadResult readDatFile(const std::filesystem::path& file, const DatGameSink& onGame)
{
    // Opened without waiting, so that a FIFO in the file's place cannot hold the run; only a
    // regular file is read.
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0) return {DatStatus::Unreadable, 0, "cannot be opened"};
    if (!S_ISREG(status.st_mode)) return {DatStatus::Unreadable, 0, "not a regular file"};
    const DatFormat format = datFormatOf(readHead(fd.get()));
    if (format == DatFormat::None) return {DatStatus::NotADat, 0, {}};
    // The head has already moved the file position; without going back, a short file would look
    // empty to its reader.
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return {DatStatus::Unreadable, 0, "cannot be read"};
    if (format == DatFormat::LogiqxXml) return readLogiqxDat(fd.get(), onGame);
    FdStreamBuf buffer(fd.get());
    std::istream in(&buffer);
    return readClrMameProDat(in, onGame);
}

}  // namespace bq
