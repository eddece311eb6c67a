/*
 * Makes files that are not regular files and checks that work comes to an end in time.
 * specialKinds() gives the kinds to try, describe() a name for each and makeSpecialFile() the file
 * itself; endsWithin() can then put a time limit on whatever reads it.
 */
#include "support/special_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace bq::test {
namespace {

bool makeSocket(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The path must fit sun_path together with its ending zero byte, so one of exactly that length
    // is refused; the check also keeps the memcpy in bounds.
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The socket file stays after the descriptor closes; nothing listens on it.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

bool makeNullDevice(const std::filesystem::path& path)
{
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

}  // namespace

std::vector<SpecialKind> specialKinds()
{
    std::vector<SpecialKind> kinds{SpecialKind::Fifo, SpecialKind::Socket, SpecialKind::LinkToDevNull,
                                   SpecialKind::LinkToDevZero};
    // Whether mknod is allowed is found out by trying it. The process id keeps test programs
    // running side by side from colliding on the probe.
    const std::filesystem::path probe =
        std::filesystem::temp_directory_path() / ("bq-mknod-probe-" + std::to_string(::getpid()));
    if (makeNullDevice(probe)) {
        ::unlink(probe.c_str());
        kinds.push_back(SpecialKind::NullDevice);
    }
    return kinds;
}

const char* describe(SpecialKind kind)
{
    switch (kind) {
        case SpecialKind::Fifo:
            return "FIFO";
        case SpecialKind::Socket:
            return "socket";
        case SpecialKind::NullDevice:
            return "character device";
        case SpecialKind::LinkToDevNull:
            return "link to dev-null";
        case SpecialKind::LinkToDevZero:
            return "link to dev-zero";
    }
    return "?";
}

bool makeSpecialFile(const std::filesystem::path& path, SpecialKind kind)
{
    switch (kind) {
        case SpecialKind::Fifo:
            return ::mkfifo(path.c_str(), 0600) == 0;
        case SpecialKind::Socket:
            return makeSocket(path);
        case SpecialKind::NullDevice:
            return makeNullDevice(path);
        case SpecialKind::LinkToDevNull:
            return ::symlink("/dev/null", path.c_str()) == 0;
        case SpecialKind::LinkToDevZero:
            return ::symlink("/dev/zero", path.c_str()) == 0;
    }
    return false;
}

bool endsWithin(std::chrono::seconds bound, std::function<void()> work)
{
    // The thread can outlive this call, so it shares ownership of the promise. For the same reason
    // work must not refer to the caller's locals if it may overrun the bound, and an exception
    // leaving it would end the whole process.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([done, work = std::move(work)] {
        work();
        done->set_value();
    }).detach();
    return ended.wait_for(bound) == std::future_status::ready;
}

}  // namespace bq::test
