#pragma once

#include "platform/unique_fd.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// How the identification layer tells the user something that cannot wait for the log: an
// archiver's own error text, under its caption.
using MessageSink = std::function<void(std::string_view caption, std::string_view text)>;

// What an unpacking may take: only the files the machine can read, and never the whole disk.
struct UnpackRequest {
    // The machine's extensions; "*" stands for any. Empty: every file. A file whose base name is
    // that of a wanted file comes along (the .sav beside the .gba, the .bin a .cue names).
    std::vector<std::string> wantedExtensions;
    // Polled between blocks; when set, the unpacking stops and the archive counts as unread.
    const std::atomic<bool>* abortRequested = nullptr;
    // Shown, with the archive's path, when the temporary folder's disk would run short.
    std::string lowSpaceText;
};

// Unpacks one archive into a temporary folder and owns that folder: a fresh one, made by this
// bridge under the system's temporary folder, and removed with everything in it when the bridge
// goes, and a file naming this process inside it, so that a later run can tell a folder left by a
// killed run from one in use. Every file lands directly in the folder, without the archive's inner folders; a later
// file of the same name replaces an earlier one. Lives for one identifier reader; not shared
// between threads.
class ArchiveBridge {
public:
    virtual ~ArchiveBridge();
    ArchiveBridge(const ArchiveBridge&) = delete;
    ArchiveBridge& operator=(const ArchiveBridge&) = delete;

    bool succeeded() const { return succeeded_; }
    const std::string& archivePath() const { return archivePath_; }
    const std::string& outputFolder() const { return outputFolder_; }

protected:
    ArchiveBridge(std::string archivePath, const MessageSink& showMessage, UnpackRequest request);
    // Unpacks the wanted files; an archive the library cannot read, or an entry larger than
    // its header says, shows the library's text under the caption through the host; a disk
    // running short says so. Whatever failed leaves the folder empty.
    void unpack(std::string_view errorCaption);

private:
    enum class Outcome { Unpacked, Damaged, LowSpace, Aborted };

    bool makeOutputFolder();
    void removeOutputFolder();
    Outcome unpackWanted(std::string& errorText);
    void emptyOutputFolder();

    bool succeeded_ = false;
    std::string archivePath_;
    std::string outputFolder_;
    const MessageSink& showMessage_;
    UnpackRequest request_;
    UniqueFd folderFd_;  // the output folder this bridge made; invalid when it could make none
    dev_t folderDevice_ = 0;
    ino_t folderInode_ = 0;
};

class RarBridge : public ArchiveBridge {
public:
    RarBridge(std::string archivePath, const MessageSink& showMessage, UnpackRequest request = {});
};

// Serves zip, 7z and cab archives.
class SevenZipBridge : public ArchiveBridge {
public:
    SevenZipBridge(std::string archivePath, const MessageSink& showMessage, UnpackRequest request = {});
};

class LhaBridge : public ArchiveBridge {
public:
    LhaBridge(std::string archivePath, const MessageSink& showMessage, UnpackRequest request = {});
};

// No unpacker for GCA archives exists here: the bridge acts as a missing library would,
// silently, and the image beside the archive is used.
class GcaBridge : public ArchiveBridge {
public:
    GcaBridge(std::string archivePath, const MessageSink& showMessage, UnpackRequest request = {});
};

// The extensions of the archives a bridge serves, lower case, without dots, in the order they
// are looked for: zip, rar, 7z, lzh, gca, cab.
const std::vector<std::string>& archiveExtensions();

// The bridge for an archive path: the first of archiveExtensions() found after a full stop
// anywhere in the path (its extension taken in lower case) decides. None when the path holds
// none of them.
std::unique_ptr<ArchiveBridge> createArchiveBridge(const std::string& archivePath, const MessageSink& showMessage,
                                                   UnpackRequest request = {});

// The folder under which each bridge makes its own "Barrowquint-XXXXXX" folder.
std::filesystem::path archiveTemporaryRoot();

// The name of the file in each bridge's folder that holds the id of the process owning it. It
// has no extension, so no machine's pattern ("*.*", "*m1.*") takes it for a file of the image.
inline constexpr std::string_view kOwnerFileName = "pid";

}  // namespace bq
