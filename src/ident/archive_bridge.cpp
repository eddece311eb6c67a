#include "ident/archive_bridge.h"

#include "ident/stale_archive_folders.h"
#include "platform/wildcard.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace bq {
namespace {

constexpr size_t kCopyBlockSize = 1024 * 1024;
// An entry whose header gives no size may still not grow without end.
constexpr std::uint64_t kUndeclaredSizeCap = std::uint64_t{8} << 30;
// The free space an unpacking leaves to everyone else, unless 5 % of the disk is less.
constexpr std::uint64_t kFreeSpaceMargin = std::uint64_t{64} << 20;

enum class BridgeKind { SevenZip, Rar, Lha, Gca };

struct ArchiveKind {
    std::string_view extension;  // lower case, without its dot
    BridgeKind bridge;
};

// The archive kinds in the order they are looked for, each with the bridge that serves it.
constexpr std::array<ArchiveKind, 6> kKinds{{{"zip", BridgeKind::SevenZip},
                                             {"rar", BridgeKind::Rar},
                                             {"7z", BridgeKind::SevenZip},
                                             {"lzh", BridgeKind::Lha},
                                             {"gca", BridgeKind::Gca},
                                             {"cab", BridgeKind::SevenZip}}};

struct ArchiveCloser {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveCloser>;

enum class EntryResult { Written, Damaged, TooLarge, LowSpace, Aborted };

// A reader of the archive, opened or holding the library's reason why not.
ArchiveHandle openArchive(const std::string& path, bool& opened)
{
    ArchiveHandle handle(archive_read_new());
    opened = false;
    if (!handle) return handle;
    archive_read_support_filter_all(handle.get());
    archive_read_support_format_all(handle.get());
    // Archives made on Japanese systems name their entries in CP932 unless they say otherwise.
    archive_read_set_options(handle.get(), "zip:hdrcharset=CP932,lha:hdrcharset=CP932");
    opened = archive_read_open_filename(handle.get(), path.c_str(), kCopyBlockSize) == ARCHIVE_OK;
    return handle;
}

bool abortRequested(const std::atomic<bool>* flag)
{
    return flag && flag->load();
}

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

// Folders, links and devices bring nothing, and no entry may replace the owner file.
bool isUnpackable(archive_entry* entry, const std::string& name)
{
    return !name.empty() && name != kOwnerFileName && archive_entry_filetype(entry) == AE_IFREG &&
           !archive_entry_hardlink(entry);
}

// The part after the last full stop, as the readers match a set's files; the whole name without one.
std::string_view extensionOf(std::string_view name)
{
    return name.substr(name.rfind('.') + 1);
}

// Set members match their base names without regard to case, as a folder's sets do.
std::string foldedBaseName(std::string_view name)
{
    return foldKey(name.substr(0, name.rfind('.')));
}

bool wantsEverything(const std::vector<std::string>& extensions)
{
    return extensions.empty() || std::find(extensions.begin(), extensions.end(), "*") != extensions.end();
}

// The bytes the folder's disk can still take before its free space falls under the margin;
// a disk that cannot say limits nothing.
std::uint64_t spareBytes(int folderFd)
{
    struct statvfs disk {};
    if (::fstatvfs(folderFd, &disk) != 0) return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t unit = disk.f_frsize ? disk.f_frsize : disk.f_bsize;
    const std::uint64_t available = static_cast<std::uint64_t>(disk.f_bavail) * unit;
    const std::uint64_t margin = std::min(kFreeSpaceMargin, static_cast<std::uint64_t>(disk.f_blocks) * unit / 20);
    return available > margin ? available - margin : 0;
}

// Copies the entry's data into a regular file of the output folder, never more than its header
// declares and never into the disk's last free space; a link planted under that name is never
// followed.
EntryResult extractEntry(archive* handle, archive_entry* entry, int folderFd, const std::string& name,
                         const std::atomic<bool>* abortFlag)
{
    const bool declared = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0;
    const std::uint64_t limit = declared ? static_cast<std::uint64_t>(archive_entry_size(entry)) : kUndeclaredSizeCap;
    if (declared && limit > spareBytes(folderFd)) return EntryResult::LowSpace;
    UniqueFd out(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return archive_read_data_skip(handle) == ARCHIVE_OK ? EntryResult::Written : EntryResult::Damaged;
    std::vector<char> block(kCopyBlockSize);
    std::uint64_t written = 0;
    for (;;) {
        if (abortRequested(abortFlag)) return EntryResult::Aborted;
        const la_ssize_t got = archive_read_data(handle, block.data(), block.size());
        if (got < 0) return EntryResult::Damaged;
        if (got == 0) return EntryResult::Written;
        const auto size = static_cast<std::uint64_t>(got);
        if (size > limit - written) return EntryResult::TooLarge;
        if (size > spareBytes(folderFd)) return EntryResult::LowSpace;
        // A file cut short (the disk full) must not pass for the image.
        if (!writeAll(out.get(), block.data(), static_cast<size_t>(got)))
            return errno == ENOSPC ? EntryResult::LowSpace : EntryResult::Damaged;
        written += size;
    }
}

// The folded base names of the entries the machine can use, read from the headers alone; none
// when the archive cannot be read through.
std::optional<std::set<std::string>> wantedBaseNames(const std::string& path,
                                                     const std::vector<std::string>& extensions,
                                                     const std::atomic<bool>* abortFlag, std::string& errorText)
{
    bool opened = false;
    ArchiveHandle handle = openArchive(path, opened);
    std::set<std::string> bases;
    while (opened && !abortRequested(abortFlag)) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(handle.get(), &entry);
        if (status == ARCHIVE_EOF) return bases;
        if (status < ARCHIVE_WARN) break;
        const std::string name = flattenedName(entry);
        const bool wanted = isUnpackable(entry, name) &&
                            std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
                                return matchesWildcard(extensionOf(name), extension);
                            });
        if (wanted) bases.insert(foldedBaseName(name));
    }
    const char* error = handle ? archive_error_string(handle.get()) : nullptr;
    if (error) errorText = error;
    return std::nullopt;
}

}  // namespace

