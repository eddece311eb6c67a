/*
 * Builds numbered sets of made-up game files and judges whether an image folder still holds
 * exactly those files. Each generator derives from an index both names and both contents of every
 * file, so the same data can fill the folder, feed the title database and later serve as the
 * measure. A check reads the folder once into a tree, lets each set claim its files from it and
 * reports what is left over. The killed and settled checks share that path and differ in one flag,
 * which decides whether half-done states pass.
 */
#include "e2e/set_collection.h"

#include "support/archive_builder.h"
#include "support/crc_oracle.h"
#include "support/cue_track_set.h"
#include "support/iso_builder.h"

namespace bq::test {
namespace {

constexpr size_t kRawSector = 2352;

// Counts in base 26 over the last three letters: 299 gives 0, 11 and 13, hence "QALN". Codes
// repeat from 17576 (26 cubed) on, and two sets would then share one database id.
std::string gameCode(size_t i)
{
    return {'Q', static_cast<char>('A' + i / 676 % 26), static_cast<char>('A' + i / 26 % 26),
            static_cast<char>('A' + i % 26)};
}

CollectionSet cartridge(size_t i)
{
    CollectionSet set{"g" + setNumber(i), "Title " + setNumber(i), gameCode(i), {}};
    const std::string image = gbaImage("GAME", set.id, "01");
    const std::string save = "save of " + set.id;
    // Neither file's bytes depend on its name, so old and new contents are equal and only the
    // names tell which side a cartridge is on.
    set.files.push_back({set.oldBase + ".gba", set.newBase + ".gba", image, image});
    set.files.push_back({set.oldBase + ".sav", set.newBase + ".sav", save, save});
    return set;
}

// The disc is known by the checksum of its first 512 bytes, which its own noise makes unique.
CollectionSet cueDisc(size_t i)
{
    // The 16-byte header and the noise make 4096 bytes, the user data of two sectors.
    const std::string userData = "SEGADISCSYSTEM  " + noiseBytes(2 * 2048 - 16, static_cast<unsigned>(1000 + i));
    const std::string dataTrack = wrapSectors(userData, SectorLayout::RawMode1);
    const CueTrackSet disc({{" (Track 1).bin", "MODE1/2352", dataTrack},
                            {" (Track 2).bin", "AUDIO", noiseBytes(2 * kRawSector, static_cast<unsigned>(10 * i))}},
                           "REM SET " + setNumber(i) + "\r\n");
    CollectionSet set{"Disc " + setNumber(i), "Title " + setNumber(i), zlibCrcText(dataTrack.substr(0, 512)), {}};
    const std::map<std::string, std::string> after = disc.filesUnder(set.newBase);
    for (const auto& [name, bytes] : disc.filesUnder(set.oldBase)) {
        // Swaps the base and keeps the rest: "Disc 0003 (Track 1).bin" becomes "Title 0003 (Track
        // 1).bin". The lookup by at() throws if the new side lacks that name.
        const std::string renamed = set.newBase + name.substr(set.oldBase.size());
        set.files.push_back({name, renamed, bytes, after.at(renamed)});
    }
    return set;
}

// Good for one check only: claiming files empties left_, and the result is moved out at the end.
class FolderChecker {
public:
    FolderChecker(const std::filesystem::path& images, bool settled) : left_(treeOf(images)), settled_(settled) {}

