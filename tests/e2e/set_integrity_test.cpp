// A set of files moves whole or not at all, and only with its own files: a name too long for
// one of its files keeps every old name, names that differ only in case are kept apart when
// they are two games, and time stamps never reach through a link to a file outside the folder.

#include "e2e/cli_fixture.h"
#include "support/archive_builder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace bq {
namespace {

using test::CliTest;
using test::crlfLines;
using test::databaseLine;
using test::modificationTime;
using test::readBytes;
using test::renameSummary;
using test::setModificationTime;
using test::Tree;
using test::treeOf;
using test::writeBytes;
using test::writeTree;
namespace cp932 = test::cp932;

using SetIntegrity = CliTest;

std::int64_t linkModificationTime(const std::filesystem::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return -1;
    return status.st_mtim.tv_sec;
}

TEST_F(SetIntegrity, ANameTooLongForTheSaveKeepsTheImageItsOldNameToo)
{
    // 83 kanji (three bytes each in UTF-8) and two letters: 251 bytes, so the name fits with
    // ".gba" (255 bytes) and not with ".sram" (256).
    std::string title;
    for (int i = 0; i < 83; ++i) title += "\x8c\x8e";  // 月
    title += "AB";
    const Tree before = {{"X.gba", test::gbaImage("LONGNAME", "LNGJ", "01")}, {"X.sram", "save"}};
    writeTree(images(), before);
    const std::string database = writeDatabase({databaseLine("LNGJ", title, "GBA")});

    const test::ProgramResult result = runRename("GBA", database);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(treeOf(images()), before);
    EXPECT_NE(result.out.find(renameSummary({.notMoved = 1})), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("Not renamed, the name is too long"), std::string::npos) << result.err;
    EXPECT_EQ(startFile("log.txt"),
              crlfLines({cp932::kRenameStart + imagesInCp932() + "/X", cp932::kNameTooLong + title}));
}

TEST_F(SetIntegrity, NamesThatDifferOnlyInCaseAreTwoGamesEachWithItsOwnFiles)
{
    const std::string gameA = test::gbaImage("GAME A", "GMAJ", "01");
    const std::string gameB = test::gbaImage("GAME B", "GMBJ", "01");
    writeTree(images(), {{"GAME.gba", gameA}, {"game.gba", gameB}, {"game.sav", "save of B"}});
    const std::string database =
        writeDatabase({databaseLine("GMAJ", "Alpha", "GBA"), databaseLine("GMBJ", "Bravo", "GBA")});

    const test::ProgramResult result = runRename("GBA", database);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find(renameSummary({.renamed = 2})), std::string::npos) << result.out;
    EXPECT_EQ(treeOf(images()), (Tree{{"Alpha.gba", gameA}, {"Bravo.gba", gameB}, {"Bravo.sav", "save of B"}}));
}

TEST_F(SetIntegrity, ASetNamedInMixedCaseOnACaseBlindSystemStillMovesAsOne)
{
    // Mega-CD discs are known by the checksum of the first 512 bytes of their first sector.
    const std::string data = "SEGADISCSYSTEM  " + test::noiseBytes(2 * 2048 - 16, 5);
    const std::string id = test::zlibCrcText(data.substr(0, 512));
    const std::string sheetTail = " BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n";
    writeTree(images(), {{"X.BIN", data}, {"x.cue", "FILE \"X.BIN\"" + sheetTail}});
    const std::string database = writeDatabase({databaseLine(id, "Disc Title", "MEGACD")});

    const test::ProgramResult result = runRename("MEGACD", database);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // One candidate for the two files, renamed once.
    EXPECT_NE(result.out.find(renameSummary({.renamed = 1})), std::string::npos) << result.out;
    EXPECT_EQ(treeOf(images()),
              (Tree{{"Disc Title.BIN", data}, {"Disc Title.cue", "FILE \"Disc Title.BIN\"" + sheetTail}}));
}

TEST_F(SetIntegrity, TimeStampsGoOnALinkInTheSetNeverOnTheFileItPointsTo)
{
    constexpr std::int64_t kBefore = 1234567890;
    constexpr std::int64_t kRelease = 1089212400;  // 2004-07-08 00:00 in JST
    const std::filesystem::path outside = root() / "outside.sav";
    writeBytes(outside, "save kept elsewhere");
    setModificationTime(outside, kBefore);
    writeBytes(images() / "X.gba", test::gbaImage("CLOCK", "CLKJ", "01"));
    std::filesystem::create_symlink(outside, images() / "X.sav");
    const std::string database = writeDatabase({databaseLine("CLKJ", "Clock Tower", "GBA", "20040708")});

    const test::ProgramResult result = runRename("GBA", database, {"--timestamps"}, {"TZ=JST-9"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    ASSERT_TRUE(std::filesystem::is_symlink(images() / "Clock Tower.sav"));
    EXPECT_EQ(std::filesystem::read_symlink(images() / "Clock Tower.sav"), outside);
    EXPECT_EQ(linkModificationTime(images() / "Clock Tower.sav"), kRelease);
    EXPECT_EQ(modificationTime(images() / "Clock Tower.gba"), kRelease);
    EXPECT_EQ(modificationTime(outside), kBefore);
    EXPECT_EQ(readBytes(outside), "save kept elsewhere");
}

}  // namespace
}  // namespace bq
