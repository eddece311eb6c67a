#include "jobs/rename_batch_writer.h"
#include "jobs/text_file_writer.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>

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
    log.addLine("リネーム開始 : /g/x");
    log.addLine("成功 - ID : AGBJ  ファイルタイトル : ゲーム");
    ASSERT_TRUE(log.writeFile());
    EXPECT_EQ(readBytes(file),
              "earlier\r\n"
              "\x83\x8a\x83\x6c\x81\x5b\x83\x80\x8a\x4a\x8e\x6e : /g/x\r\n"
              "\x90\xac\x8c\xf7 - ID : AGBJ  \x83\x74\x83\x40\x83\x43\x83\x8b\x83\x5e\x83\x43\x83\x67\x83\x8b : "
              "\x83\x51\x81\x5b\x83\x80\r\n");
}

TEST(TextFileWriterTest, EmptyListStillCreatesTheFile)
{
    TempFolder folder;
    ASSERT_TRUE(TextFileWriter(folder / "log.txt").writeFile());
    EXPECT_EQ(readBytes(folder / "log.txt"), "");
}

TEST(TextFileWriterTest, UnwritableFileLosesTheLinesQuietly)
{
    TempFolder folder;
    TextFileWriter log(folder / "missing" / "log.txt");
    log.addLine("x");
    EXPECT_FALSE(log.writeFile());
}

TEST(RenameBatchWriterTest, LineFormat)
{
    struct Case {
        const char* basePath;
        const char* newName;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"/games/Game", "Title (JP)", R"("Game.*" "Title (JP).*")"},
        {"/games/100%", "Title 50%", R"("100%%.*" "Title 50%%.*")"},
        {"/games/%PATH%", "x", R"("%%PATH%%.*" "x.*")"},
        {"/games/Game", "Say \"hi\"", std::nullopt},
        {"/games/Ga\"me", "Title", std::nullopt},
        {"/games/Same", "Same", std::nullopt},
        {"/games/same", "Same", R"("same.*" "Same.*")"},
        {"/ソフト/ソ", "表", R"("ソ.*" "表.*")"},  // CP932 trail byte 0x5C never splits the name
    };
    for (const Case& c : cases) {
        RenameBatchWriter batch("unused");
        batch.addRename(c.basePath, c.newName);
        if (c.line) {
            EXPECT_EQ(batch.lines(), std::vector<std::string>{*c.line}) << c.basePath;
        } else {
            EXPECT_TRUE(batch.lines().empty()) << c.basePath;
        }
    }
}

TEST(RenameBatchWriterTest, WritesCp932LinesAndOneLinePerCandidate)
{
    TempFolder folder;
    RenameBatchWriter batch(folder / "RenameBatch.bat");
    batch.addRename("/g/a", "表");
    batch.addRename("/g/b", "表");
    ASSERT_TRUE(batch.writeFile());
    EXPECT_EQ(readBytes(folder / "RenameBatch.bat"), "\"a.*\" \"\x95\x5c.*\"\r\n\"b.*\" \"\x95\x5c.*\"\r\n");
}

}  // namespace
}  // namespace bq
