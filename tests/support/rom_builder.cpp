/*
 * Builds synthetic game images in memory and runs programs with their output captured. Each image
 * starts as zero bytes or noise, and some get fields written over it; where a checksum identifies
 * the image, it is taken here over the ROM bytes without any header added. RunningProgram spawns
 * its child in the constructor, and collect() is the one place that reads the two pipes, so output
 * grows only while waitUntil() or finish() runs. reaped_ records that the child's status was
 * taken, after which the pid may belong to another process.
 */
#include "support/rom_builder.h"

#include "support/archive_builder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace bq::test {
namespace {

// The bytes with the fields written over them.
std::string withFields(std::string bytes, const std::vector<std::pair<size_t, std::string>>& fields)
{
    for (const auto& [at, text] : fields) {
        // Each text replaces as many bytes as it has, so the image keeps its size; a field past
        // the end throws instead of making it grow.
        if (at + text.size() > bytes.size()) throw std::invalid_argument("field beyond the end of the image");
        bytes.replace(at, text.size(), text);
    }
    return bytes;
}

std::string padded(std::string_view text, size_t width)
{
    if (text.size() > width) throw std::invalid_argument("text longer than its field");
    std::string field(text);
    field.resize(width, '\0');
    return field;
}

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides)
{
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string& override : overrides) replaced = replaced || nameOf(override) == nameOf(text);
        if (!replaced) merged.push_back(text);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

// The pointers refer to the strings' own buffers, so words must stay alive and unchanged until the
// spawn; the null ends the list, as exec expects.
std::vector<char*> pointersTo(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

void closeFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// The fields adjoin: 0xA0 + 12 is 0xAC, + 4 is 0xB0, + 2 is 0xB2. The last byte written is at
// 0xB2, so a size below 179 throws.
std::string gbaImage(std::string_view title, std::string_view gameCode, std::string_view makerCode, size_t size)
{
    return withFields(
        std::string(size, '\0'),
        {{0xA0, padded(title, 12)}, {0xAC, padded(gameCode, 4)}, {0xB0, padded(makerCode, 2)}, {0xB2, "\x96"}});
}

std::string n64V64Image(std::string_view code, size_t size)
{
    // Console byte order: magic word, an internal name, and the zero byte before the code.
    std::string bytes = withFields(noiseBytes(size, 64), {{0, "\x80\x37\x12\x40"},
                                                          {0x20, "SYNTHETIC N64 IMAGE "},
                                                          {0x3A, std::string(1, '\0')},
                                                          {0x3B, padded(code, 4)},
                                                          {0x3F, "\x01"}});
    // Swapping pairs turns 80 37 12 40 into 37 80 40 12, and a code ABCD at 0x3B ends up as A at
    // 0x3A, C at 0x3C, B at 0x3D and D at 0x3F. With an odd size the last byte stays as it is.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

std::string n64Z64Image(std::string_view code, size_t size)
{
    std::string bytes = n64V64Image(code, size);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

std::string fdsImage(std::string_view code, size_t size)
{
    // Noise right after the code: the field has no end byte of its own.
    return withFields(noiseBytes(size, 33), {{0, "FDS\x1A"}, {0x20, padded(code, 3)}});
}

CrcImage sfcSmcImage(unsigned seed, size_t romSize)
{
    const std::string rom = noiseBytes(romSize, seed);
    return {noiseBytes(512, seed + 1000) + rom, zlibCrcText(rom)};
}

CrcImage sfcBareImage(unsigned seed, size_t romSize)
{
    const std::string rom = noiseBytes(romSize, seed);
    return {rom, zlibCrcText(rom)};
}

CrcImage fcNesImage(unsigned seed, size_t romSize)
{
    const std::string rom = noiseBytes(romSize, seed);
    return {std::string("NES\x1A\x02\x01", 6) + std::string(10, '\0') + rom, zlibCrcText(rom)};
}

CrcImage wsImage(unsigned seed, size_t size)
{
    std::string bytes = noiseBytes(size, seed);
    return {bytes, zlibCrcText(bytes)};
}

CrcImage neoGeoRom(unsigned seed, size_t size)
{
    std::string bytes = noiseBytes(size, seed);
    return {bytes, zlibCrcText(bytes)};
}

RunningProgram::RunningProgram(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
                               const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the pipe ends themselves out of the new program; the copies that adddup2
    // makes on descriptors 1 and 2 do not inherit the flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        throw std::runtime_error("cannot make a pipe");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);

    // The program gets default signal handling and an empty mask, whatever this process has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = mergedEnvironment(environment);
    std::vector<char*> argvPointers = pointersTo(argv);
    std::vector<char*> envpPointers = pointersTo(envp);
    const int spawned =
        ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argvPointers.data(), envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // With the write ends closed in this process, a read reports end of file once no other holder
    // is left; kept open, they would stop collect() from ever returning false.
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    // posix_spawn returns the error instead of setting errno. The destructor does not run when a
    // constructor throws, so the read ends are closed here.
    if (spawned != 0) {
        closeFd(outFd_);
        closeFd(errFd_);
        throw std::runtime_error("cannot start " + program.string());
    }
}

RunningProgram::~RunningProgram()
{
    // An unreaped child still owns its pid, so the kill cannot hit another process; the wait then
    // keeps it from staying a zombie.
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    closeFd(outFd_);
    closeFd(errFd_);
}

bool RunningProgram::collect(int timeoutMs)
{
    // poll() skips a negative descriptor and leaves its revents 0, so a pipe already closed needs
    // no special case.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready <= 0) return true;
    const auto drain = [](pollfd& entry, int& fd, std::string& into) {
        // Any event leads to a read, POLLHUP as well: bytes left in the pipe come first, then 0
        // marks the end and closes it.
        if (fd < 0 || entry.revents == 0) return;
        char buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            closeFd(fd);
        }
    };
    drain(fds[0], outFd_, result_.out);
    drain(fds[1], errFd_, result_.err);
    return outFd_ >= 0 || errFd_ >= 0;
}

bool RunningProgram::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the deadline, so one that holds already succeeds even with a
    // bound of zero. The 5 ms wait lets it watch for things other than output.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // No more output can come, so the condition gets one last look at what the final read
        // added.
        if (!collect(5)) return condition();
    }
    return true;
}

void RunningProgram::sendSignal(int signal) const
{
    if (!reaped_) ::kill(pid_, signal);
}

void RunningProgram::reaped(int status)
{
    reaped_ = true;
    if (WIFEXITED(status)) result_.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
}

bool RunningProgram::ended()
{
    if (reaped_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped(status);
    return reaped_;
}

ProgramResult RunningProgram::finish(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Output is drained before the wait, since a program blocked on a full pipe would never end.
    // The deadline is looked at after each wait of up to 100 ms.
    while (collect(100)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            break;
        }
    }
    // ended() may have taken the status already, and a second waitpid() would fail.
    if (!reaped_) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped(status);
    }
    closeFd(outFd_);
    closeFd(errFd_);
    return result_;
}

ProgramResult runProgram(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
                         const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    return RunningProgram(program, workingFolder, arguments, environment).finish();
}

std::optional<std::filesystem::path> programOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        // For PATH=/a:/b the first round tries /a/name and leaves /b; with no colon left, npos
        // takes the whole rest and the loop ends after it. An empty entry gives the bare name,
        // looked up in the current folder.
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return std::nullopt;
}

}  // namespace bq::test
