#include "platform/folder_lock.h"
#include "support/file_bytes.h"
#include "support/special_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::TempFolder;
using test::writeBytes;

// Each kind of lock a run takes: a folder through a read-only descriptor, a lock file made on
// demand, and a file that is there already.
struct LockKind {
    const char* what;
    std::function<FolderLock(const TempFolder&)> make;
};

const LockKind kKinds[] = {
    {"folder", [](const TempFolder& root) { return FolderLock::onFolder(root / "images"); }},
    {"lock file", [](const TempFolder& root) { return FolderLock::onFile(root / ".lock", true); }},
    {"database file", [](const TempFolder& root) { return FolderLock::onFile(root / "titles.txt", false); }},
};

void prepare(const TempFolder& root)
{
    std::filesystem::create_directory(root / "images");
    writeBytes(root / "titles.txt", "A,Title,,,,,,GBA,,\r\n");
}

TEST(FolderLock, ASecondLockOnTheSameTargetIsBusyUntilTheFirstIsGone)
{
    for (const LockKind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        TempFolder root;
        prepare(root);
        FolderLock second = kind.make(root);
        {
            FolderLock first = kind.make(root);
            ASSERT_EQ(first.tryLock(), LockResult::Taken);
            EXPECT_TRUE(first.held());
            EXPECT_EQ(second.tryLock(), LockResult::Busy);
            EXPECT_FALSE(second.held());
            // The waiting side can name who holds it.
            EXPECT_EQ(second.holder(), ::getpid());
        }
        EXPECT_EQ(second.tryLock(), LockResult::Taken);
        EXPECT_EQ(second.tryLock(), LockResult::Taken);  // taking a held lock again is no conflict
    }
}

TEST(FolderLock, AMovedFromLockIsStillHeldAndGoesWithItsNewOwner)
{
    TempFolder root;
    prepare(root);
    FolderLock other = FolderLock::onFolder(root / "images");
    FolderLock moved = FolderLock::onFolder(root / "images");
    {
        FolderLock first = FolderLock::onFolder(root / "images");
        ASSERT_EQ(first.tryLock(), LockResult::Taken);
        moved = std::move(first);
    }
    EXPECT_TRUE(moved.held());
    EXPECT_EQ(other.tryLock(), LockResult::Busy);
    moved = FolderLock::onFolder(root / "titles.txt");  // not a folder: the old lock is released
    EXPECT_EQ(other.tryLock(), LockResult::Taken);
}

TEST(FolderLock, ALockOnAFolderWritesNothingIntoIt)
{
    TempFolder root;
    prepare(root);
    FolderLock lock = FolderLock::onFolder(root / "images");
    ASSERT_EQ(lock.tryLock(), LockResult::Taken);
    EXPECT_TRUE(std::filesystem::is_empty(root / "images"));
}

TEST(FolderLock, WhatCannotBeLockedSaysWhyInsteadOfCountingAsBusy)
{
    TempFolder root;
    prepare(root);
    struct Case {
        const char* what;
        FolderLock lock;
        LockResult expected;
        int error;  // errno when Failed
    };
    Case cases[] = {
        {"missing folder", FolderLock::onFolder(root / "absent"), LockResult::Missing, 0},
        {"a file taken for a folder", FolderLock::onFolder(root / "titles.txt"), LockResult::Failed, ENOTDIR},
        {"missing file not to be made", FolderLock::onFile(root / "absent.txt", false), LockResult::Missing, 0},
        {"lock file in a missing folder", FolderLock::onFile(root / "absent" / ".lock", true), LockResult::Failed,
         ENOENT},
        {"lock file under a file", FolderLock::onFile(root / "titles.txt" / ".lock", true), LockResult::Failed,
         ENOTDIR},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.lock.tryLock(), c.expected);
        EXPECT_FALSE(c.lock.held());
        if (c.expected == LockResult::Failed) {
            EXPECT_EQ(c.lock.error(), c.error);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(root / "absent.txt"));
}

