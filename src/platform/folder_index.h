#pragma once

#include <sys/types.h>

#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bq {

// One listing of each folder for a whole job, so that per-file queries never list a folder
// again: queries by base name are logarithmic, and moves made through the job keep the
// listings current. Owned by one job; not shared between threads.
class FolderIndex {
public:
    // The entries of a folder in name order; empty when it cannot be read.
    std::vector<FolderEntry> entries(const std::string& folder);
    // The same, each entry visited where the listing keeps it, without a copy; the visit must not
    // change the listing (no move recorded, no folder forgotten).
    void forEachEntry(const std::string& folder, const std::function<void(const FolderEntry&)>& visit);
    // The files of a set: those (not folders) named baseName + "." + one extension without a
    // further dot, without regard to case, in name order; the base name is taken literally and
    // an empty one has no files. When two such files have names that differ only in case
    // (GAME.gba, game.gba), the folder holds sets of several base names: the set is then the
    // files of exactly this base name, or every match when no file has it exactly.
    std::vector<std::string> filesWithBaseName(const std::string& folder, std::string_view baseName);

    // True when the listing shows the file (folder, "/", name) as a FIFO, socket or device, or
    // a link to one: such a file is never an image.
    bool isSpecialFile(const std::string& path);

    // True when the listing holds an entry of exactly this name (a file or a folder). After a
    // move recorded in place of a real one (a preview), it answers as the folder would be.
    bool holds(const std::string& folder, std::string_view name);
    // The file (not folder) of the folder a sheet's name stands for: that very name, else the
    // first of that name in another case; none when the folder has no such file.
    std::optional<std::string> fileNamed(const std::string& folder, std::string_view name);

    // Keeps a listing current after a move inside one folder.
    void recordMove(const std::string& folder, const std::string& oldName, const std::string& newName);

    // A descriptor of the listed folder, for opening and moving its files by name alone, so that
    // the system does not walk the whole path for each; AT_FDCWD (and whole paths) when the
    // folder could not be opened.
    int folderDescriptor(const std::string& folder);
    // Opens a file of a folder through the folder's descriptor; a file opened for reading keeps
    // its access time where the system allows it, and is opened only when it is a regular file.
    // A file opened for reading gives its size when asked, from the check it passed, and its stamp
    // is kept (see openedStamp).
    UniqueFd openFile(const std::string& path, int flags, std::uint64_t* size = nullptr);
    // The stamp of the file of this folder and name when openFile opened it for reading, if it is
    // the last file opened so: the journal's stamp of the file the job just read, without asking
    // the system again. None when it was opened through a link (a journal keeps the link's own
    // stamp, not its target's), or moved, changed by the job or listed anew since.
    std::optional<FileStamp> openedStamp(const std::string& folder, std::string_view name) const;
    // The job wrote the file or set its times: what it was when opened says nothing of it now.
    void recordChanged(const std::string& folder, std::string_view name);
    // Drops a listing, so that the next query lists the folder anew (a folder the job refilled).
    void forget(const std::string& folder);

    // Removes the temporaries that killed replaces left in the folder (see removeIfStrayTemporary),
    // once for the job, from its listing: a stray's writer was gone before the job could hold the
    // folder, so the listing holds every stray there is, and the job's writes then need not list
    // the folder each. A job that settles sets a killed run left clears their sheets' own.
    void clearStrayTemporaries(const std::string& folder);

    // The names the program keeps for its own files in one folder (its start folder): they are
    // never listed there, so they are never candidates nor members of a set. Set before the
    // first query.
    void hideNames(const std::filesystem::path& folder, std::set<std::string> names);

private:
    using ByFolded = std::multimap<std::string, FolderEntry, std::less<>>;  // fold key -> entry
    struct Listing {
        ByFolded byFolded;
        UniqueFd descriptor;
        bool straysCleared = false;
    };

    Listing& listing(const std::string& folder);
    // The fold key of a name, in memory kept from lookup to lookup: valid until the next call.
    const std::string& keyOf(std::string_view name);
    // The entries that bear the name, in any case.
    std::pair<ByFolded::iterator, ByFolded::iterator> sameFolded(Listing& listing, std::string_view name);
    // The entry of exactly that name; none when the listing has none.
    FolderEntry* exactly(Listing& listing, std::string_view name);

    bool isHiddenFolder(const std::string& folder) const;

    std::unordered_map<std::string, Listing> listings_;
    struct HiddenNames {
        dev_t device = 0;
        ino_t inode = 0;
        std::set<std::string> names;
    };
    std::optional<HiddenNames> hidden_;
    struct OpenedFile {
        std::string folder;
        std::string name;
        std::optional<FileStamp> stamp;
        bool is(const std::string& inFolder, std::string_view named) const
        {
            return stamp && name == named && folder == inFolder;
        }
    };
    OpenedFile lastOpened_;
    std::string key_;
};

}  // namespace bq
