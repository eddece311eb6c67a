// Runs on nested folders, started from different start folders: a run over a whole tree and a
// run on a folder inside it work one after the other, so that no set is ever moved by both at
// once and split between two names.

#include "e2e/cli_fixture.h"
#include "platform/folder_lock_set.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::contains;

using test::CliTest;
using test::crlfLines;
using test::databaseLine;
using test::readBytes;
using test::treeOf;
using test::writeBytes;

namespace fs = std::filesystem;

// Sets in the top folder, many more in the inner one, where the two runs meet, and the last
// one in a folder beside it.
constexpr int kTopSets = 10;
constexpr int kInnerSets = 60;
constexpr int kSets = kTopSets + kInnerSets + 1;
constexpr int kSiblingSet = kSets - 1;

bool inInner(int index)
{
    return index >= kTopSets && index < kSiblingSet;
}

std::string number(int index)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03d", index);
    return text;
}

std::string gameCode(int index)
{
    return "N" + number(index);
}

std::string imageOf(int index)
{
    return test::gbaImage("NEST", gameCode(index), "01");
}

std::string saveOf(int index)
{
    return "save " + number(index);
}

class NestedRuns : public CliTest {
protected:
    fs::path top() const { return root() / "top"; }
    fs::path inner() const { return top() / "inner"; }
    fs::path secondStart() const { return root() / "second start"; }
    fs::path folderOf(int index) const
    {
        return index == kSiblingSet ? top() / "sibling" : inInner(index) ? inner() : top();
    }

    // Each set an image and its save under the same base name. Two databases give each set a
    // title of their own letter.
    void prepare()
    {
        fs::remove_all(top());
        fs::remove_all(secondStart());
        fs::create_directories(inner());
        fs::create_directories(top() / "sibling");
        fs::create_directories(secondStart());
        fs::create_directory_symlink(top(), secondStart() / "top link");
        std::vector<std::string> titlesA;
        std::vector<std::string> titlesB;
        for (int i = 0; i < kSets; ++i) {
            writeBytes(folderOf(i) / ("g" + number(i) + ".gba"), imageOf(i));
            writeBytes(folderOf(i) / ("g" + number(i) + ".sav"), saveOf(i));
            titlesA.push_back(databaseLine(gameCode(i), "A " + number(i), "GBA"));
            titlesB.push_back(databaseLine(gameCode(i), "B " + number(i), "GBA"));
        }
        writeBytes(root() / "titles A.txt", crlfLines(titlesA));
        writeBytes(root() / "titles B.txt", crlfLines(titlesB));
    }

    // The run over the whole tree, from the first start folder, with the titles of A.
    std::unique_ptr<test::RunningProgram> startTreeRun(std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments{"rename",       "-m",           "GBA", "-f",
                                           top().string(), "--subfolders", "-d",  (root() / "titles A.txt").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<test::RunningProgram>(BARROWQUINT_BINARY, start(), arguments, environment());
    }

    // The run on a folder inside, from the second start folder through a link to the top, with
    // the titles of B.
    std::unique_ptr<test::RunningProgram> startInnerRun(const std::string& folder = "top link/inner",
                                                        std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments{
            "rename", "-m", "GBA", "-f", folder, "-d", (root() / "titles B.txt").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<test::RunningProgram>(BARROWQUINT_BINARY, secondStart(), arguments, environment());
    }

    // Every set whole: its image and its save each there once, side by side under one base name
    // in the folder it started in, and nothing else there. Gives the letter of the inner sets'
    // titles, which must be the same for all of them: the later run renamed them all.
    void expectWholeSets()
    {
        std::map<std::string, std::vector<fs::path>> byBytes;
        size_t files = 0;
        for (const auto& [name, contents] : treeOf(top())) {
            if (name.back() == '/') continue;
            byBytes[contents.bytes].push_back(top() / name);
            ++files;
        }
        EXPECT_EQ(files, 2u * kSets);
        std::map<char, int> innerLetters;
        for (int i = 0; i < kSets; ++i) {
            SCOPED_TRACE("set " + number(i));
            const std::vector<fs::path>& images = byBytes[imageOf(i)];
            const std::vector<fs::path>& saves = byBytes[saveOf(i)];
            ASSERT_EQ(images.size(), 1u);
            ASSERT_EQ(saves.size(), 1u);
            EXPECT_EQ(images.front().extension(), ".gba");
            EXPECT_EQ(fs::path(saves.front()).replace_extension(".gba"), images.front());
            EXPECT_EQ(images.front().parent_path(), folderOf(i));
            if (inInner(i)) ++innerLetters[images.front().filename().string().front()];
        }
        EXPECT_EQ(innerLetters.size(), 1u) << "the inner sets were renamed by both runs at once";
    }
};

TEST_F(NestedRuns, ATreeRunAndARunInsideItFromAnotherStartFolderNeverSplitASet)
{
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        prepare();
        // Either run may start first.
        std::unique_ptr<test::RunningProgram> tree;
        std::unique_ptr<test::RunningProgram> inside;
        if (round % 2 == 0) {
            tree = startTreeRun();
            inside = startInnerRun();
        } else {
            inside = startInnerRun();
            tree = startTreeRun();
        }
        const test::ProgramResult treeResult = tree->finish();
        const test::ProgramResult insideResult = inside->finish();

        EXPECT_EQ(treeResult.exitStatus, 0) << treeResult.err;
        EXPECT_EQ(insideResult.exitStatus, 0) << insideResult.err;
        expectWholeSets();
        if (HasFailure()) break;
    }
}

// Another run holds a folder (the test stands in for it); a run with --no-wait on a folder
// that overlaps it stops at once, names the folder it met and the holder, and does nothing.
TEST_F(NestedRuns, WithNoWaitARunOnAnOverlappingFolderStopsAndOneBesideItRuns)
{
    struct Case {
        const char* what;
        fs::path held;       // by the other run
        bool tree;           // else the run on a folder inside
        std::string folder;  // the inside run's folder, relative to its start folder
        fs::path met;        // where it is refused; empty when it runs
    };
    const std::vector<Case> cases = {
        {"a folder inside a tree another run holds", top(), false, "top link/inner", top()},
        {"a tree over a folder another run holds", inner(), true, "", top()},
        // Waiting is more than needed here, as the run alone touches no file of the other's.
        {"a folder above one another run holds, without its subfolders", inner(), false, "top link", top()},
        {"the same folder through a link and ..", inner(), false, "top link/sibling/../inner", inner()},
        {"a folder beside one another run holds", inner(), false, "top link/sibling", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        FolderLockSet other;
        ASSERT_EQ(other.tryLock(c.held), LockResult::Taken);
        const test::Tree before = treeOf(top());

        const test::ProgramResult result =
            (c.tree ? startTreeRun({"--no-wait"}) : startInnerRun(c.folder, {"--no-wait"}))->finish();

        if (c.met.empty()) {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(readBytes(folderOf(kSiblingSet) / ("B " + number(kSiblingSet) + ".sav")), saveOf(kSiblingSet));
            continue;
        }
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_TRUE(contains(result.err, "In use by another run : " + fs::canonical(c.met).string() + " (pid " +
                                             std::to_string(::getpid()) + ")"))
            << result.err;
        EXPECT_TRUE(contains(result.out, "Another run is working on the same folder or database; nothing was done."))
            << result.out;
        EXPECT_EQ(treeOf(top()), before);
    }
}

}  // namespace
}  // namespace bq
