#pragma once

#include "platform/unique_fd.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace bq {

// How the identification layer tells the user something that cannot wait for the log: an
// archiver's own error text, under its caption.
using MessageSink = std::function<void(std::string_view caption, std::string_view text)>;

// Unpacks one archive into a temporary folder and owns that folder: a fresh one, made by this
// bridge under the system's temporary folder, and removed with everything in it when the bridge
// goes. Every file lands directly in the folder, without the archive's inner folders; a later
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
    ArchiveBridge(std::string archivePath, const MessageSink& showMessage);
    // Unpacks the archive; an archive the library cannot read shows the library's text under
    // the caption through the host.
    void unpack(std::string_view errorCaption);

private:
    bool makeOutputFolder();
    void removeOutputFolder();

    bool succeeded_ = false;
    std::string archivePath_;
    std::string outputFolder_;
    const MessageSink& showMessage_;
    UniqueFd folderFd_;  // the output folder this bridge made; invalid when it could make none
    dev_t folderDevice_ = 0;
    ino_t folderInode_ = 0;
};

class RarBridge : public ArchiveBridge {
public:
    RarBridge(std::string archivePath, const MessageSink& showMessage);
};

// Serves zip, 7z and cab archives.
class SevenZipBridge : public ArchiveBridge {
public:
    SevenZipBridge(std::string archivePath, const MessageSink& showMessage);
};

class LhaBridge : public ArchiveBridge {
public:
    LhaBridge(std::string archivePath, const MessageSink& showMessage);
};

// No unpacker for GCA archives exists here: the bridge acts as a missing library would,
// silently, and the image beside the archive is used.
class GcaBridge : public ArchiveBridge {
public:
    GcaBridge(std::string archivePath, const MessageSink& showMessage);
};

// The bridge for an archive path: the first of ".zip", ".rar", ".7z", ".lzh", ".gca", ".cab"
// found anywhere in the path (its extension taken in lower case) decides. None when the path
// holds none of them.
std::unique_ptr<ArchiveBridge> createArchiveBridge(const std::string& archivePath, const MessageSink& showMessage);

// The folder under which each bridge makes its own "Barrowquint-XXXXXX" folder.
std::filesystem::path archiveTemporaryRoot();

}  // namespace bq
