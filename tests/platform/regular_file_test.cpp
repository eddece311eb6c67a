/*
 * Checks that special files are turned away wherever the platform code opens or lists files. The
 * fixture makes one special file of each kind, and each test runs the calls under test over them.
 * Calls that open a path run under a time limit, because opening something like a pipe can wait
 * forever. Ordinary files, folders and links stand beside them in two of the tests, to show that
 * only the special ones are refused or marked.
 */
#include "platform/crc32.h"
#include "platform/folder_index.h"
#include "platform/folder_listing.h"
#include "platform/line_reader.h"
#include "platform/regular_file.h"
#include "platform/text_file.h"
#include "support/file_bytes.h"
#include "support/special_files.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

namespace bq {
namespace {

using test::SpecialKind;
using test::TempFolder;
using test::writeBytes;

constexpr std::chrono::seconds kBound{30};  // far beyond an open and a stat

// The special files of every kind, each named like an image, in a folder of their own.
class SpecialFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (SpecialKind kind : test::specialKinds()) {
            const std::string name = std::string(test::describe(kind)) + ".gba";
            // A kind that cannot be made fails the set-up, and GoogleTest then skips the test
            // body, so no kind is passed over silently.
            ASSERT_TRUE(test::makeSpecialFile(folder / name, kind)) << name;
            names.push_back(name);
        }
    }

    TempFolder folder;
    // The file names with their ".gba" ending, exactly as a listing gives them.
    std::vector<std::string> names;
};

TEST_F(SpecialFiles, AreNeverOpenedForReadingAndNeverHoldTheOpen)
{
    writeBytes(folder / "real.gba", "bytes");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        // Shared with the closure, which holds its own copy of the pointer, so the result lives as
        // long as either needs it. It starts as Opened, so a closure that stored nothing would
        // fail the check below.
        auto status = std::make_shared<ReadOpenStatus>(ReadOpenStatus::Opened);
        ASSERT_TRUE(test::endsWithin(
            kBound, [path, status] { *status = openRegularForReading(AT_FDCWD, path.c_str()).status; }));
        EXPECT_NE(*status, ReadOpenStatus::Opened);
        EXPECT_FALSE(isRegularFile(path));
    }
    const ReadOpen real = openRegularForReading(AT_FDCWD, (folder / "real.gba").c_str());
    ASSERT_EQ(real.status, ReadOpenStatus::Opened);
    // The open could not block; a regular file reads whole through it all the same.
    char bytes[8] = {};
    // Asks for 8 bytes and gets 5, the whole content.
    EXPECT_EQ(::read(real.fd.get(), bytes, sizeof bytes), 5);
    EXPECT_EQ(std::string(bytes, 5), "bytes");
    const ReadOpen missing = openRegularForReading(AT_FDCWD, (folder / "missing.gba").c_str());
    EXPECT_EQ(missing.status, ReadOpenStatus::Failed);
    // The error of the failed open is handed on, so a missing file can be told from a special one.
    EXPECT_EQ(missing.error, ENOENT);
}

TEST_F(SpecialFiles, GiveNoChecksumNoLinesAndNoBytes)
{
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        auto crc = std::make_shared<std::string>();
        // The three flags start as true, the opposite of what is expected, so each call has to
        // store its own false.
        auto lineRead = std::make_shared<bool>(true);
        auto bytes = std::make_shared<bool>(true);
        auto index = std::make_shared<bool>(true);
        ASSERT_TRUE(test::endsWithin(kBound, [path, crc, lineRead, bytes, index] {
            *crc = fileCrcText(path);
            *lineRead = forEachLine(path, [](std::string_view) {});
            *bytes = readFileBytes(path, 1 << 20).has_value();
            // Made inside the closure, so it shares nothing with the test's own thread.
            FolderIndex folders;
            *index = static_cast<bool>(folders.openFile(path, O_RDONLY));
        }));
        EXPECT_EQ(*crc, kMissingCrc);
        EXPECT_FALSE(*lineRead);
        EXPECT_FALSE(*bytes);
        EXPECT_FALSE(*index);
    }
}

TEST_F(SpecialFiles, TheListingMarksThemAndTheIndexAnswersByName)
{
    writeBytes(folder / "real.gba", "bytes");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_directory_symlink(folder / "sub", folder / "linked sub");
    ::symlink("real.gba", (folder / "linked real.gba").c_str());
    ::symlink("nowhere", (folder / "dangling.gba").c_str());
    const auto entries = listFolder(folder.path());
    ASSERT_TRUE(entries);
    FolderIndex folders;
    for (const FolderEntry& entry : *entries) {
        SCOPED_TRACE(entry.name);
        // The names from the set-up decide what must be marked. The dangling link is not among
        // them, so it must not count as special.
        const bool special = std::find(names.begin(), names.end(), entry.name) != names.end();
        EXPECT_EQ(entry.isSpecial, special);
        // The index is asked by path alone and must agree with the listing.
        EXPECT_EQ(folders.isSpecialFile((folder / entry.name).string()), special);
        // A link to a folder counts as a folder and as a link.
        EXPECT_EQ(entry.isFolder, entry.name == "sub" || entry.name == "linked sub");
        const bool link =
            entry.name.starts_with("linked") || entry.name == "dangling.gba" || entry.name.starts_with("link to");
        // Being a link is separate from being special: an entry named "link to" something is
        // expected to be both.
        EXPECT_EQ(entry.isLink, link);
    }
}

}  // namespace
}  // namespace bq
