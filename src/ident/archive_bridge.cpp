#include "ident/archive_bridge.h"


#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <vector>

namespace bq {
namespace {

constexpr size_t kCopyBlockSize = 1024 * 1024;

struct ArchiveCloser {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveCloser>;

// An entry's name without any folder of the archive's (either separator), so that no name can
// place a file outside the output folder; "." and ".." give nothing.
std::string flattenedName(archive_entry* entry)
{
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = utf8 ? utf8 : archive_entry_pathname(entry);
    if (!raw) return {};
    const std::string_view path = raw;
    const size_t separator = path.find_last_of("/\\");
    const std::string name(separator == std::string_view::npos ? path : path.substr(separator + 1));
    return name == "." || name == ".." ? std::string() : name;
}

// Copies the entry's data into a regular file of the output folder; a link planted under that
// name is never followed.
bool extractEntry(archive* handle, int folderFd, const std::string& name)
{
    UniqueFd out(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return archive_read_data_skip(handle) == ARCHIVE_OK;
    std::vector<char> block(kCopyBlockSize);
    for (;;) {
        const la_ssize_t got = archive_read_data(handle, block.data(), block.size());
        if (got < 0) return false;
        if (got == 0) return true;
        // A file cut short (the disk full) must not pass for the image.
        if (!writeAll(out.get(), block.data(), static_cast<size_t>(got))) return false;
    }
}

}  // namespace

std::filesystem::path archiveTemporaryRoot()
{
    std::error_code error;
    const std::filesystem::path root = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : root;
}

ArchiveBridge::ArchiveBridge(std::string archivePath, const MessageSink& showMessage) : archivePath_(std::move(archivePath)), showMessage_(showMessage)
{
    makeOutputFolder();
}

ArchiveBridge::~ArchiveBridge()
{
    removeOutputFolder();
}

// A fresh folder of a name no one else has: whatever stands in the temporary folder already
// (a link, another user's folder, a folder of the user's own) is never used, followed or removed.
bool ArchiveBridge::makeOutputFolder()
{
    std::string pattern = (archiveTemporaryRoot() / "Barrowquint-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return false;
    outputFolder_ = pattern;
    folderFd_.reset(::open(outputFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!folderFd_ || ::fstat(folderFd_.get(), &status) != 0) {
        folderFd_.reset();
        ::rmdir(outputFolder_.c_str());
        return false;
    }
    folderDevice_ = status.st_dev;
    folderInode_ = status.st_ino;
    return true;
}

void ArchiveBridge::removeOutputFolder()
{
    if (!folderFd_) return;
    folderFd_.reset();
    struct stat status {};
    // Remove only the folder this bridge made, not whatever may have been put in its place.
    if (::lstat(outputFolder_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_dev != folderDevice_ ||
        status.st_ino != folderInode_)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(outputFolder_, ignored);
}

void ArchiveBridge::unpack(std::string_view errorCaption)
{
    if (!folderFd_) return;
    ArchiveHandle handle(archive_read_new());
    if (!handle) return;
    archive_read_support_filter_all(handle.get());
    archive_read_support_format_all(handle.get());
    // Archives made on Japanese systems name their entries in CP932 unless they say otherwise.
    archive_read_set_options(handle.get(), "zip:hdrcharset=CP932,lha:hdrcharset=CP932");

    bool ok = archive_read_open_filename(handle.get(), archivePath_.c_str(), kCopyBlockSize) == ARCHIVE_OK;
    while (ok) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(handle.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) {
            ok = false;
            break;
        }
        const std::string name = flattenedName(entry);
        // Folders, links and devices bring nothing: only regular files are unpacked.
        if (name.empty() || archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) {
            ok = archive_read_data_skip(handle.get()) == ARCHIVE_OK;
            continue;
        }
        ok = extractEntry(handle.get(), folderFd_.get(), name);
    }
    if (ok) {
        succeeded_ = true;
        return;
    }
    // Some damage leaves the library without words; the user still learns which archive failed.
    const char* error = archive_error_string(handle.get());
    const std::string text = error && *error ? std::string(error) : "Cannot read the archive " + archivePath_;
    if (showMessage_) showMessage_(errorCaption, text);
}

RarBridge::RarBridge(std::string archivePath, const MessageSink& showMessage) : ArchiveBridge(std::move(archivePath), showMessage)
{
    unpack("Archive (RAR) Error");
}

SevenZipBridge::SevenZipBridge(std::string archivePath, const MessageSink& showMessage) : ArchiveBridge(std::move(archivePath), showMessage)
{
    unpack("Archive (7Z) Error");
}

LhaBridge::LhaBridge(std::string archivePath, const MessageSink& showMessage) : ArchiveBridge(std::move(archivePath), showMessage)
{
    unpack("Archive (LZH) Error");
}

GcaBridge::GcaBridge(std::string archivePath, const MessageSink& showMessage) : ArchiveBridge(std::move(archivePath), showMessage) {}

std::unique_ptr<ArchiveBridge> createArchiveBridge(const std::string& archivePath, const MessageSink& showMessage)
{
    // The extension in lower case, the path's folders as they are.
    std::string path = archivePath;
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos) {
        std::transform(path.begin() + static_cast<std::ptrdiff_t>(dot), path.end(),
                       path.begin() + static_cast<std::ptrdiff_t>(dot),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    enum class Kind { SevenZip, Rar, Lha, Gca };
    constexpr std::array<std::pair<std::string_view, Kind>, 6> kKinds{{{".zip", Kind::SevenZip},
                                                                       {".rar", Kind::Rar},
                                                                       {".7z", Kind::SevenZip},
                                                                       {".lzh", Kind::Lha},
                                                                       {".gca", Kind::Gca},
                                                                       {".cab", Kind::SevenZip}}};
    for (const auto& [text, kind] : kKinds) {
        if (path.find(text) == std::string::npos) continue;
        switch (kind) {
            case Kind::SevenZip:
                return std::make_unique<SevenZipBridge>(archivePath, showMessage);
            case Kind::Rar:
                return std::make_unique<RarBridge>(archivePath, showMessage);
            case Kind::Lha:
                return std::make_unique<LhaBridge>(archivePath, showMessage);
            case Kind::Gca:
                return std::make_unique<GcaBridge>(archivePath, showMessage);
        }
    }
    return nullptr;
}

}  // namespace bq
