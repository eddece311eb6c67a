#include "cli/console_host.h"

#include "jobs/job_settings.h"
#include "platform/control_bytes.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace bq {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

size_t terminalWidth()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Cuts a UTF-8 text to at most `width` characters, keeping its end (the file name).
std::string keepEnd(const std::string& text, size_t width)
{
    size_t characters = 0;
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    if (characters <= width) return text;
    size_t skip = characters - width + 1;
    size_t at = 0;
    while (skip > 0 && at < text.size()) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        --skip;
    }
    return "…" + text.substr(at);
}

// Prints one line: its control bytes shown as escapes, so that a name holding a NUL or a line
// break neither cuts the line short nor splits it, and nothing in it can act on the terminal.
void printLine(std::FILE* stream, std::string_view text)
{
    const std::string shown = escapeControlBytes(text);
    std::fwrite(shown.data(), 1, shown.size(), stream);
    std::fputc('\n', stream);
}

}  // namespace

ConsoleHost::ConsoleHost(const StartDirectory& start, const LanguageStore& language, const JobState* state,
                         Verbosity verbosity)
    : start_(start),
      language_(language),
      state_(state),
      verbosity_(verbosity),
      terminal_(::isatty(STDERR_FILENO) == 1 && verbosity != Verbosity::Quiet)
{
    // A line per file may go to a log or a pipe: write them in blocks, not one by one.
    if (::isatty(STDERR_FILENO) != 1) std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
}

void ConsoleHost::setStatusText(std::string_view text)
{
    status_ = text;
    if (terminal_) drawProgress(false);
}

void ConsoleHost::setProgress(int position)
{
    position_ = position;
    if (position == 0) clearProgressLine();
}

void ConsoleHost::report(ReportLevel level, std::string_view text)
{
    if (level == ReportLevel::Preview) {
        showPreviewLine(text);
        return;
    }
    const bool shown = level == ReportLevel::Error ||
                       (level == ReportLevel::Notice && verbosity_ != Verbosity::Quiet) ||
                       verbosity_ == Verbosity::Verbose;
    if (!shown) return;
    const bool redraw = lineOpen_;
    clearProgressLine();
    printLine(stderr, text);
    if (level != ReportLevel::Detail) std::fflush(stderr);  // a run waiting for another says so at once
    if (redraw) drawProgress(true);
}

std::string ConsoleHost::languageText(std::string_view section, std::string_view key) const
{
    return language_.languageText(section, key);
}

void ConsoleHost::showMessage(std::string_view text, MessageIcon, std::string_view caption)
{
    clearProgressLine();
    std::fflush(stderr);  // the status so far comes before the message, also in one file
    printLine(stdout, caption.empty() ? std::string(text) : std::string(caption) + ": " + std::string(text));
    std::fflush(stdout);
}

// A preview's lines are its result, so they go where the summary goes.
void ConsoleHost::showPreviewLine(std::string_view text)
{
    const bool redraw = lineOpen_;
    clearProgressLine();
    std::fflush(stderr);
    printLine(stdout, text);
    if (redraw) drawProgress(true);
}

void ConsoleHost::clearProgressLine()
{
    if (!lineOpen_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    lineOpen_ = false;
}

// "[  37/100  37%] status": the count follows from the position, exactly below 65536 files.
void ConsoleHost::drawProgress(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!force && lineOpen_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    const auto total = static_cast<long long>(state_ ? state_->files.size() : 0);
    const long long done = (static_cast<long long>(position_) * total + kProgressRange - 1) / kProgressRange;
    const int percent = static_cast<int>(static_cast<long long>(position_) * 100 / kProgressRange);
    char counter[64] = "";
    if (total > 0) std::snprintf(counter, sizeof counter, "[%lld/%lld %3d%%] ", done, total, percent);
    const size_t room = std::max<size_t>(terminalWidth(), 40) - 1 - std::char_traits<char>::length(counter);
    const std::string status = keepEnd(escapeControlBytes(status_), room);
    std::fprintf(stderr, "\r\033[K%s", counter);
    std::fwrite(status.data(), 1, status.size(), stderr);
    std::fflush(stderr);
    lineOpen_ = true;
}

}  // namespace bq
