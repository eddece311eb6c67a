// A rename of a few hundred multi-track disc sets killed at any moment, then run again as usual:
// every file is there once, and every set whole, its files under one base name and its sheet
// naming files that exist. The same holds when files move by link and unlink.

#include "e2e/killed_runs.h"
#include "support/archive_builder.h"
#include "support/cue_track_set.h"
#include "support/disc_layout.h"
#include "support/iso_builder.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bq::test {
namespace {

// Enough sets that the kills land in every phase of a run: in a set's moves, between its moves
// and its sheet's rewrite, between sets.
constexpr size_t kSets = 300;
constexpr int kKills = 8;
constexpr size_t kRawSector = 2352;

std::string number(size_t i)
{
    std::string digits = std::to_string(i);
    return std::string(4 - digits.size(), '0') + digits;
}
std::string oldBase(size_t i)
{
    return "Disc " + number(i);
}
std::string newBase(size_t i)
{
    return "Title " + number(i);
}

// One file of a set under its old and its new name, with the bytes it holds under each (a
// sheet names the files of its own side).
struct SetFile {
    std::string oldName;
    std::string newName;
    std::string oldBytes;
    std::string newBytes;
};

// A Mega-CD disc set of one of four kinds: a cue sheet with two or three track files, CloneCD
// without or with a cue sheet. The disc is known by the checksum of its first 512 bytes.
struct DiscSet {
    std::string id;
    std::vector<SetFile> files;
};

DiscSet discSet(size_t i)
{
    const std::string userData = "SEGADISCSYSTEM  " + noiseBytes(2 * 2048 - 16, static_cast<unsigned>(1000 + i));
    const std::string dataTrack = wrapSectors(userData, SectorLayout::RawMode1);
    const auto audio = [i](unsigned track) {
        return noiseBytes(2 * kRawSector, static_cast<unsigned>(10 * i + track));
    };
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
    if (i % 4 < 2) {
        std::vector<CueTrack> tracks{{" (Track 1).bin", "MODE1/2352", dataTrack},
                                     {" (Track 2).bin", "AUDIO", audio(2)}};
        if (i % 4 == 1) tracks.push_back({" (Track 3).bin", "AUDIO", audio(3)});
        const CueTrackSet set(tracks, "REM SET " + number(i) + "\r\n");
        before = set.filesUnder(oldBase(i));
        after = set.filesUnder(newBase(i));
    } else {
        const DiscLayout layout = i % 4 == 2 ? DiscLayout::CloneCd : DiscLayout::CloneCdCue;
        before = discSetFiles(oldBase(i), layout, {.data = userData});
        after = discSetFiles(newBase(i), layout, {.data = userData});
    }
    DiscSet set{zlibCrcText(dataTrack.substr(0, 512)), {}};
    for (const auto& [name, bytes] : before) {
        const std::string renamed = newBase(i) + name.substr(oldBase(i).size());
        set.files.push_back({name, renamed, bytes, after.at(renamed)});
    }
    return set;
}

// What a killed run and the run after it left, checked set by set; problems are collected, so
// that one kill reports what it broke in a few lines rather than hundreds.
class AfterKill {
public:
    explicit AfterKill(const std::vector<DiscSet>& sets) : sets_(sets) {}

    std::vector<std::string> check(const std::filesystem::path& images)
    {
        Tree left = treeOf(images);
        for (size_t i = 0; i < sets_.size(); ++i) checkSet(i, left);
        // What no set accounts for: a copy, a rewrite's temporary, a file under a third name.
        for (const auto& [name, contents] : left) problem("a file no set accounts for: " + name);
        return problems_;
    }

private:
    void checkSet(size_t i, Tree& left)
    {
        size_t oldNames = 0;
        size_t newNames = 0;
        for (const SetFile& file : sets_[i].files) {
            const auto asOld = left.find(file.oldName);
            const auto asNew = left.find(file.newName);
            if (asOld != left.end() && asNew != left.end()) problem(file.oldName + " is there under both names");
            if (asOld == left.end() && asNew == left.end()) problem(file.oldName + " is gone");
            if (asOld != left.end()) {
                ++oldNames;
                if (asOld->second.bytes != file.oldBytes) problem(file.oldName + " holds other bytes");
                checkSheet(file.oldName, asOld->second.bytes, left);
            }
            if (asNew != left.end()) {
                ++newNames;
                if (asNew->second.bytes != file.newBytes) problem(file.newName + " holds other bytes");
                checkSheet(file.newName, asNew->second.bytes, left);
            }
        }
        if (oldNames > 0 && newNames > 0)
            problem("set " + number(i) + " is split: " + std::to_string(oldNames) + " files under the old name, " +
                    std::to_string(newNames) + " under the new");
        // The run after the kill had nothing in its way.
        else if (oldNames > 0) problem("set " + number(i) + " still bears its old name after a whole run");
        for (const SetFile& file : sets_[i].files) {
            left.erase(file.oldName);
            left.erase(file.newName);
        }
    }

    void checkSheet(const std::string& name, const std::string& bytes, const Tree& files)
    {
        if (!name.ends_with(".cue")) return;
        for (const std::string& named : cueFileNames(bytes)) {
            if (!files.contains(named)) problem(name + " names " + named + ", which is not there");
        }
    }

    void problem(std::string text)
    {
        if (problems_.size() < 10) problems_.push_back(std::move(text));
    }

    const std::vector<DiscSet>& sets_;
    std::vector<std::string> problems_;
};

class MultiTrackKill : public KilledRunTest {
protected:
    void prepare() override
    {
        resetFolders();
        if (sets_.empty()) {
            for (size_t i = 0; i < kSets; ++i) {
                sets_.push_back(discSet(i));
                database_.push_back(databaseLine(sets_.back().id, newBase(i), "MEGACD"));
            }
        }
        Tree collection;
        for (const DiscSet& set : sets_) {
            for (const SetFile& file : set.files) collection[file.oldName] = file.oldBytes;
        }
        writeTree(images(), collection);
        writeDatabase(database_);
    }

    std::unique_ptr<RunningProgram> startRun() override { return startRename("MEGACD"); }

    std::vector<DiscSet> sets_;
    std::vector<std::string> database_;
};

TEST_P(MultiTrackKill, ARunAfterAKillLeavesEveryFileOnceAndEverySetWhole)
{
    prepare();
    const auto began = std::chrono::steady_clock::now();
    const ProgramResult whole = startRun()->finish();
    const auto duration = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(whole.exitStatus, 0) << whole.err;
    EXPECT_NE(whole.out.find(renameSummary({.renamed = kSets})), std::string::npos) << whole.out;
    for (const std::string& problem : AfterKill(sets_).check(images()))
        ADD_FAILURE() << "a run left alone: " << problem;

    killAtRandom(kKills, duration, [&] {
        const ProgramResult next = startRun()->finish();
        EXPECT_EQ(next.exitStatus, 0) << next.err;
        for (const std::string& problem : AfterKill(sets_).check(images())) ADD_FAILURE() << problem;
    });
}

INSTANTIATE_TEST_SUITE_P(MoveKinds, MultiTrackKill, ::testing::Values(false, true), moveKindName);

}  // namespace
}  // namespace bq::test
