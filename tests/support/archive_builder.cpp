/*
 * Builds the archives that tests read back, from item lists held in memory. writeArchive sends
 * zip, 7z and tar to libarchive, which takes the entries straight from memory, and lzh and cab to
 * an outside command run over files laid out in a temporary folder. writeZeroFilledZip drives
 * libarchive itself and feeds it one buffer of zeros again and again. On the libarchive paths the
 * order matters: choose the format, open the file, write each header before its data, then close
 * and check the result.
 */
#include "support/archive_builder.h"

#include "support/file_bytes.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace bq::test {
namespace {

struct WriterCloser {
    // Freeing also closes a handle that is still open, so a throw midway leaks nothing, but the
    // status is lost here; that is why the writers close explicitly first.
    void operator()(archive* handle) const { archive_write_free(handle); }
};
struct EntryCloser {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

void writeWithLibarchive(const std::filesystem::path& file, ArchiveFormat format, const std::vector<ArchiveItem>& items)
{
    std::unique_ptr<archive, WriterCloser> handle(archive_write_new());
    if (!handle) throw std::runtime_error("archive_write_new failed");
    // Must run right after the failing call, while the handle still holds that call's error text;
    // libarchive gives null when it has none, hence the question mark.
    const auto fail = [&](const std::string& what) {
        const char* text = archive_error_string(handle.get());
        throw std::runtime_error(what + " " + file.string() + ": " + (text ? text : "?"));
    };
    const int set = format == ArchiveFormat::Zip        ? archive_write_set_format_zip(handle.get())
                    : format == ArchiveFormat::SevenZip ? archive_write_set_format_7zip(handle.get())
                                                        : archive_write_set_format_pax_restricted(handle.get());
    if (set != ARCHIVE_OK) fail("cannot choose the format of");
    if (archive_write_open_filename(handle.get(), file.c_str()) != ARCHIVE_OK) fail("cannot open");

    for (const ArchiveItem& item : items) {
        std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), item.path.c_str());
        archive_entry_set_mtime(entry.get(), 1000000000, 0);
        switch (item.type) {
            case ArchiveItem::Type::File:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_perm(entry.get(), 0644);
                archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
                break;
            case ArchiveItem::Type::Folder:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                archive_entry_set_perm(entry.get(), 0755);
                break;
            case ArchiveItem::Type::Symlink:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_perm(entry.get(), 0777);
                archive_entry_set_symlink_utf8(entry.get(), item.data.c_str());
                break;
            case ArchiveItem::Type::Hardlink:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_perm(entry.get(), 0644);
                // A hard link is a regular entry that names its target; it gets no size and no
                // data.
                archive_entry_set_hardlink_utf8(entry.get(), item.data.c_str());
                break;
        }
        if (archive_write_header(handle.get(), entry.get()) != ARCHIVE_OK) fail("cannot add " + item.path + " to");
        if (item.type == ArchiveItem::Type::File && !item.data.empty() &&
            archive_write_data(handle.get(), item.data.data(), item.data.size()) !=
                static_cast<la_ssize_t>(item.data.size()))
            fail("cannot write " + item.path + " into");
    }
    // Closing writes what the format keeps for the end, such as zip's central directory, so a full
    // disk may show only now.
    if (archive_write_close(handle.get()) != ARCHIVE_OK) fail("cannot finish");
}

}  // namespace