    FolderCheck check(const std::vector<CollectionSet>& sets)
    {
        // Must come before the loop over left_, which takes whatever no set has claimed for a
        // stray.
        for (const CollectionSet& set : sets) result_.sides.push_back(sideOf(set));
        // A copy, a file under a third name, a temporary of a sheet's rewrite that nothing
        // cleared away.
        for (const auto& [name, contents] : left_) {
            if (!settled_ && isSheetTemporary(sets, name)) continue;
            problem("a file no set accounts for: " + name);
        }
        return std::move(result_);
    }

private:
    SetSide sideOf(const CollectionSet& set)
    {
        size_t oldNames = 0;
        size_t newNames = 0;
        for (const SetFile& file : set.files) {
            const auto asOld = left_.find(file.oldName);
            const auto asNew = left_.find(file.newName);
            const bool underOld = asOld != left_.end();
            const bool underNew = asNew != left_.end();
            if (!underOld && !underNew) problem(file.oldName + " is gone");
            // After a kill both names may stand, but only with equal tree entries, as a link not
            // yet unlinked would show; two differing files are a problem even then.
            if (underOld && underNew && (settled_ || asOld->second != asNew->second))
                problem(file.oldName + " is there under both names");
            if (underOld) checkBytes(file.oldName, asOld->second.bytes, file.oldBytes, file.newBytes);
            if (underNew) checkBytes(file.newName, asNew->second.bytes, file.newBytes, file.oldBytes);
            // A file under both names, or under neither, counts for no side. With one of three
            // files under both, the counts are 2 and 0, and the set is Split.
            oldNames += underOld && !underNew;
            newNames += underNew && !underOld;
        }
        // Claims both names whether present or not, as erasing an absent key does nothing. Names
        // must be unique across sets, or a second set would find its file gone.
        for (const SetFile& file : set.files) {
            left_.erase(file.oldName);
            left_.erase(file.newName);
        }
        if (oldNames == set.files.size()) return SetSide::Old;
        if (newNames == set.files.size()) return SetSide::New;
        if (settled_)
            problem(set.oldBase + " is split: " + std::to_string(oldNames) + " files under the old name, " +
                    std::to_string(newNames) + " under the new");
        return SetSide::Split;
    }

    // A sheet a kill caught between its set's moves and its rewrite holds the other side's bytes.
    void checkBytes(const std::string& name, const std::string& bytes, const std::string& own, const std::string& other)
    {
        if (bytes == own || (!settled_ && bytes == other)) return;
        problem(name + " holds other bytes");
    }

    // A kill in a sheet's rewrite leaves the new bytes in ".NAME.XXXXXX" beside it.
    // The temporary of a sheet's replace: ".NAME.barrowquint-PID-XXXXXX.tmp".
    static bool isSheetTemporary(const std::vector<CollectionSet>& sets, const std::string& name)
    {
        const std::string_view marker = ".barrowquint-";
        const size_t at = name.rfind(marker);
        if (name.size() < 2 || name[0] != '.' || at == std::string::npos || !name.ends_with(".tmp")) return false;
        // The name starts after the leading dot and ends before the marker: in ".Title
        // 0003.cue.barrowquint-81-abc.tmp" the marker is at 15, which leaves "Title 0003.cue".
        const std::string sheet = name.substr(1, at - 1);
        for (const CollectionSet& set : sets) {
            for (const SetFile& file : set.files) {
                // Only a file whose bytes change with its name is ever rewritten, so a temporary
                // named after a cartridge file stays a problem.
                const bool rewritten = file.oldBytes != file.newBytes;
                if (rewritten && (sheet == file.oldName || sheet == file.newName)) return true;
            }
        }
        return false;
    }

    void problem(std::string text)
    {
        if (result_.problems.size() < 10) result_.problems.push_back(std::move(text));
    }

    Tree left_;
    bool settled_;
    FolderCheck result_;
};

}  // namespace

std::string setNumber(size_t i)
{
    const std::string digits = std::to_string(i);
    // Pads 7 to "0007" and leaves 12345 as it is; without the size test the unsigned subtraction
    // would wrap around for five digits or more.
    return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

SetCollection SetCollection::cartridges(size_t count)
{
    std::vector<CollectionSet> sets;
    for (size_t i = 0; i < count; ++i) sets.push_back(cartridge(i));
    return SetCollection(std::move(sets));
}

SetCollection SetCollection::cueDiscs(size_t count)
{
    std::vector<CollectionSet> sets;
    for (size_t i = 0; i < count; ++i) sets.push_back(cueDisc(i));
    return SetCollection(std::move(sets));
}

Tree SetCollection::oldTree() const
{
    Tree tree;
    for (const CollectionSet& set : sets_) {
        for (const SetFile& file : set.files) tree[file.oldName] = file.oldBytes;
    }
    return tree;
}

std::vector<std::string> SetCollection::databaseLines(std::string_view machine) const
{
    std::vector<std::string> lines;
    for (const CollectionSet& set : sets_) lines.push_back(databaseLine(set.id, set.newBase, machine));
    return lines;
}

FolderCheck SetCollection::checkKilled(const std::filesystem::path& images) const
{
    return check(images, false);
}

FolderCheck SetCollection::checkSettled(const std::filesystem::path& images) const
{
    return check(images, true);
}

FolderCheck SetCollection::check(const std::filesystem::path& images, bool settled) const
{
    // A fresh checker for each call, so one collection can judge the folder again after every
    // kill.
    return FolderChecker(images, settled).check(sets_);
}

}  // namespace bq::test