// A lock file or database that is no regular file guards nothing another run would lock: it is
// refused, found out without the open waiting on a FIFO and without a file made where a
// dangling link points.
TEST(FolderLock, AFileThatIsNoRegularFileIsRefusedWithoutBlocking)
{
    struct Case {
        std::string what;
        std::function<bool(const std::filesystem::path&)> make;
    };
    std::vector<Case> cases = {
        {"folder", [](const std::filesystem::path& at) { return std::filesystem::create_directory(at); }},
        {"link to a folder", [](const std::filesystem::path& at) { return ::symlink("/", at.c_str()) == 0; }},
        {"dangling link",
         [](const std::filesystem::path& at) {
             return ::symlink((at.parent_path() / "target").c_str(), at.c_str()) == 0;
         }},
        {"loop of links", [](const std::filesystem::path& at) { return ::symlink(at.c_str(), at.c_str()) == 0; }},
    };
    for (const test::SpecialKind kind : test::specialKinds()) {
        cases.push_back({test::describe(kind),
                         [kind](const std::filesystem::path& at) { return test::makeSpecialFile(at, kind); }});
    }
    for (const Case& c : cases) {
        for (const bool create : {true, false}) {
            SCOPED_TRACE(c.what + (create ? ", made when missing" : ", never made"));
            TempFolder root;
            ASSERT_TRUE(c.make(root / ".lock"));
            auto lock = std::make_shared<FolderLock>(FolderLock::onFile(root / ".lock", create));
            auto result = std::make_shared<LockResult>(LockResult::Taken);
            ASSERT_TRUE(test::endsWithin(std::chrono::seconds(20), [lock, result] { *result = lock->tryLock(); }));
            EXPECT_EQ(*result, LockResult::NotRegular);
            EXPECT_FALSE(lock->held());
            EXPECT_FALSE(std::filesystem::exists(root / "target"));
        }
    }
}

TEST(FolderLock, ALinkToARegularFileLocksTheFileItPointsTo)
{
    TempFolder root;
    prepare(root);
    std::filesystem::create_symlink(root / "titles.txt", root / "link.txt");
    FolderLock throughLink = FolderLock::onFile(root / "link.txt", true);
    ASSERT_EQ(throughLink.tryLock(), LockResult::Taken);
    FolderLock direct = FolderLock::onFile(root / "titles.txt", false);
    EXPECT_EQ(direct.tryLock(), LockResult::Busy);
}

TEST(FolderLock, SharedLocksGoTogetherAndKeepAnExclusiveOneOut)
{
    TempFolder root;
    prepare(root);
    FolderLock first = FolderLock::onFolder(root / "images", LockMode::Shared);
    FolderLock second = FolderLock::onFolder(root / "images", LockMode::Shared);
    FolderLock exclusive = FolderLock::onFolder(root / "images");
    ASSERT_EQ(first.tryLock(), LockResult::Taken);
    EXPECT_EQ(second.tryLock(), LockResult::Taken);
    EXPECT_EQ(exclusive.tryLock(), LockResult::Busy);
    // A conversion is refused while another shares the folder, and lets go of the shared lock.
    first.setMode(LockMode::Exclusive);
    EXPECT_EQ(first.tryLock(), LockResult::Busy);
    EXPECT_FALSE(first.held());
    second = FolderLock::onFolder(root / "images");
    EXPECT_EQ(first.tryLock(), LockResult::Taken);
    EXPECT_EQ(exclusive.tryLock(), LockResult::Busy);
}

// A database is rewritten through a new file renamed over the old one. A run that waited on
// the old file must lock the new one, or a third run locking the new file would work beside it.
TEST(FolderLock, AFileReplacedUnderItsNameIsLockedAsTheFileTheNameHoldsNow)
{
    TempFolder root;
    prepare(root);
    FolderLock waiting = FolderLock::onFile(root / "titles.txt", false);
    {
        FolderLock writer = FolderLock::onFile(root / "titles.txt", false);
        ASSERT_EQ(writer.tryLock(), LockResult::Taken);
        ASSERT_EQ(waiting.tryLock(), LockResult::Busy);
        writeBytes(root / "new.txt", "B,Title,,,,,,GBA,,\r\n");
        std::filesystem::rename(root / "new.txt", root / "titles.txt");
    }
    ASSERT_EQ(waiting.tryLock(), LockResult::Taken);
    FolderLock third = FolderLock::onFile(root / "titles.txt", false);
    EXPECT_EQ(third.tryLock(), LockResult::Busy);
}

}  // namespace
}  // namespace bq
