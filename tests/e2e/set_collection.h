#pragma once

// A generated collection whose every file is known under its old and its new name, with the
// bytes it holds under each, and the check of an image folder against it: every file there once
// and nothing else, every set whole under one base name. What the kill tests ask of a folder.

#include "e2e/cli_fixture.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bq::test {

// One file of a set; a sheet holds other bytes under the new name, as it names the new files.
struct SetFile {
    std::string oldName;
    std::string newName;
    std::string oldBytes;
    std::string newBytes;
};

struct CollectionSet {
    std::string oldBase;
    std::string newBase;
    std::string id;  // what the database knows the set by
    std::vector<SetFile> files;
};

// Where a set's files stand: all under the old base name, all under the new, or some of each
// (or one under both, linked and not yet unlinked).
enum class SetSide { Old, New, Split };

struct FolderCheck {
    std::vector<SetSide> sides;         // by set
    std::vector<std::string> problems;  // the first few, so that one bad folder reads short
};

class SetCollection {
public:
    explicit SetCollection(std::vector<CollectionSet> sets) : sets_(std::move(sets)) {}

    // GBA cartridges: an image and its save, "g0000" becoming "Title 0000".
    static SetCollection cartridges(size_t count);
    // Mega-CD discs: a cue sheet and two track files, "Disc 0000" becoming "Title 0000".
    static SetCollection cueDiscs(size_t count);

    const std::vector<CollectionSet>& sets() const { return sets_; }
    // Every file under its old name.
    Tree oldTree() const;
    std::vector<std::string> databaseLines(std::string_view machine) const;

    // A folder as a kill left it, before anything mended it: a file may stand under both names
    // and a sheet may hold the bytes of either side, but every file is there and nothing else.
    FolderCheck checkKilled(const std::filesystem::path& images) const;
    // A folder after a run that mends: besides, no set is split and each file holds the bytes
    // of its side.
    FolderCheck checkSettled(const std::filesystem::path& images) const;

private:
    FolderCheck check(const std::filesystem::path& images, bool settled) const;

    std::vector<CollectionSet> sets_;
};

std::string setNumber(size_t i);

}  // namespace bq::test
