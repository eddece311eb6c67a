#include "platform/folder_lock.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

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

TEST(FolderLock, WhatCannotBeOpenedFailsInsteadOfCountingAsBusy)
{
    TempFolder root;
    prepare(root);
    struct Case {
        const char* what;
        FolderLock lock;
    };
    Case cases[] = {
        {"missing folder", FolderLock::onFolder(root / "absent")},
        {"a file taken for a folder", FolderLock::onFolder(root / "titles.txt")},
        {"missing file not to be made", FolderLock::onFile(root / "absent.txt", false)},
        {"lock file in a missing folder", FolderLock::onFile(root / "absent" / ".lock", true)},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.lock.tryLock(), LockResult::Failed) << c.what;
        EXPECT_FALSE(c.lock.held()) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "absent.txt"));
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
