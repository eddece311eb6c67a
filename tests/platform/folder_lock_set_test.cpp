// Two runs' folder locks, as two lock sets of one process: each set stands for one run, and
// locks of separate descriptors exclude each other as two processes' do.

#include "platform/folder_lock_set.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

class FolderLockSetTest : public ::testing::Test {
protected:
    FolderLockSetTest()
    {
        for (const char* folder : {"top/inner/deep", "top/sibling", "top2", "other"}) {
            fs::create_directories(root_ / folder);
        }
        fs::create_directory_symlink(root_ / "top", root_ / "link to top");
        fs::create_directory_symlink(root_ / "other", root_ / "top/link to other");
    }

    // A name under the test's folder, as written: links, "." and ".." are left to the locks.
    fs::path at(const std::string& name) const { return root_.path().string() + "/" + name; }
    // The real path of a folder, as the locks name it.
    fs::path real(const std::string& name) const { return fs::canonical(at(name)); }

    TempFolder root_;
};

TEST_F(FolderLockSetTest, RunsOnOverlappingFoldersExcludeEachOtherAndSideBySideOnesDoNot)
{
    struct Case {
        const char* what;
        const char* first;    // the folder the first run holds
        const char* second;   // the folder the second run asks for
        const char* stopsAt;  // where the second is refused, or null when it gets its locks
    };
    const Case cases[] = {
        {"the same folder", "top", "top", "top"},
        {"a folder under a tree run's top", "top", "top/inner", "top"},
        {"a tree run over a folder another run holds", "top/inner", "top", "top"},
        {"two levels down", "top", "top/inner/deep", "top"},
        {"a tree run two levels above", "top/inner/deep", "top", "top"},
        {"a tree run over the middle", "top/inner/deep", "top/inner", "top/inner"},
        {"the same folder through a link", "top", "link to top", "top"},
        {"a folder under the tree through a link", "top", "link to top/inner", "top"},
        {"the same folder through ..", "top/inner", "top/sibling/../inner", "top/inner"},
        {"the same folder through . and a trailing separator", "top", "./top/", "top"},
        {"side by side", "top/inner", "top/sibling", nullptr},
        {"side by side at the top", "top", "other", nullptr},
        {"a name that begins like the other", "top", "top2", nullptr},
        {"a link under the tree to a folder beside it", "top", "top/link to other", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = std::make_unique<FolderLockSet>();
        ASSERT_EQ(first->tryLock(at(c.first)), LockResult::Taken);
        FolderLockSet second;
        const LockResult result = second.tryLock(at(c.second));
        if (!c.stopsAt) {
            EXPECT_EQ(result, LockResult::Taken);
            EXPECT_EQ(second.blocker(), nullptr);
            continue;
        }
        EXPECT_EQ(result, LockResult::Busy);
        ASSERT_NE(second.blocker(), nullptr);
        EXPECT_EQ(second.blocker()->path(), real(c.stopsAt));
        EXPECT_EQ(second.tryLock(at(c.second)), LockResult::Busy);  // a second try waits on as well
        first.reset();
        EXPECT_EQ(second.tryLock(at(c.second)), LockResult::Taken);
        // And now the first waits for the second.
        FolderLockSet again;
        EXPECT_EQ(again.tryLock(at(c.first)), LockResult::Busy);
    }
}

// A run holds its own image folder and then the folder of a journal it recovers, above or under
// its own: it must not wait on itself, and holds both against others.
TEST_F(FolderLockSetTest, OneRunTakesAFolderAboveAndOneUnderItsOwnWithoutWaitingOnItself)
{
    FolderLockSet run;
    ASSERT_EQ(run.tryLock(at("top/inner")), LockResult::Taken);
    EXPECT_EQ(run.tryLock(at("top")), LockResult::Taken);
    EXPECT_EQ(run.tryLock(at("top/inner/deep")), LockResult::Taken);
    EXPECT_EQ(run.tryLock(at("link to top/inner")), LockResult::Taken);

    FolderLockSet other;
    EXPECT_EQ(other.tryLock(at("top/sibling")), LockResult::Busy);  // under the top it now holds
    EXPECT_EQ(other.tryLock(at("top")), LockResult::Busy);
    EXPECT_EQ(other.tryLock(at("other")), LockResult::Taken);
}

// Two runs each hold a folder under one top and both then want the top itself: the one that
// asks first is refused and lets go of its share of the top, so the other gets it and neither
// waits for ever.
TEST_F(FolderLockSetTest, TwoRunsBothWantingTheFolderAboveTheirsDoNotHoldEachOther)
{
    auto first = std::make_unique<FolderLockSet>();
    auto second = std::make_unique<FolderLockSet>();
    ASSERT_EQ(first->tryLock(at("top/inner")), LockResult::Taken);
    ASSERT_EQ(second->tryLock(at("top/sibling")), LockResult::Taken);
    EXPECT_EQ(first->tryLock(at("top")), LockResult::Busy);
    {
        // Refused the top, the first still holds its own folder.
        FolderLockSet third;
        EXPECT_EQ(third.tryLock(at("top/inner")), LockResult::Busy);
        ASSERT_NE(third.blocker(), nullptr);
        EXPECT_EQ(third.blocker()->path(), real("top/inner"));
    }
    EXPECT_EQ(second->tryLock(at("top")), LockResult::Taken);
    EXPECT_EQ(first->tryLock(at("top")), LockResult::Busy);
    second.reset();
    EXPECT_EQ(first->tryLock(at("top")), LockResult::Taken);
}

TEST_F(FolderLockSetTest, AMissingFolderHasNothingToLockAndOneThatCannotBeLockedFails)
{
    FolderLockSet run;
    EXPECT_EQ(run.tryLock(at("absent")), LockResult::Missing);
    EXPECT_EQ(run.blocker(), nullptr);
    EXPECT_EQ(run.tryLock(at("top/absent/deeper")), LockResult::Missing);

    std::filesystem::create_symlink(root_ / "nowhere", root_ / "dangling");
    EXPECT_EQ(run.tryLock(at("dangling")), LockResult::Missing);

    std::filesystem::create_symlink(root_ / "loop", root_ / "loop");
    EXPECT_EQ(run.tryLock(at("loop")), LockResult::Failed);
    ASSERT_NE(run.blocker(), nullptr);
    EXPECT_EQ(run.blocker()->error(), ELOOP);
}

}  // namespace
}  // namespace bq