const std::vector<std::string>& archiveExtensions()
{
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> list;
        for (const ArchiveKind& kind : kKinds) list.emplace_back(kind.extension);
        return list;
    }();
    return extensions;
}

std::filesystem::path archiveTemporaryRoot()
{
    std::error_code error;
    const std::filesystem::path root = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : root;
}

ArchiveBridge::ArchiveBridge(std::string archivePath, const MessageSink& showMessage, UnpackRequest request)
    : archivePath_(std::move(archivePath)), showMessage_(showMessage), request_(std::move(request))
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
    // Folders of runs that were killed are cleared once per process, before it adds its own.
    static std::once_flag swept;
    std::call_once(swept, [] { removeStaleArchiveFolders(archiveTemporaryRoot()); });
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
    const std::string owner = std::to_string(::getpid()) + "\n";
    UniqueFd ownerFile(::openat(folderFd_.get(), std::string(kOwnerFileName).c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (ownerFile) writeAll(ownerFile.get(), owner.data(), owner.size());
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
    std::string errorText;
    const Outcome outcome = unpackWanted(errorText);
    if (outcome == Outcome::Unpacked) {
        succeeded_ = true;
        return;
    }
    // Nothing half unpacked may pass for the image, nor keep its space while the job goes on.
    emptyOutputFolder();
    if (!showMessage_ || outcome == Outcome::Aborted) return;
    if (outcome == Outcome::LowSpace) {
        showMessage_(errorCaption,
                     request_.lowSpaceText.empty() ? archivePath_ : request_.lowSpaceText + " : " + archivePath_);
        return;
    }
    // Some damage leaves the library without words; the user still learns which archive failed.
    showMessage_(errorCaption, errorText.empty() ? "Cannot read the archive " + archivePath_ : errorText);
}

// Two passes when only some files are wanted: the headers first, to learn which base names the
// machine can use (a .sav may come before its .gba), then the data of those alone.
ArchiveBridge::Outcome ArchiveBridge::unpackWanted(std::string& errorText)
{
    const std::atomic<bool>* abortFlag = request_.abortRequested;
    std::optional<std::set<std::string>> bases;
    if (!wantsEverything(request_.wantedExtensions)) {
        bases = wantedBaseNames(archivePath_, request_.wantedExtensions, abortFlag, errorText);
        if (abortRequested(abortFlag)) return Outcome::Aborted;
        if (!bases) return Outcome::Damaged;
    }
    bool opened = false;
    ArchiveHandle handle = openArchive(archivePath_, opened);
    EntryResult result = opened ? EntryResult::Written : EntryResult::Damaged;
    while (result == EntryResult::Written) {
        if (abortRequested(abortFlag)) return Outcome::Aborted;
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(handle.get(), &entry);
        if (status == ARCHIVE_EOF) return Outcome::Unpacked;
        if (status < ARCHIVE_WARN) {
            result = EntryResult::Damaged;
            break;
        }
        const std::string name = flattenedName(entry);
        if (!isUnpackable(entry, name) || (bases && !bases->contains(foldedBaseName(name)))) {
            if (archive_read_data_skip(handle.get()) != ARCHIVE_OK) result = EntryResult::Damaged;
            continue;
        }
        result = extractEntry(handle.get(), entry, folderFd_.get(), name, abortFlag);
    }
    switch (result) {
        case EntryResult::Aborted:
            return Outcome::Aborted;
        case EntryResult::LowSpace:
            return Outcome::LowSpace;
        default:
            break;
    }
    const char* error = handle ? archive_error_string(handle.get()) : nullptr;
    if (error && *error) errorText = error;
    return Outcome::Damaged;
}

void ArchiveBridge::emptyOutputFolder()
{
    removeFolderContents(folderFd_.get(), kOwnerFileName);
}

RarBridge::RarBridge(std::string archivePath, const MessageSink& showMessage, UnpackRequest request)
    : ArchiveBridge(std::move(archivePath), showMessage, std::move(request))
{
    unpack("Archive (RAR) Error");
}

SevenZipBridge::SevenZipBridge(std::string archivePath, const MessageSink& showMessage, UnpackRequest request)
    : ArchiveBridge(std::move(archivePath), showMessage, std::move(request))
{
    unpack("Archive (7Z) Error");
}

LhaBridge::LhaBridge(std::string archivePath, const MessageSink& showMessage, UnpackRequest request)
    : ArchiveBridge(std::move(archivePath), showMessage, std::move(request))
{
    unpack("Archive (LZH) Error");
}

GcaBridge::GcaBridge(std::string archivePath, const MessageSink& showMessage, UnpackRequest request)
    : ArchiveBridge(std::move(archivePath), showMessage, std::move(request))
{
}

std::unique_ptr<ArchiveBridge> createArchiveBridge(const std::string& archivePath, const MessageSink& showMessage,
                                                   UnpackRequest request)
{
    // The extension in lower case, the path's folders as they are.
    std::string path = archivePath;
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos) {
        std::transform(path.begin() + static_cast<std::ptrdiff_t>(dot), path.end(),
                       path.begin() + static_cast<std::ptrdiff_t>(dot),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    for (const ArchiveKind& kind : kKinds) {
        if (path.find("." + std::string(kind.extension)) == std::string::npos) continue;
        switch (kind.bridge) {
            case BridgeKind::SevenZip:
                return std::make_unique<SevenZipBridge>(archivePath, showMessage, std::move(request));
            case BridgeKind::Rar:
                return std::make_unique<RarBridge>(archivePath, showMessage, std::move(request));
            case BridgeKind::Lha:
                return std::make_unique<LhaBridge>(archivePath, showMessage, std::move(request));
            case BridgeKind::Gca:
                return std::make_unique<GcaBridge>(archivePath, showMessage, std::move(request));
        }
    }
    return nullptr;
}

}  // namespace bq
