#include "platform/line_reader.h"
#include "platform/text_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <set>

namespace bq {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

TEST(TextFileRead, SplitsAtLfAndCrLfAndKeepsLastLineWithoutTerminator)
{
    TempFolder folder;
    writeBytes(folder / "a.txt", "one\r\ntwo\n\nthree\r\n\x83\x5C\x83\x74\x83\x67");
    const auto lines = readCp932Lines(folder / "a.txt");
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"one", "two", "", "three", "ソフト"}));
}

TEST(TextFileRead, TerminatedLastLineGivesNoEmptyExtraLine)
{
    TempFolder folder;
    writeBytes(folder / "a.txt", "a\r\nb\r\n");
    EXPECT_EQ(*readCp932Lines(folder / "a.txt"), (std::vector<std::string>{"a", "b"}));
    writeBytes(folder / "empty.txt", "");
    EXPECT_TRUE(readCp932Lines(folder / "empty.txt")->empty());
}

TEST(TextFileRead, MissingFileIsNone)
{
    TempFolder folder;
    EXPECT_FALSE(readCp932Lines(folder / "missing.txt"));
    EXPECT_FALSE(forEachLine(folder / "missing.txt", [](std::string_view) {}));
    EXPECT_FALSE(readCp932Lines(folder.path()));  // a folder is no text file
}

TEST(TextFileRead, LinesLongerThanTheReadBlockArriveWhole)
{
    TempFolder folder;
    const std::string longLine(3 * 1024 * 1024 + 17, 'x');
    // CR of a CR LF pair falls on different block sizes depending on the line; try several.
    std::string content;
    for (size_t n : {size_t{1}, size_t{262143}, size_t{262144}, longLine.size()}) {
        content += longLine.substr(0, n) + "\r\n";
    }
    content += "tail";
    writeBytes(folder / "long.txt", content);
    std::vector<size_t> sizes;
    ASSERT_TRUE(forEachLine(folder / "long.txt", [&](std::string_view line) {
        EXPECT_EQ(line.find('\r'), std::string_view::npos);
        sizes.push_back(line.size());
    }));
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 262143, 262144, longLine.size(), 4}));
}

TEST(TextFileWrite, AppendAddsCp932LinesWithCrLfAfterEarlierContent)
{
    TempFolder folder;
    const auto file = folder / "log.txt";
    ASSERT_TRUE(appendCp932Lines(file, {"リネーム開始 : x"}));
    ASSERT_TRUE(appendCp932Lines(file, {"a", "b"}));
    EXPECT_EQ(readBytes(file), "\x83\x8a\x83\x6c\x81\x5b\x83\x80\x8a\x4a\x8e\x6e\x20\x3a\x20x\r\na\r\nb\r\n");
}

TEST(TextFileWrite, UnwritableCharacterIsQuestionMarkAndTheLineStays)
{
    TempFolder folder;
    ASSERT_TRUE(appendCp932Lines(folder / "a.txt", {"caf\xC3\xA9", "next"}));
    EXPECT_EQ(readBytes(folder / "a.txt"), "caf?\r\nnext\r\n");
}

TEST(TextFileWrite, AppendToMissingFolderFails)
{
    TempFolder folder;
    EXPECT_FALSE(appendCp932Lines(folder / "no" / "log.txt", {"x"}));
}

TEST(TextFileWrite, ReplaceWritesWholeFileAndLeavesNoTemporary)
{
    TempFolder folder;
    const auto file = folder / "list.txt";
    writeBytes(file, "old content that is longer than the new one\r\n");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(replaceCp932Lines(file, {"所持", "new"}));
    EXPECT_EQ(readBytes(file), "\x8f\x8a\x8e\x9d\r\nnew\r\n");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(TextFileWrite, ReplaceThatCannotWriteKeepsTheOldFile)
{
    TempFolder folder;
    const auto file = folder / "list.txt";
    writeBytes(file, "old\r\n");
    std::filesystem::create_directory(folder / "taken");
    // The target is a non-empty folder: the final rename fails, nothing is half-written.
    writeBytes(folder / "taken" / "inside", "x");
    EXPECT_FALSE(replaceCp932Lines(folder / "taken", {"new"}));
    EXPECT_EQ(readBytes(folder / "taken" / "inside"), "x");
    EXPECT_EQ(readBytes(file), "old\r\n");
    EXPECT_FALSE(replaceCp932Lines(folder / "missing" / "list.txt", {"new"}));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 2);
}

// While it lives, no file of this process may grow past the limit: a write crossing it is cut
// short, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{limit, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = SIG_DFL;
};

TEST(TextFileWrite, AppendCutShortIsTakenBackWhole)
{
    TempFolder folder;
    const auto file = folder / "log.txt";
    writeBytes(file, "abc\r\n");
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(fd);
    {
        FileSizeLimit limit(8);  // room for three bytes of the next line
        EXPECT_FALSE(appendWhole(fd.get(), "defgh\r\n"));
    }
    EXPECT_EQ(readBytes(file), "abc\r\n");
    EXPECT_TRUE(appendWhole(fd.get(), "defgh\r\n"));
    EXPECT_EQ(readBytes(file), "abc\r\ndefgh\r\n");
}

std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

TEST(TextFileWrite, ReplaceRemovesOnlyTheTemporariesAKilledReplaceOfThisFileLeft)
{
    TempFolder folder;
    writeBytes(folder / "list.txt", "old\r\n");
    const std::set<std::string> kept{"list.txt",         ".list.txt.AbC12",   ".list.txt.AbC1234", ".list.txt.AbC-12",
                                     ".list.txt.AbC12.", ".other.txt.AbC123", "list.txt.AbC123",   ".list.txt.",
                                     ".list.txtXAbC123", ".LIST.TXT.AbC123",  ".list.txt.Dir123",  ".list.txt.Lnk123"};
    for (const std::string& name : kept) {
        if (name != "list.txt" && name != ".list.txt.Dir123" && name != ".list.txt.Lnk123")
            writeBytes(folder / name, "x");
    }
    std::filesystem::create_directory(folder / ".list.txt.Dir123");
    std::filesystem::create_symlink(folder / "other.txt", folder / ".list.txt.Lnk123");
    for (const char* stray : {".list.txt.AbC123", ".list.txt.000000", ".list.txt.zzzzzz"})
        writeBytes(folder / stray, "x");

    ASSERT_TRUE(replaceCp932Lines(folder / "list.txt", {"new"}));
    EXPECT_EQ(namesIn(folder.path()), kept);
    EXPECT_EQ(readBytes(folder / "list.txt"), "new\r\n");
}

}  // namespace
}  // namespace bq
