/*
 * Builds, one after another, the things that can stand at a file's name and compares the answer of
 * checkWritable for each with a table, once for appending and once for replacing. A second test
 * runs the real replace and append calls on the special files, so that check and writes can't
 * drift apart. The last one looks at a folder that refuses new names. The cases work in temporary
 * folders of their own, so what one leaves behind can't change the next.
 */
#include "platform/text_file.h"
#include "platform/write_check.h"
#include "support/file_bytes.h"
#include "support/read_only_folder.h"
#include "support/special_files.h"
#include "support/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::TempFolder;
using test::writeBytes;

namespace fs = std::filesystem;

// What stands at the name decides; the answer is given for both ways of writing.
struct Row {
    std::string what;
    std::function<bool(const fs::path& file)> make;  // puts it at the file's name (or around it)
    WriteCheck appended;
    WriteCheck replaced;
};

std::vector<Row> rows()
{
    const auto nothing = [](const fs::path&) { return true; };
    // The two answers differ in a single row, the dangling link: appending would go through the
    // link, while a replace puts a new file at the name itself.
    std::vector<Row> rows = {
        {"nothing yet", nothing, WriteCheck::Writable, WriteCheck::Writable},
        {"a regular file", [](const fs::path& at) { return writeBytes(at, "x"), true; }, WriteCheck::Writable,
         WriteCheck::Writable},
        {"a link to a regular file",
         [](const fs::path& at) {
             // A relative link target is looked up from the link's own folder, so the file must
             // lie beside the link.
             writeBytes(at.parent_path() / "target", "x");
             return ::symlink("target", at.c_str()) == 0;
         },
         WriteCheck::Writable, WriteCheck::Writable},
        {"a dangling link", [](const fs::path& at) { return ::symlink("gone", at.c_str()) == 0; },
         WriteCheck::NotRegular, WriteCheck::Writable},
        {"a folder", [](const fs::path& at) { return fs::create_directory(at); }, WriteCheck::NotRegular,
         WriteCheck::NotRegular},
        {"a link to /dev/null", [](const fs::path& at) { return ::symlink("/dev/null", at.c_str()) == 0; },
         WriteCheck::NotRegular, WriteCheck::NotRegular},
        {"no folder", [](const fs::path& at) { return fs::remove(at.parent_path()); }, WriteCheck::FolderMissing,
         WriteCheck::FolderMissing},
        {"a file in the folder's place",
         [](const fs::path& at) { return fs::remove(at.parent_path()) && (writeBytes(at.parent_path(), "x"), true); },
         WriteCheck::FolderMissing, WriteCheck::FolderMissing},
    };
    for (const test::SpecialKind kind : test::specialKinds()) {
        // The kind is captured by value because the row is used after this loop has ended.
        rows.push_back({test::describe(kind), [kind](const fs::path& at) { return test::makeSpecialFile(at, kind); },
                        WriteCheck::NotRegular, WriteCheck::NotRegular});
    }
    return rows;
}

TEST(CheckWritable, WhatStandsAtTheNameDecides)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        TempFolder root;
        const fs::path file = root / "folder" / "log.txt";
        // Nothing else may be put in this folder before make runs: two rows take it away again
        // with fs::remove, which fails on a folder that isn't empty.
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(row.make(file));
        EXPECT_EQ(checkWritable(file, WriteWay::Appended), row.appended);
        EXPECT_EQ(checkWritable(file, WriteWay::Replaced), row.replaced);
    }
}

// The answer must agree with the writes themselves: what the check refuses for a replace, the
// replace refuses too and leaves standing.
TEST(CheckWritable, AReplaceLeavesWhatTheCheckRefuses)
{
    for (const test::SpecialKind kind : test::specialKinds()) {
        SCOPED_TRACE(test::describe(kind));
        TempFolder root;
        const fs::path file = root / "list.txt";
        ASSERT_TRUE(test::makeSpecialFile(file, kind));
        // lstat looks at the entry itself and doesn't follow a link. A replace that went through
        // would leave another inode or a regular file's mode here.
        struct stat before {};
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);

        EXPECT_FALSE(replaceCp932Lines(file, {"line"}));
        EXPECT_FALSE(appendCp932Lines(file, {"line"}));

        struct stat after {};
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

TEST(CheckWritable, AFolderThatRefusesNewNames)
{
    TempFolder root;
    const fs::path folder = root / "kept";
    fs::create_directories(folder);
    writeBytes(folder / "log.txt", "x");
    // The file has to be written before this line, as the folder takes no new names afterwards.
    // Declared after root, the guard is also destroyed before it.
    test::ReadOnlyFolder readOnly(folder);
    if (!readOnly.active()) GTEST_SKIP() << "this file system cannot refuse writes to a folder";
    EXPECT_EQ(checkWritable(folder / "log.txt", WriteWay::Appended), WriteCheck::FolderNotWritable);
    EXPECT_EQ(checkWritable(folder / "new.csv", WriteWay::Replaced), WriteCheck::FolderNotWritable);
}

}  // namespace
}  // namespace bq
