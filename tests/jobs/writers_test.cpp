#include "jobs/rename_batch_writer.h"
#include "jobs/text_file_writer.h"
#include "support/file_bytes.h"
#include "support/special_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

TEST(TextFileWriterTest, AppendsCp932LinesWithCrLfAfterEarlierJobs)
{
    TempFolder folder;
    const auto file = folder / "log.txt";
    writeBytes(file, "earlier\r\n");
    TextFileWriter log(file);
    ASSERT_TRUE(log.addLine("リネーム開始 : /g/x"));
    ASSERT_TRUE(log.addLine("成功 - ID : AGBJ  ファイルタイトル : ゲーム"));
    EXPECT_EQ(readBytes(file),
              "earlier\r\n"
              "\x83\x8a\x83\x6c\x81\x5b\x83\x80\x8a\x4a\x8e\x6e : /g/x\r\n"
              "\x90\xac\x8c\xf7 - ID : AGBJ  \x83\x74\x83\x40\x83\x43\x83\x8b\x83\x5e\x83\x43\x83\x67\x83\x8b : "
              "\x83\x51\x81\x5b\x83\x80\r\n");
}

TEST(TextFileWriterTest, EachLineIsInTheFileOnceAdded)
{
    TempFolder folder;
    const auto file = folder / "log.txt";
    TextFileWriter log(file);
    ASSERT_TRUE(log.addLine("first"));
    EXPECT_EQ(readBytes(file), "first\r\n");
    ASSERT_TRUE(log.addLine("second"));
    EXPECT_EQ(readBytes(file), "first\r\nsecond\r\n");
}

// A kill can stop a line's one write() between two pages: the next writer drops the part, so
// that its lines start lines of their own and its size tells that the cut line is missing.
TEST(TextFileWriterTest, ALineAKillCutShortIsDroppedBeforeTheNextLine)
{
    const std::string farFromALineEnd = "earlier\r\n" + std::string(70 * 1024, 'x');
    struct Case {
        std::string before;
        std::string kept;
    };
    const Case cases[] = {
        {"earlier\r\n\x90\xac\x8c\xf7 - ID : AG", "earlier\r\n"},
        {"earlier\r\nsecond\r", "earlier\r\n"},
        {"cut short", ""},
        {"earlier\r\nwhole\r\n", "earlier\r\nwhole\r\n"},
        // No line end near the end: no line of a writer's, kept as it is.
        {farFromALineEnd, farFromALineEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.substr(0, 40));
        TempFolder folder;
        const auto file = folder / "log.txt";
        writeBytes(file, c.before);
        TextFileWriter log(file);
        EXPECT_EQ(log.size(), c.kept.size());
        ASSERT_TRUE(log.addLine("next"));
        EXPECT_EQ(readBytes(file), c.kept + "next\r\n");
    }
}

TEST(TextFileWriterTest, ControlCharactersOfANameNeverSplitTheLine)
{
    TempFolder folder;
    TextFileWriter log(folder / "log.txt");
    ASSERT_TRUE(log.addLine("start : /g/a\r\nb\tc\x7F"));
    EXPECT_EQ(readBytes(folder / "log.txt"), "start : /g/a??b?c?\r\n");
}

TEST(TextFileWriterTest, CreateMakesTheFileWithoutLines)
{
    TempFolder folder;
    TextFileWriter log(folder / "log.txt");
    ASSERT_TRUE(log.create());
    EXPECT_EQ(readBytes(folder / "log.txt"), "");
}

TEST(TextFileWriterTest, UnwritableFileRefusesThisAndEveryLaterLine)
{
    TempFolder folder;
    TextFileWriter log(folder / "missing" / "log.txt");
    EXPECT_FALSE(log.addLine("x"));
    EXPECT_TRUE(log.failed());
    std::filesystem::create_directory(folder / "missing");
    // Once a line is lost, a later one would make the file look whole.
    EXPECT_FALSE(log.addLine("y"));
    EXPECT_FALSE(log.create());
    EXPECT_FALSE(std::filesystem::exists(folder / "missing" / "log.txt"));
}

// A FIFO or device in the log's place is never written and never waited on: a FIFO without a
// reader would take lines for nobody until its buffer is full, and then hold the run; a device
// would swallow them.
TEST(TextFileWriterTest, AnythingButARegularFileIsRefusedWithoutAWait)
{
    for (const test::SpecialKind kind : test::specialKinds()) {
        SCOPED_TRACE(test::describe(kind));
        TempFolder folder;
        const auto file = folder / "log.txt";
        ASSERT_TRUE(test::makeSpecialFile(file, kind));
        // Shared with the work, which a hang leaves behind.
        const auto refused = std::make_shared<std::atomic<bool>>(false);
        // Far beyond an open and a write: past it, the writer is held by what it opened.
        ASSERT_TRUE(test::endsWithin(std::chrono::seconds(30), [file, refused] {
            TextFileWriter log(file);
            const std::string line(100 * 1024, 'x');  // more than a pipe's buffer
            *refused = !log.addLine(line) && log.failed() && !log.create();
        }));
        EXPECT_TRUE(*refused);
    }
}

