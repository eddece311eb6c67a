#pragma once

// What the disc reader tests share: the files of one image set in a folder of their own with
// the context a job hands to a reader, ISO9660 file systems made by genisoimage from a tree of
// files (folders included), and the control files of the stored formats.

#include "ident/id_reader.h"
#include "ident/identify_set.h"
#include "platform/folder_index.h"
#include "support/file_bytes.h"
#include "support/iso_builder.h"
#include "support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq::test {

// Path below the root ("DATA/SUB/MAIN.EXE") and bytes.
using IsoFiles = std::map<std::string, std::string>;

// An ISO9660 image of the files made by genisoimage in a folder of its own; none when it is not
// installed or fails.
inline std::optional<std::string> isoOf(const IsoFiles& files, const std::vector<std::string>& extraArguments = {})
{
    const TempFolder work;
    const std::filesystem::path root = work / "root";
    std::filesystem::create_directories(root);
    for (const auto& [path, bytes] : files) {
        std::filesystem::create_directories((root / path).parent_path());
        writeBytes(root / path, bytes);
    }
    if (makeIso(root, work / "made.iso", extraArguments).exitStatus != 0) return std::nullopt;
    return readBytes(work / "made.iso");
}

// The files of one set, named base + extension, in a folder of their own (or a subfolder of it),
// with the context a job would hand to the set's reader.
class DiscSet {
public:
    explicit DiscSet(const std::filesystem::path& base = "Game", bool useCrc = false)
    {
        base_ = folder_ / base;
        std::filesystem::create_directories(base_.parent_path());
        context_.useCrc = useCrc;
        context_.folders = &index_;
    }

    // Writes base + extension ("base.cue") and returns its path.
    std::filesystem::path write(std::string_view extension, std::string_view bytes) const
    {
        const std::filesystem::path file = path(extension);
        writeBytes(file, bytes);
        return file;
    }
    std::filesystem::path path(std::string_view extension) const
    {
        return base_.parent_path() / (base_.filename().string() + std::string(extension));
    }
    std::string name(std::string_view extension) const { return path(extension).filename().string(); }

    const ImageContext& context() const { return context_; }
    std::string basePath() const { return base_.string(); }
    // What the reader finds in the set, gathered as a job gathers it.
    template <class Reader>
    Identification identify(Reader&& reader) const
    {
        return identifySet(reader, basePath(), *context_.folders);
    }
    const TempFolder& folder() const { return folder_; }

private:
    TempFolder folder_;
    FolderIndex index_;
    ImageContext context_;
    std::filesystem::path base_;
};

// A one-file cue sheet; lines are the TRACK and INDEX lines that follow its FILE line.
inline std::string cueSheet(std::string_view dataFile, std::string_view lines)
{
    return "FILE \"" + std::string(dataFile) + "\" BINARY\r\n" + std::string(lines);
}

// A CloneCD control file for one session: each track is (control, PLBA), the lead-out at
// leadOut. PreGapMode 1: data tracks are mode 1.
struct CloneCdTrack {
    int control;  // 0x00 audio, 0x04 data
    std::int64_t plba;
};
inline std::string cloneCdControl(const std::vector<CloneCdTrack>& tracks, std::int64_t leadOut)
{
    std::string text = "[CloneCD]\r\nVersion=2\r\n[Disc]\r\nTocEntries=" + std::to_string(tracks.size() + 1) +
                       "\r\nSessions=1\r\nDataTracksScrambled=0\r\nCDTextLength=0\r\n[Session 1]\r\nPreGapMode=1\r\n"
                       "PreGapSubC=0\r\n[Entry 0]\r\nSession=1\r\nPoint=0xa2\r\nADR=0x01\r\nControl=0x04\r\nPLBA=" +
                       std::to_string(leadOut) + "\r\n";
    for (size_t i = 0; i < tracks.size(); ++i) {
        text += "[Entry " + std::to_string(i + 1) + "]\r\nSession=1\r\nPoint=0x0" + std::to_string(i + 1) +
                "\r\nADR=0x01\r\nControl=0x0" + std::to_string(tracks[i].control) +
                "\r\nPLBA=" + std::to_string(tracks[i].plba) + "\r\n";
    }
    return text;
}

}  // namespace bq::test
