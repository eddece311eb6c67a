#include "platform/folder_index.h"

#include "platform/file_system.h"
#include "platform/regular_file.h"
#include "platform/text_file.h"
#include "platform/wildcard.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace bq {
namespace {

// GAME.gba beside game.gba cannot come from a system blind to case, so the names there are two
// games: each keeps the files of its own exact base name, and a save never moves beside the
// other game's image. A base name no file holds exactly keeps every match (X.BIN with x.cue).
std::vector<std::string> keepExactBaseName(std::vector<std::string> names, std::string_view baseName)
{
    std::vector<std::string> exact;
    std::copy_if(names.begin(), names.end(), std::back_inserter(exact), [&](const std::string& name) {
        return std::string_view(name).substr(0, name.rfind('.')) == baseName;
    });
    return exact.empty() ? names : exact;
}

}  // namespace

FolderIndex::Listing& FolderIndex::listing(const std::string& folder)
{
    const auto found = listings_.find(folder);
    if (found != listings_.end()) return found->second;
    Listing& fresh = listings_[folder];
    fresh.descriptor.reset(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const bool hiding = isHiddenFolder(folder);
    if (auto entries = listFolder(folder.empty() ? std::string(".") : folder)) {
        for (FolderEntry& entry : *entries) {
            if (hiding && hidden_->names.contains(entry.name)) continue;
            // The entries come in name order, which is fold order unless names differ in case: each
            // mostly goes last.
            std::string key = foldKey(entry.name);
            fresh.byFolded.emplace_hint(fresh.byFolded.end(), std::move(key), std::move(entry));
        }
    }
    return fresh;
}

const std::string& FolderIndex::keyOf(std::string_view name)
{
    key_.clear();
    appendFoldKey(key_, name);
    return key_;
}

std::pair<FolderIndex::ByFolded::iterator, FolderIndex::ByFolded::iterator> FolderIndex::sameFolded(
    Listing& listing, std::string_view name)
{
    // One search: the entries of one key are few, and follow each other.
    const std::string_view key = keyOf(name);
    const auto first = listing.byFolded.lower_bound(key);
    auto last = first;
    while (last != listing.byFolded.end() && last->first == key) ++last;
    return {first, last};
}

FolderEntry* FolderIndex::exactly(Listing& listing, std::string_view name)
{
    const auto [first, last] = sameFolded(listing, name);
    for (auto it = first; it != last; ++it) {
        if (it->second.name == name) return &it->second;
    }
    return nullptr;
}

std::vector<FolderEntry> FolderIndex::entries(const std::string& folder)
{
    std::vector<FolderEntry> out;
    out.reserve(listing(folder).byFolded.size());
    forEachEntry(folder, [&](const FolderEntry& entry) { out.push_back(entry); });
    return out;
}

void FolderIndex::forEachEntry(const std::string& folder, const std::function<void(const FolderEntry&)>& visit)
{
    const Listing& list = listing(folder);
    // Fold order is name order unless names differ in case; sort only then.
    const auto byName = [](const auto& a, const auto& b) { return a.second.name < b.second.name; };
    if (std::is_sorted(list.byFolded.begin(), list.byFolded.end(), byName)) {
        for (const auto& [key, entry] : list.byFolded) visit(entry);
        return;
    }
    std::vector<const FolderEntry*> ordered;
    ordered.reserve(list.byFolded.size());
    for (const auto& [key, entry] : list.byFolded) ordered.push_back(&entry);
    std::sort(ordered.begin(), ordered.end(),
              [](const FolderEntry* a, const FolderEntry* b) { return a->name < b->name; });
    for (const FolderEntry* entry : ordered) visit(*entry);
}

std::vector<std::string> FolderIndex::filesWithBaseName(const std::string& folder, std::string_view baseName)
{
    if (baseName.empty()) return {};  // ".gba" is no image of a set, and would gather every dotfile
    const Listing& list = listing(folder);
    // Every folded name that starts with the folded base name and a full stop sorts together.
    keyOf(baseName);
    key_ += '.';
    const std::string_view prefix = key_;
    std::vector<std::string> names;
    bool namesDifferOnlyInCase = false;
    for (auto it = list.byFolded.lower_bound(prefix); it != list.byFolded.end(); ++it) {
        if (!it->first.starts_with(prefix)) break;
        // Game.1.gba belongs to the set Game.1, not to the set Game.
        const bool oneExtension = it->first.find('.', prefix.size()) == std::string::npos;
        if (!oneExtension || it->second.isFolder) continue;
        if (it != list.byFolded.begin() && std::prev(it)->first == it->first) namesDifferOnlyInCase = true;
        names.push_back(it->second.name);
    }
    if (namesDifferOnlyInCase) names = keepExactBaseName(std::move(names), baseName);
    std::sort(names.begin(), names.end());
    return names;
}

bool FolderIndex::isSpecialFile(const std::string& path)
{
    const FolderEntry* found = exactly(listing(parentFolder(path)), lastComponent(path));
    return found && found->isSpecial;
}

bool FolderIndex::holds(const std::string& folder, std::string_view name)
{
    return exactly(listing(folder), name) != nullptr;
}

std::optional<std::string> FolderIndex::fileNamed(const std::string& folder, std::string_view name)
{
    const auto [first, last] = sameFolded(listing(folder), name);
    std::optional<std::string> found;
    for (auto it = first; it != last; ++it) {
        const FolderEntry& entry = it->second;
        if (entry.isFolder) continue;
        if (entry.name == name) return entry.name;
        if (!found) found = entry.name;
    }
    return found;
}

void FolderIndex::recordMove(const std::string& folder, const std::string& oldName, const std::string& newName)
{
    // What was opened under the old name says nothing of the file under the new one.
    recordChanged(folder, oldName);
    const auto found = listings_.find(folder);
    if (found == listings_.end()) return;  // not listed yet: the next query lists it as it is
    Listing& list = found->second;
    const auto [first, last] = sameFolded(list, oldName);
    for (auto it = first; it != last; ++it) {
        if (it->second.name != oldName) continue;
        // The entry's node moves under its new key: its strings keep their memory.
        auto node = list.byFolded.extract(it);
        node.key() = keyOf(newName);
        node.mapped().name = newName;
        list.byFolded.insert(std::move(node));
        return;
    }
}

int FolderIndex::folderDescriptor(const std::string& folder)
{
    const Listing& list = listing(folder);
    return list.descriptor ? list.descriptor.get() : AT_FDCWD;
}

UniqueFd FolderIndex::openFile(const std::string& path, int flags, std::uint64_t* size)
{
    const int folderFd = folderDescriptor(parentFolder(path));
    const std::string name = folderFd == AT_FDCWD ? path : std::string(lastComponent(path));
    // Reading a header to identify an image is no use of it: its access time stays, which also
    // spares the file system a write per image. Only a file's owner may ask for that.
    // A file opened for reading must be a regular one: a FIFO or device would hold the job.
    if ((flags & O_ACCMODE) == O_RDONLY) {
        // A link is tried without following first, so that a link's stamp (its target's) is not
        // kept: a journal keeps the stamp of the link itself. That costs an open only for a link.
        bool throughLink = false;
        const auto openWith = [&](int extraFlags) {
            ReadOpen opened = openRegularForReading(folderFd, name.c_str(), flags | extraFlags | O_NOFOLLOW);
            if (opened.status == ReadOpenStatus::Failed && opened.error == ELOOP && !(flags & O_NOFOLLOW)) {
                throughLink = true;
                opened = openRegularForReading(folderFd, name.c_str(), flags | extraFlags);
            }
            return opened;
        };
        ReadOpen opened = openWith(O_NOATIME);
        if (opened.status == ReadOpenStatus::Failed && opened.error == EPERM) opened = openWith(0);
        if (size) *size = opened.size;
        if (opened.status == ReadOpenStatus::Opened && !throughLink && folderFd != AT_FDCWD) {
            lastOpened_.folder = parentFolder(path);
            lastOpened_.name = name;
            lastOpened_.stamp = opened.stamp;
        } else {
            lastOpened_.stamp.reset();
        }
        return std::move(opened.fd);
    }
    recordChanged(parentFolder(path), lastComponent(path));  // opened to be written
    return UniqueFd(::openat(folderFd, name.c_str(), flags | O_CLOEXEC));
}

std::optional<FileStamp> FolderIndex::openedStamp(const std::string& folder, std::string_view name) const
{
    return lastOpened_.is(folder, name) ? lastOpened_.stamp : std::nullopt;
}

void FolderIndex::recordChanged(const std::string& folder, std::string_view name)
{
    if (lastOpened_.is(folder, name)) lastOpened_.stamp.reset();
}

void FolderIndex::hideNames(const std::filesystem::path& folder, std::set<std::string> names)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return;
    hidden_ = HiddenNames{status.st_dev, status.st_ino, std::move(names)};
}

// The same folder may be reached by other paths (a link, a relative name): its identity decides.
bool FolderIndex::isHiddenFolder(const std::string& folder) const
{
    if (!hidden_) return false;
    struct stat status {};
    return ::stat(folder.empty() ? "." : folder.c_str(), &status) == 0 && status.st_dev == hidden_->device &&
           status.st_ino == hidden_->inode;
}

void FolderIndex::forget(const std::string& folder)
{
    if (lastOpened_.folder == folder) lastOpened_.stamp.reset();
    listings_.erase(folder);
}

void FolderIndex::clearStrayTemporaries(const std::string& folder)
{
    Listing& list = listing(folder);
    if (list.straysCleared || !list.descriptor) return;
    list.straysCleared = true;
    for (auto it = list.byFolded.begin(); it != list.byFolded.end();) {
        const FolderEntry& entry = it->second;
        const bool removed = !entry.isFolder && !entry.isSpecial && entry.name.front() == '.' &&
                             removeIfStrayTemporary(list.descriptor.get(), entry.name);
        it = removed ? list.byFolded.erase(it) : std::next(it);
    }
}

}  // namespace bq