TEST(RenameBatchWriterTest, LineFormat)
{
    struct Case {
        const char* oldName;
        const char* newName;
        BatchLineStatus status;
        const char* line;
    };
    const Case cases[] = {
        {"Game", "Title (JP)", BatchLineStatus::Written, R"("Game.*" "Title (JP).*")"},
        {"100%", "Title 50%", BatchLineStatus::Written, R"("100%%.*" "Title 50%%.*")"},
        {"%PATH%", "x", BatchLineStatus::Written, R"("%%PATH%%.*" "x.*")"},
        {"Game", "Say \"hi\"", BatchLineStatus::DoubleQuote, ""},
        {"Ga\"me", "Title", BatchLineStatus::DoubleQuote, ""},
        {"Same", "Same", BatchLineStatus::SameName, ""},
        {"same", "Same", BatchLineStatus::Written, R"("same.*" "Same.*")"},
        {"ソ", "表", BatchLineStatus::Written, R"("ソ.*" "表.*")"},  // CP932 trail byte 0x5C never splits the name
        // A line break would end the command and run what follows as a command of its own.
        {"Game", "Title\r\n", BatchLineStatus::ControlCharacter, ""},
        {"Game\n&del *.*", "Title", BatchLineStatus::ControlCharacter, ""},
        {"Game", "Ti\ttle", BatchLineStatus::ControlCharacter, ""},
        {"Game", "Ti\x7Ftle", BatchLineStatus::ControlCharacter, ""},
        // "?" would stand for any character; a character CP932 gives to another would name another file.
        {"Game \xF0\x9F\x8E\xAE", "Title", BatchLineStatus::NotInCodePage, ""},
        {"Game", "Title \xF0\x9F\x8E\xAE", BatchLineStatus::NotInCodePage, ""},
        {"Game", "caf\xC3\xA9", BatchLineStatus::NotInCodePage, ""},
    };
    for (const Case& c : cases) {
        const BatchLine line = batchLine(c.oldName, c.newName);
        EXPECT_EQ(line.status, c.status) << c.oldName << " -> " << c.newName;
        EXPECT_EQ(line.text, c.line) << c.oldName << " -> " << c.newName;
    }
}

TEST(RenameBatchWriterTest, WritesCp932LinesAndOneLinePerRenamedSet)
{
    TempFolder folder;
    RenameBatchWriter batch(folder / "RenameBatch.bat");
    EXPECT_EQ(batch.addRename("/g/a", "表"), BatchLineStatus::Written);
    EXPECT_EQ(batch.addRename("/g/b", "表"), BatchLineStatus::Written);
    EXPECT_EQ(batch.addRename("/g/c", "x\r\ny"), BatchLineStatus::ControlCharacter);
    EXPECT_EQ(batch.addRename("/g/d", "d"), BatchLineStatus::SameName);
    EXPECT_EQ(readBytes(folder / "RenameBatch.bat"), "\"a.*\" \"\x95\x5c.*\"\r\n\"b.*\" \"\x95\x5c.*\"\r\n");
}

// A name in CP932 (written on a Japanese Windows) goes into the CP932 file as its own bytes.
TEST(RenameBatchWriterTest, Cp932NamesKeepTheirBytes)
{
    struct Case {
        std::string oldName;
        BatchLineStatus status;
        std::string line;  // the file's bytes
    };
    const std::vector<Case> cases = {
        {"\x83\x51\x81\x5B\x83\x80", BatchLineStatus::Written, "\"\x83\x51\x81\x5B\x83\x80.*\" \"\x95\x5c.*\"\r\n"},
        {"\xED\x40", BatchLineStatus::Written, "\"\xED\x40.*\" \"\x95\x5c.*\"\r\n"},
        {"100%\xB1", BatchLineStatus::Written, "\"100%%\xB1.*\" \"\x95\x5c.*\"\r\n"},
        {"bad\x81", BatchLineStatus::NotInCodePage, ""},
        {"\x83\x51\"", BatchLineStatus::DoubleQuote, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.oldName));
        TempFolder folder;
        RenameBatchWriter batch(folder / "RenameBatch.bat");
        EXPECT_EQ(batch.addRename("/g/" + c.oldName, "表"), c.status);
        EXPECT_TRUE(batch.create());
        EXPECT_EQ(readBytes(folder / "RenameBatch.bat"), c.line);
    }
}

TEST(RenameBatchWriterTest, UnwritableFileSaysSo)
{
    TempFolder folder;
    RenameBatchWriter batch(folder / "missing" / "RenameBatch.bat");
    EXPECT_EQ(batch.addRename("/g/a", "b"), BatchLineStatus::NotWritten);
}

}  // namespace
}  // namespace bq