void writeZeroFilledZip(const std::filesystem::path& file,
                        const std::vector<std::pair<std::string, std::uint64_t>>& files)
{
    std::unique_ptr<archive, WriterCloser> handle(archive_write_new());
    if (!handle) throw std::runtime_error("archive_write_new failed");
    const auto fail = [&](const std::string& what) {
        const char* text = archive_error_string(handle.get());
        throw std::runtime_error(what + " " + file.string() + ": " + (text ? text : "?"));
    };
    if (archive_write_set_format_zip(handle.get()) != ARCHIVE_OK) fail("cannot choose the format of");
    // The fastest level still shrinks zeros a thousandfold, and keeps fixtures of gigabytes quick.
    archive_write_set_options(handle.get(), "zip:compression-level=1");
    if (archive_write_open_filename(handle.get(), file.c_str()) != ARCHIVE_OK) fail("cannot open");
    // One mebibyte serves as the source for every file, so memory use does not grow with the sizes
    // asked for.
    const std::string zeros(1024 * 1024, '\0');
    for (const auto& [name, size] : files) {
        std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
        if (archive_write_header(handle.get(), entry.get()) != ARCHIVE_OK) fail("cannot add " + name + " to");
        // A size of 2621440 goes out as 1048576, 1048576 and 524288 bytes; a size of 0 skips the
        // loop and leaves an empty entry.
        for (std::uint64_t left = size; left > 0;) {
            const size_t piece = static_cast<size_t>(std::min<std::uint64_t>(left, zeros.size()));
            if (archive_write_data(handle.get(), zeros.data(), piece) != static_cast<la_ssize_t>(piece))
                fail("cannot write " + name + " into");
            left -= piece;
        }
    }
    if (archive_write_close(handle.get()) != ARCHIVE_OK) fail("cannot finish");
}

namespace {

// Runs the command in the folder, its output discarded; throws unless it exits with 0.
void run(const std::vector<std::string>& command, const std::filesystem::path& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions take effect in the child alone, so the test process keeps its own working folder
    // and output.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + command.front());
    int status = 0;
    // Waiting also reaps the child. Death by a signal counts as failure, because WIFEXITED is then
    // false.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command.front() + " failed");
}

void writeWithCommand(const std::filesystem::path& file, ArchiveFormat format, const std::vector<ArchiveItem>& items)
{
    // The command runs inside the scratch folder, where a relative archive path would point to the
    // wrong place.
    const std::filesystem::path archive = std::filesystem::absolute(file);
    std::string pattern = (archive.parent_path() / ".archive-items-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name only after
    // this call.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder beside " + file.string());
    const std::filesystem::path scratch = pattern;
    // Takes the error_code overload so that a failed cleanup does not replace the exception being
    // passed on.
    const auto removeScratch = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    };
    try {
        std::vector<std::string> command = format == ArchiveFormat::Lzh
                                               ? std::vector<std::string>{"jlha", "a", archive.string()}
                                               : std::vector<std::string>{"gcab", "-c", "-z", archive.string()};
        for (const ArchiveItem& item : items) {
            const std::filesystem::path relative(item.path);
            // Any two dots in a row are refused, not just a parent step, so a name like a..b is
            // rejected as well.
            if (item.type != ArchiveItem::Type::File || relative.is_absolute() ||
                item.path.find("..") != std::string::npos)
                throw std::runtime_error("jlha and gcab take only files with plain relative paths: " + item.path);
            std::filesystem::create_directories((scratch / relative).parent_path());
            writeBytes(scratch / relative, item.data);
            command.push_back(item.path);
        }
        // An archive left from an earlier run would be added to by jlha, and could pass the check
        // at the end though nothing new was made.
        std::filesystem::remove(archive);
        run(command, scratch);
    } catch (...) {
        removeScratch();
        throw;
    }
    removeScratch();
    if (!std::filesystem::is_regular_file(archive) || std::filesystem::file_size(archive) == 0)
        throw std::runtime_error("no archive made at " + file.string());
}

}  // namespace

void writeArchive(const std::filesystem::path& archive, ArchiveFormat format, const std::vector<ArchiveItem>& items)
{
    if (format == ArchiveFormat::Lzh || format == ArchiveFormat::Cab) writeWithCommand(archive, format, items);
    else writeWithLibarchive(archive, format, items);
}

std::string noiseBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps modulo 2^32, so any seed is valid. Seed 0 starts at state 1, steps
    // to 1015568748 and gives 60 as its first byte.
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;  // a linear congruential generator: its top byte
        // The low bits of such a generator repeat after short cycles (the lowest simply
        // alternates), so the top eight are used.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace bq::test
