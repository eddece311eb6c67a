/*
 * Checks how archives are unpacked into temporary folders, how those folders are cleaned up, and
 * how image readers use what was unpacked. The base fixture points TMPDIR into a folder of the
 * test's own; a test then packs an archive, creates a bridge for it and compares the folder's
 * contents, by digest, with an expected map. A bridge's folder lasts exactly as long as the
 * bridge, so contents are checked while it lives and absence after it is gone. Later tests cover
 * folders left by ended processes, and readers that hold a bridge for as long as they exist.
 */
#include "ident/archive_bridge.h"
#include "ident/cartridge_readers.h"
#include "ident/folder_sheets.h"
#include "ident/identify_set.h"
#include "ident/image_set.h"
#include "ident/set_renaming.h"
#include "ident/stale_archive_folders.h"
#include "platform/folder_index.h"
#include "platform/start_directory.h"
#include "support/archive_builder.h"
#include "support/crc_oracle.h"
#include "support/file_bytes.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::ArchiveFormat;
using test::fileItem;
using test::noiseBytes;
using test::readBytes;
using test::TempFolder;
using test::writeArchive;
using test::writeBytes;

using test::MessageRecorder;

std::string crcHex(std::string_view bytes)
{
    return test::zlibCrcText(bytes);
}

// Short enough to print when a comparison fails, yet it tells any two contents apart.
std::string fileDigest(std::string_view bytes)
{
    return "file of " + std::to_string(bytes.size()) + " bytes, CRC " + crcHex(bytes);
}

// Everything below a folder by relative path: files by digest, links by target. A link is
// listed, never followed; the skipped folder is left out with all it holds.
std::map<std::string, std::string> contentsBelow(const fs::path& folder, const fs::path& skipped = {})
{
    std::map<std::string, std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        // With the default empty path nothing is skipped, since no entry has an empty path. A
        // match is left out itself, and recursion is switched off so that its contents are left
        // out too.
        if (path == skipped) {
            it.disable_recursion_pending();
            continue;
        }
        // The status is that of the entry itself, not of a link's target. A link to a folder is
        // therefore recorded as a link, and a dangling one does not fail.
        const fs::file_status status = it->symlink_status();
        // Keys are relative to the folder: root/in/X.zip below root becomes in/X.zip. Comparing
        // two such maps shows added, removed and changed entries at once.
        std::string& entry = found[path.lexically_relative(folder).string()];
        if (fs::is_symlink(status)) entry = "link to " + fs::read_symlink(path).string();
        else if (fs::is_directory(status)) entry = "folder";
        else if (fs::is_regular_file(status)) entry = fileDigest(readBytes(path));
        else entry = "something else";
    }
    return found;
}

// What a bridge unpacked into its folder: everything but the file naming its owner.
std::map<std::string, std::string> unpacked(const fs::path& folder)
{
    std::map<std::string, std::string> found = contentsBelow(folder);
    // The owner file holds a process id that differs from run to run, so it would spoil a
    // comparison with a fixed map. One test reads it directly instead.
    found.erase(std::string(kOwnerFileName));
    return found;
}

bool existsAtAll(const fs::path& path)
{
    // Looks at the entry itself without following it, so a dangling link still counts as existing.
    // Plain fs::exists would report such a leftover as gone.
    return fs::exists(fs::symlink_status(path));
}

// A GBA image just long enough to be read: title at 0xA0, game and maker code at 0xAC.
std::string gbaImage(std::string_view title, std::string_view code)
{
    // Each replace swaps as many bytes as it writes, so the image stays 1024 bytes long. The title
    // has 12 bytes, 0xA0 to 0xAB, before the code begins. In a code such as AZPJ01 the first four
    // characters are the ID the readers report.
    std::string image(1024, '\0');
    image.replace(0xA0, title.size(), title);
    image.replace(0xAC, code.size(), code);
    return image;
}

enum class Bridge { None, SevenZip, Rar, Lha, Gca };

// Finds the concrete class behind the interface. None stands both for no bridge at all and for a
// class not listed here.
Bridge kindOf(const ArchiveBridge* bridge)
{
    if (!bridge) return Bridge::None;
    if (dynamic_cast<const SevenZipBridge*>(bridge)) return Bridge::SevenZip;
    if (dynamic_cast<const RarBridge*>(bridge)) return Bridge::Rar;
    if (dynamic_cast<const LhaBridge*>(bridge)) return Bridge::Lha;
    if (dynamic_cast<const GcaBridge*>(bridge)) return Bridge::Gca;
    return Bridge::None;
}

// Each bridge unpacks into a fresh <temporary folder>/Barrowquint-XXXXXX; each test points the
// temporary folder into its own folder, so that no test touches the real one and processes can
// run side by side.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Remembered before it is overwritten. The optional stays empty if the variable was not
        // set, which TearDown needs in order to tell unset from set to an empty string.
        if (const char* old = std::getenv("TMPDIR")) savedTmpdir_ = old;
        fs::create_directory(tmp());
        fs::create_directory(root_ / "in");
        ::setenv("TMPDIR", tmp().c_str(), 1);
        // Proves that the code under test really follows the variable. If it did not, the tests
        // would create and remove folders in the real temporary folder.
        ASSERT_EQ(archiveTemporaryRoot(), tmp());
    }

    void TearDown() override
    {
        // The environment belongs to the whole process, so the old value is put back for whatever
        // test runs next in it.
        if (savedTmpdir_) ::setenv("TMPDIR", savedTmpdir_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

    fs::path tmp() const { return root_ / "tmp"; }
    // The folder the one living bridge made; a path that does not exist when there is none.
    fs::path output() const
    {
        // The prefix includes the hyphen, so an entry called just Barrowquint does not count.
        // Tests that keep two bridges alive, or plant folders with this prefix, must ask the
        // bridge for outputFolder() instead.
        std::vector<fs::path> made;
        for (const auto& entry : fs::directory_iterator(tmp())) {
            if (entry.path().filename().string().rfind("Barrowquint-", 0) == 0) made.push_back(entry.path());
        }
        EXPECT_LE(made.size(), 1u) << "a bridge's folder outlived it";
        // The placeholder lets callers write existsAtAll(output()) to check that no folder is
        // left. Listing it with unpacked() throws, because the iterator cannot open a missing
        // folder.
        return made.empty() ? tmp() / "no bridge folder" : made.front();
    }
    fs::path in(const fs::path& name) const { return root_ / "in" / name; }

    std::unique_ptr<ArchiveBridge> bridgeFor(const fs::path& archive, MessageRecorder* recorder)
    {
        // A null recorder becomes an empty sink, which is how a caller without a host looks to the
        // bridge.
        return createArchiveBridge(archive.string(), recorder ? recorder->sink() : MessageSink{});
    }

    // A zip holding one small image, for tests about everything but the unpacking itself.
    fs::path smallZip(const fs::path& name)
    {
        writeArchive(in(name), ArchiveFormat::Zip, {fileItem("game.gba", "packed")});
        return in(name);
    }

    TempFolder root_;
    MessageRecorder messages_;
    std::optional<std::string> savedTmpdir_;
};

class ArchiveBridgeUnpack : public ArchiveTest {};

TEST_F(ArchiveBridgeUnpack, EveryKindLandsFlatWithItsContentIntact)
{
    // Longer than the bridge's copy block, so that a file is copied in more than one piece.
    const std::string large = noiseBytes(1024 * 1024 + 4097, 1);
    // The items cover nested folders, an empty file, and two files that get the same name once
    // their folders are dropped.
    const std::vector<test::ArchiveItem> items = {
        fileItem("dir/sub/game.gba", large),  fileItem("top.bin", "top"),          fileItem("empty.bin", ""),
        fileItem("first/dup.bin", "earlier"), fileItem("second/dup.bin", "later"),
    };
    const std::map<std::string, std::string> expected = {
        {"game.gba", fileDigest(large)},
        {"top.bin", fileDigest("top")},
        {"empty.bin", fileDigest("")},
        {"dup.bin", fileDigest("later")},  // the later of two same-named files wins
    };
    const std::vector<std::pair<const char*, ArchiveFormat>> kinds = {
        {"set.zip", ArchiveFormat::Zip},
        {"set.7z", ArchiveFormat::SevenZip},
        {"set.lzh", ArchiveFormat::Lzh},
        {"set.cab", ArchiveFormat::Cab},
    };
    for (const auto& [name, format] : kinds) {
        SCOPED_TRACE(name);
        writeArchive(in(name), format, items);
        auto bridge = bridgeFor(in(name), &messages_);
        ASSERT_NE(bridge, nullptr);
        EXPECT_TRUE(bridge->succeeded());
        EXPECT_EQ(bridge->outputFolder(), output().string());
        EXPECT_EQ(unpacked(output()), expected);
        EXPECT_TRUE(messages_.shown.empty());
        // Destroyed by hand so that the removal can be checked within the same round. After it,
        // output() finds no folder and returns its placeholder path.
        bridge.reset();
        EXPECT_FALSE(existsAtAll(output()));
    }
}

class ArchiveBridgeChoice : public ArchiveTest {};

TEST_F(ArchiveBridgeChoice, TheFirstKindFoundInThePathDecides)
{
    // Path and content are separate fields because the bridge is chosen by the path alone. The
    // bytes matter only for whether unpacking succeeds.
    struct Case {
        const char* path;
        ArchiveFormat format;  // what the file really holds
        Bridge bridge;
        bool unpacks;
    };
    const std::vector<Case> cases = {
        {"X.ZIP", ArchiveFormat::Zip, Bridge::SevenZip, true},
        {"X.7z", ArchiveFormat::SevenZip, Bridge::SevenZip, true},
        {"X.Cab", ArchiveFormat::Cab, Bridge::SevenZip, true},
        {"X.LZH", ArchiveFormat::Lzh, Bridge::Lha, true},
        // Every bridge reads every kind here, so a zip stands in for archives no tool here writes.
        {"X.rar", ArchiveFormat::Zip, Bridge::Rar, true},
        {"a.rar.d/X.7z", ArchiveFormat::SevenZip, Bridge::Rar, true},
        {"a.zip.d/X.rar", ArchiveFormat::Zip, Bridge::SevenZip, true},
        {"a.lzh.d/X.cab", ArchiveFormat::Cab, Bridge::Lha, true},
        // No unpacker for GCA exists: it fails as a missing library would, without a word.
        {"X.gca", ArchiveFormat::Zip, Bridge::Gca, false},
        {"X.gba", ArchiveFormat::Zip, Bridge::None, false},
        {"zip", ArchiveFormat::Zip, Bridge::None, false},
    };
    const std::string content = noiseBytes(3000, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Some cases carry a kind in a folder's name, such as a.rar.d, so the parent has to be
        // made before the archive is written.
        fs::create_directories(in(c.path).parent_path());
        writeArchive(in(c.path), c.format, {fileItem("game.gba", content)});
        auto bridge = bridgeFor(in(c.path), &messages_);
        EXPECT_EQ(kindOf(bridge.get()), c.bridge);
        if (bridge) {
            // A bridge is expected even where unpacking fails: for X.gca an object exists but
            // reports no success. Only a path without a known kind gives null, and the bare name
            // zip is such a path.
            EXPECT_EQ(bridge->archivePath(), in(c.path).string());
            EXPECT_EQ(bridge->succeeded(), c.unpacks);
        }
        if (c.unpacks) {
            // Checked while the bridge is still in scope, since its folder goes with it at the end
            // of the round.
            EXPECT_EQ(unpacked(output()), (std::map<std::string, std::string>{{"game.gba", fileDigest(content)}}));
        }
        if (c.bridge == Bridge::None) {
            EXPECT_FALSE(existsAtAll(output()));  // no bridge, no folder
        }
        EXPECT_TRUE(messages_.shown.empty());
    }
}

class ArchiveBridgeErrors : public ArchiveTest {};

TEST_F(ArchiveBridgeErrors, AnUnreadableArchiveFailsWithOneMessageUnderItsCaption)
{
    // Cut in half, so that the library fails part-way rather than at the first bytes.
    const auto truncated = [&](const char* name, ArchiveFormat format) {
        // The full archive is built under another name and deleted once read, so only the cut copy
        // remains for the test, under the name its case gives.
        const fs::path whole = in(std::string("whole-") + name);
        writeArchive(whole, format, {fileItem("game.gba", noiseBytes(200000, 3))});
        const std::string bytes = readBytes(whole);
        fs::remove(whole);
        return bytes.substr(0, bytes.size() / 2);
    };
    std::string garbage;
    for (int i = 0; i < 100; ++i) garbage += "this is no archive at all\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* caption;
    };
    const std::vector<Case> cases = {
        {"garbage.zip", garbage, "Archive (7Z) Error"},
        {"garbage.7z", garbage, "Archive (7Z) Error"},
        {"garbage.cab", garbage, "Archive (7Z) Error"},
        {"garbage.rar", garbage, "Archive (RAR) Error"},
        {"garbage.lzh", garbage, "Archive (LZH) Error"},
        {"truncated.zip", truncated("truncated.zip", ArchiveFormat::Zip), "Archive (7Z) Error"},
        {"truncated.7z", truncated("truncated.7z", ArchiveFormat::SevenZip), "Archive (7Z) Error"},
        {"truncated.cab", truncated("truncated.cab", ArchiveFormat::Cab), "Archive (7Z) Error"},
        {"truncated.lzh", truncated("truncated.lzh", ArchiveFormat::Lzh), "Archive (LZH) Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(in(c.name), c.bytes);
        // The recorder is shared by the cases, so it is emptied first. The count of one below then
        // speaks for this archive alone.
        messages_.shown.clear();
        auto bridge = bridgeFor(in(c.name), &messages_);
        // A failed unpacking still yields a bridge, never null. Callers have to ask succeeded().
        ASSERT_NE(bridge, nullptr);
        EXPECT_FALSE(bridge->succeeded());
        // A fatal assertion, because the next lines index the first message.
        ASSERT_EQ(messages_.shown.size(), 1u);
        EXPECT_EQ(messages_.shown[0].caption, c.caption);
        EXPECT_FALSE(messages_.shown[0].text.empty());
        bridge.reset();
        // A bridge that failed owns a folder too, and its destruction must remove that one just as
        // after a success.
        EXPECT_FALSE(existsAtAll(output()));

        // Without a host the failure is as quiet as it is harmless.
        bridge = bridgeFor(in(c.name), nullptr);
        EXPECT_FALSE(bridge->succeeded());
    }
}

class ArchiveBridgeSafety : public ArchiveTest {
protected:
    void SetUp() override
    {
        // The base goes first, since it prepares the folders and TMPDIR. The outside folder then
        // stands beside tmp, so ../../outside seen from a bridge's folder leads exactly there.
        ArchiveTest::SetUp();
        fs::create_directory(outside());
        writeBytes(outside() / "secret.gba", "secret");
    }
    fs::path outside() const { return root_ / "outside"; }
};

TEST_F(ArchiveBridgeSafety, HostileNamesAndSymlinksWriteNothingOutsideTheFolder)
{
    // Written as named, ../climb.gba would land in tmp and ../../climb2.gba in the root, both of
    // which the listing before and after covers. The backslash in ..\back.gba has to count as a
    // separator too, so that the file becomes back.gba.
    const std::vector<test::ArchiveItem> items = {
        fileItem("../climb.gba", "climb"),
        fileItem("../../climb2.gba", "climb2"),
        fileItem((outside() / "abs.gba").string(), "absolute"),
        fileItem("..\\back.gba", "back"),
        test::folderItem("dir/"),
        // A file written after a link of its name would go wherever the link points.
        test::symlinkItem("link.gba", (outside() / "secret.gba").string()),
        fileItem("link.gba", "through"),
        test::symlinkItem("lonely.gba", "../../outside/secret.gba"),
        test::symlinkItem("away", outside().string()),
        fileItem("away/planted.gba", "planted"),
    };
    // Folder and link entries leave no trace: dir, lonely.gba and away are all missing. A regular
    // file sharing a link's name arrives as a file with its own bytes, so link.gba holds "through"
    // and not "secret".
    const std::map<std::string, std::string> expected = {
        {"climb.gba", fileDigest("climb")},  {"climb2.gba", fileDigest("climb2")},
        {"abs.gba", fileDigest("absolute")}, {"back.gba", fileDigest("back")},
        {"link.gba", fileDigest("through")}, {"planted.gba", fileDigest("planted")},
    };
    for (const auto& [name, format] : std::vector<std::pair<const char*, ArchiveFormat>>{
             {"hostile.zip", ArchiveFormat::Zip}, {"hostile.7z", ArchiveFormat::SevenZip}}) {
        SCOPED_TRACE(name);
        writeArchive(in(name), format, items);
        // No bridge exists yet, so output() is the placeholder and nothing is skipped. The second
        // listing skips the living bridge's folder, which makes the two comparable. A changed
        // secret.gba would show up by its digest.
        const auto before = contentsBelow(root_.path(), output());
        auto bridge = bridgeFor(in(name), &messages_);
        EXPECT_TRUE(bridge->succeeded());
        EXPECT_EQ(unpacked(output()), expected);  // regular files only
        EXPECT_EQ(contentsBelow(root_.path(), output()), before);
    }
}

TEST_F(ArchiveBridgeSafety, HardLinkEntriesBringNothing)
{
    // Zip and 7z cannot hold hard links and tar can; every bridge reads every kind.
    writeArchive(in("links.7z"), ArchiveFormat::Tar,
                 {
                     fileItem("game.gba", "game"),
                     test::hardlinkItem("copy.gba", "game.gba"),
                     test::hardlinkItem("hard.gba", (outside() / "secret.gba").string()),
                     fileItem("hard.gba", "through"),
                     test::hardlinkItem("climb.gba", "../../outside/secret.gba"),
                 });
    // The archive is a tar despite its name: the 7z ending picks the bridge and the content picks
    // the format.
    const auto before = contentsBelow(root_.path(), output());
    auto bridge = bridgeFor(in("links.7z"), &messages_);
    EXPECT_TRUE(bridge->succeeded());
    // copy.gba is left out although its target is in the same archive. hard.gba exists only
    // because a regular file of that name follows the link entry.
    EXPECT_EQ(unpacked(output()), (std::map<std::string, std::string>{{"game.gba", fileDigest("game")},
                                                                      {"hard.gba", fileDigest("through")}}));
    EXPECT_EQ(contentsBelow(root_.path(), output()), before);
    // A count of one means no second name was made for the file. The listing could not show this,
    // since a hard link looks like any regular file.
    EXPECT_EQ(fs::hard_link_count(outside() / "secret.gba"), 1u);
    EXPECT_EQ(fs::hard_link_count(output() / "game.gba"), 1u);
}

// Whatever already stands in the temporary folder under the old fixed name, or under any name,
// is neither used, followed nor removed: each bridge makes a folder of its own.
TEST_F(ArchiveBridgeSafety, WhatStandsInTheTemporaryFolderIsNeverUsedOrRemoved)
{
    const fs::path other = root_ / "other";
    fs::create_directory(other);
    writeBytes(other / "keep.txt", "keep");
    // The link, the folder and the file all carry names close to a bridge's own. If a bridge
    // followed the link or reused the folder, keep.txt or notes.txt would be at risk.
    fs::create_directory_symlink(other, tmp() / "Barrowquint");
    fs::create_directories(tmp() / "Barrowquint-mine" / "src");
    writeBytes(tmp() / "Barrowquint-mine" / "src" / "notes.txt", "notes");
    writeBytes(tmp() / "Barrowquint-file", "mine");
    const fs::path archive = smallZip("X.zip");
    const auto before = contentsBelow(root_.path());

    auto bridge = createArchiveBridge(archive.string(), messages_.sink());
    ASSERT_TRUE(bridge->succeeded());
    // Asked from the bridge, because output() would also count the planted Barrowquint-mine and
    // Barrowquint-file.
    const fs::path made = bridge->outputFolder();
    EXPECT_EQ(made.parent_path(), tmp());
    EXPECT_EQ(unpacked(made), (std::map<std::string, std::string>{{"game.gba", fileDigest("packed")}}));
    // Mode 0700: other users can neither read the unpacked files nor put something in their place.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    bridge.reset();
    EXPECT_FALSE(existsAtAll(made));
    EXPECT_EQ(contentsBelow(root_.path()), before);
}

TEST_F(ArchiveBridgeSafety, TwoBridgesNeverShareAFolder)
{
    auto first = createArchiveBridge(smallZip("X.zip").string(), messages_.sink());
    writeArchive(in("Y.zip"), ArchiveFormat::Zip, {fileItem("second.gba", "second")});
    auto second = createArchiveBridge(in("Y.zip").string(), messages_.sink());
    ASSERT_TRUE(first->succeeded());
    ASSERT_TRUE(second->succeeded());
    EXPECT_NE(first->outputFolder(), second->outputFolder());
    // The first bridge ends while the second still lives, which shows that a bridge's cleanup
    // touches its own folder only.
    first.reset();
    EXPECT_EQ(unpacked(second->outputFolder()),
              (std::map<std::string, std::string>{{"second.gba", fileDigest("second")}}));
    // Copied out before the reset, because the bridge cannot be asked for its folder afterwards.
    const std::string secondFolder = second->outputFolder();
    second.reset();
    EXPECT_FALSE(existsAtAll(secondFolder));
}

class ArchiveBridgeWanted : public ArchiveTest {};

TEST_F(ArchiveBridgeWanted, OnlyFilesTheMachineReadsAndTheirNamesakesAreUnpacked)
{
    // The names go into the archive in the given order; the unpacked list holds the flat names
    // that should arrive. Save and image appear in both orders, so a save must be kept even when
    // its image has not been met yet.
    struct Case {
        const char* label;
        std::vector<std::string> extensions;
        std::vector<const char*> names;  // in archive order
        std::vector<const char*> unpacked;
    };
    // A file is kept if its extension is wanted or if it shares its stem with a file that is. With
    // cue wanted, X.cue brings X.bin along while Y.bin stays packed. Folders and letter case do
    // not matter for the stem: a/X.GBA brings b/x.sav. An empty list filters nothing, just as *
    // does.
    const std::vector<Case> cases = {
        {"save beside the image", {"gba"}, {"X.gba", "X.sav", "readme.txt", "Y.sav"}, {"X.gba", "X.sav"}},
        {"save before the image", {"gba"}, {"X.sav", "X.gba"}, {"X.gba", "X.sav"}},
        {"namesakes in other folders and cases", {"gba"}, {"a/X.GBA", "b/x.sav", "b/notes.txt"}, {"X.GBA", "x.sav"}},
        {"the track a sheet names",
         {"img", "iso", "cue"},
         {"notes.txt", "X.bin", "X.cue", "Y.bin"},
         {"X.bin", "X.cue"}},
        {"several extensions", {"sfc", "smc"}, {"A.smc", "B.sfc", "C.txt"}, {"A.smc", "B.sfc"}},
        {"any extension", {"*"}, {"X.gba", "readme.txt", "plain"}, {"X.gba", "plain", "readme.txt"}},
        {"no list", {}, {"X.gba", "readme.txt"}, {"X.gba", "readme.txt"}},
        {"nothing usable", {"gba"}, {"readme.txt", "X.nes"}, {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        std::vector<test::ArchiveItem> items;
        std::map<std::string, std::string> expected;
        for (const char* name : c.names) {
            const std::string content = std::string("content of ") + name;
            items.push_back(fileItem(name, content));
            // Entries land without their folders, so the expected map is keyed by the last part of
            // the name. The content still carries the full name, which ties each file to its
            // entry.
            const std::string flat = fs::path(name).filename().string();
            if (std::find(c.unpacked.begin(), c.unpacked.end(), flat) != c.unpacked.end())
                expected[flat] = fileDigest(content);
        }
        // The case index makes the archive names unique: case 0 writes 0.zip and 0.7z. Both
        // formats must make the same selection.
        for (const auto& [archive, format] :
             std::vector<std::pair<std::string, ArchiveFormat>>{{std::to_string(i) + ".zip", ArchiveFormat::Zip},
                                                                {std::to_string(i) + ".7z", ArchiveFormat::SevenZip}}) {
            SCOPED_TRACE(archive);
            writeArchive(in(archive), format, items);
            UnpackRequest request;
            request.wantedExtensions = c.extensions;
            auto bridge = createArchiveBridge(in(archive).string(), messages_.sink(), request);
            // Finding nothing wanted is still a success: the last case ends with an empty folder
            // and no message.
            EXPECT_TRUE(bridge->succeeded());
            EXPECT_EQ(unpacked(output()), expected);
            EXPECT_TRUE(messages_.shown.empty());
        }
    }
}

TEST_F(ArchiveBridgeWanted, AReaderUnpacksNoReadmeBesideItsImage)
{
    // The request is not built by hand here: the reader has to pass on its machine's extensions
    // itself. The save comes along as a namesake of X.gba, while the 5 MiB readme must stay
    // packed.
    writeArchive(in("X.zip"), ArchiveFormat::Zip,
                 {fileItem("X.gba", gbaImage("PACKED", "AZPJ01")), fileItem("X.sav", "save"),
                  fileItem("readme.txt", std::string(5 * 1024 * 1024, 'r'))});
    FolderIndex folders;
    ImageContext context;
    context.includeArchives = true;
    context.folders = &folders;
    GbaReader reader(context, *machineInfo(MachineKind::Gba));
    // The set is named by its path without an extension, so X.zip is found as a sibling of that
    // stem. No loose X.gba exists, so the ID can only come from the archive.
    const Identification found = identifySet(reader, in("X").string(), folders);
    EXPECT_TRUE(found.fromArchive);
    EXPECT_EQ(found.idAt(0), "AZPJ");
    // The reader is still alive here, and with it the folder it unpacked into.
    EXPECT_EQ(unpacked(output()),
              (std::map<std::string, std::string>{{"X.gba", fileDigest(gbaImage("PACKED", "AZPJ01"))},
                                                  {"X.sav", fileDigest("save")}}));
}

class ArchiveBridgeOwner : public ArchiveTest {};

TEST_F(ArchiveBridgeOwner, TheFolderNamesItsProcessAndNoEntryReplacesThatName)
{
    // Once folders are dropped, both extra entries have the owner file's name, and both claim
    // process 1. Were one of them written, the cleanup of stale folders would judge this folder by
    // the wrong process.
    writeArchive(in("X.zip"), ArchiveFormat::Zip,
                 {fileItem("game.gba", "game"), fileItem(std::string(kOwnerFileName), "1\n"),
                  fileItem(std::string("dir/") + std::string(kOwnerFileName), "1\n")});
    auto bridge = createArchiveBridge(in("X.zip").string(), messages_.sink());
    ASSERT_TRUE(bridge->succeeded());
    EXPECT_EQ(readBytes(output() / kOwnerFileName), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(unpacked(output()), (std::map<std::string, std::string>{{"game.gba", fileDigest("game")}}));
}

class ArchiveBridgeAbort : public ArchiveTest {};

TEST_F(ArchiveBridgeAbort, AFlagSetDuringALargeUnpackingStopsItAndLeavesNothing)
{
    // 1 GiB of zeros packs small but takes long enough to unpack that the other thread can catch
    // it in the middle.
    constexpr std::uint64_t kSize = std::uint64_t{1} << 30;
    test::writeZeroFilledZip(in("X.zip"), {{"X.gba", kSize}});
    std::atomic<bool> abort{false};
    std::atomic<bool> done{false};
    // Sets the flag once the image has started to land, as a Ctrl-C in the middle would.
    std::thread interrupter([&] {
        // Polls from a second thread because creating the bridge blocks until unpacking ends. The
        // done flag lets the loop finish even when the image was never seen growing.
        while (!done) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(tmp(), error)) {
                // The error has to be checked as well: on failure file_size returns the largest
                // possible value, which is above zero. Without the check a missing X.gba would set
                // the flag before any byte had landed.
                if (fs::file_size(entry.path() / "X.gba", error) > 0 && !error) abort = true;
            }
            if (abort) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    UnpackRequest request;
    request.wantedExtensions = {"gba"};
    // The request holds only a pointer, so the flag must outlive the unpacking that reads it.
    request.abortRequested = &abort;
    auto bridge = createArchiveBridge(in("X.zip").string(), messages_.sink(), request);
    // The thread is stopped and joined before the first assertion. An early return with the thread
    // still joinable would end the whole program in its destructor.
    done = true;
    interrupter.join();
    ASSERT_TRUE(abort) << "the unpacking ended before the flag could be set";
    EXPECT_FALSE(bridge->succeeded());
    EXPECT_TRUE(unpacked(output()).empty());  // no partial image keeps its space
    EXPECT_TRUE(messages_.shown.empty());     // the user asked for it: nothing to report
    bridge.reset();
    EXPECT_FALSE(existsAtAll(output()));
}

TEST_F(ArchiveBridgeAbort, AFlagAlreadySetUnpacksNothing)
{
    std::atomic<bool> abort{true};
    UnpackRequest request;
    request.abortRequested = &abort;
    auto bridge = createArchiveBridge(smallZip("X.zip").string(), messages_.sink(), request);
    // A flag set beforehand counts as a failure, just like one raised midway, and the folder
    // exists but stays empty.
    EXPECT_FALSE(bridge->succeeded());
    EXPECT_TRUE(unpacked(output()).empty());
}

class StaleArchiveFolders : public ArchiveTest {
protected:
    // The id of a process that has ended and been reaped.
    static pid_t deadProcess()
    {
        const pid_t child = ::fork();
        // _exit ends the child at once, without running exit handlers or flushing output buffers
        // inherited from the test program.
        if (child == 0) ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The wait above matters: an ended child that has not been reaped still holds its id, and
        // the system would still report it as existing.
        return child;
    }

    void folderOwnedBy(const fs::path& folder, const std::string& owner)
    {
        // The nested folder makes removal prove that it works at depth. An empty owner string
        // leaves the owner file out, which gives a folder nobody has signed.
        fs::create_directories(folder / "inner");
        writeBytes(folder / "game.gba", "left behind");
        writeBytes(folder / "inner" / "deep.bin", "deep");
        if (!owner.empty()) writeBytes(folder / kOwnerFileName, owner);
    }
};

TEST_F(StaleArchiveFolders, OnlyFoldersOfEndedProcessesAreRemovedAndNoLinkIsFollowed)
{
    const std::string dead = std::to_string(deadProcess()) + "\n";
    const std::string alive = std::to_string(::getpid()) + "\n";
    const fs::path outside = root_ / "outside";
    // It carries a dead owner as well, so only its name and place protect it. If cleanup went
    // through a link, its files would be missing from the final listing.
    folderOwnedBy(outside, dead);  // reached only through links
    folderOwnedBy(tmp() / "Barrowquint-dead01", dead);
    fs::create_directory_symlink(outside, tmp() / "Barrowquint-dead01" / "away");
    fs::create_symlink(outside / "game.gba", tmp() / "Barrowquint-dead01" / "file.gba");
    folderOwnedBy(tmp() / "Barrowquint-Dead02", std::to_string(deadProcess()));  // no line end
    folderOwnedBy(tmp() / "Barrowquint-alive1", alive);
    // Without a readable process id nothing proves that the owner has ended, so this folder stays,
    // and so do the ones signed 12ab and 0.
    folderOwnedBy(tmp() / "Barrowquint-nopid1", "");
    folderOwnedBy(tmp() / "Barrowquint-junk01", "12ab\n");
    folderOwnedBy(tmp() / "Barrowquint-zero01", "0\n");
    // Five characters after the hyphen, then seven, then one with a dot, then another prefix. All
    // four have a dead owner, so only the name check can keep them.
    folderOwnedBy(tmp() / "Barrowquint-dead0", dead);  // not a name mkdtemp makes
    folderOwnedBy(tmp() / "Barrowquint-dead012", dead);
    folderOwnedBy(tmp() / "Barrowquint-de.d01", dead);
    folderOwnedBy(tmp() / "Other-dead01", dead);
    // The name fits, but the entry is a link, and the next one is a plain file. Neither is a
    // folder of a bridge, so both must stay.
    fs::create_directory_symlink(outside, tmp() / "Barrowquint-link01");
    writeBytes(tmp() / "Barrowquint-file01", dead);

    std::map<std::string, std::string> expected = contentsBelow(root_.path());
    for (const std::string removed : {"tmp/Barrowquint-dead01", "tmp/Barrowquint-Dead02"}) {
        // The slash is part of the prefix on purpose. Without it, removing Barrowquint-dead01
        // would also strike Barrowquint-dead012 from the expected entries, and that folder has to
        // survive.
        std::erase_if(expected, [&](const auto& entry) {
            return entry.first == removed || entry.first.starts_with(removed + "/");
        });
    }
    removeStaleArchiveFolders(tmp());
    EXPECT_EQ(contentsBelow(root_.path()), expected);
}

TEST(ArchiveFolderName, OnlyTheNamesMkdtempMakesMatch)
{
    // The rule is the exact prefix, case included, followed by exactly six letters or digits.
    // Mixed case is allowed after the hyphen, while a dot or a slash is not.
    EXPECT_TRUE(isArchiveFolderName("Barrowquint-a1B2c3"));
    for (const char* other : {"Barrowquint-", "Barrowquint-a1B2c", "Barrowquint-a1B2c3d", "barrowquint-a1B2c3",
                              "Barrowquint-a1B2c.", "Barrowquint-a1/2c3", "XBarrowquint-a1B2c3"}) {
        EXPECT_FALSE(isArchiveFolderName(other)) << other;
    }
}

class ArchiveReaders : public ArchiveTest {
protected:
    // The context keeps a pointer to the index, so the index must outlive both the context and any
    // reader built from it.
    ImageContext contextFor(FolderIndex& folders, bool includeArchives = true)
    {
        ImageContext context;
        context.includeArchives = includeArchives;
        context.showMessage = messages_.sink();
        context.folders = &folders;
        return context;
    }
};

TEST_F(ArchiveReaders, AnArchiveBesideTheImageIsPreferredWhenItUnpacks)
{
    enum class Content { GoodZip, GoodLzh, Garbage };
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, Content>> archives;
        bool includeArchives;
        bool fromArchive;
        const char* caption;  // null: no message
    };
    // The case with a garbage rar beside a good zip expects no message, which shows that the rar
    // is never opened: on its own it would report an error. The gca case falls back to the loose
    // image in silence.
    const std::vector<Case> cases = {
        {"zip", {{"X.zip", Content::GoodZip}}, true, true, nullptr},
        {"upper-case zip", {{"X.ZIP", Content::GoodZip}}, true, true, nullptr},
        {"lzh", {{"X.lzh", Content::GoodLzh}}, true, true, nullptr},
        {"zip before rar", {{"X.rar", Content::Garbage}, {"X.zip", Content::GoodZip}}, true, true, nullptr},
        {"corrupt zip", {{"X.zip", Content::Garbage}}, true, false, "Archive (7Z) Error"},
        {"corrupt rar", {{"X.rar", Content::Garbage}}, true, false, "Archive (RAR) Error"},
        {"corrupt lzh", {{"X.lzh", Content::Garbage}}, true, false, "Archive (LZH) Error"},
        {"gca", {{"X.gca", Content::Garbage}}, true, false, nullptr},
        {"archives not asked for", {{"X.zip", Content::GoodZip}}, false, false, nullptr},
    };
    // The two images differ in their codes, so the ID alone tells which one was read: AZPJ from
    // the archive, ALSJ from the loose file.
    const std::string packed = gbaImage("PACKED", "AZPJ01");
    const std::string loose = gbaImage("LOOSE", "ALSJ01");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        // A folder for each case keeps the archives of one case from being found as siblings in
        // the next.
        const fs::path folder = in(std::to_string(i));
        fs::create_directory(folder);
        writeBytes(folder / "X.gba", loose);
        for (const auto& [name, content] : c.archives) {
            if (content == Content::Garbage) writeBytes(folder / name, "no archive");
            else
                writeArchive(folder / name, content == Content::GoodZip ? ArchiveFormat::Zip : ArchiveFormat::Lzh,
                             {fileItem("inner/game.gba", packed), fileItem("readme.txt", "read me")});
        }
        messages_.shown.clear();
        FolderIndex folders;
        {
            // The inner scope ends the reader, and with it the unpacked folder. The check after
            // the scope relies on that.
            const ImageContext context = contextFor(folders, c.includeArchives);
            GbaReader reader(context, *machineInfo(MachineKind::Gba));
            const Identification found = identifySet(reader, (folder / "X").string(), folders);
            ASSERT_TRUE(found.imageFound());
            EXPECT_EQ(found.fromArchive, c.fromArchive);
            EXPECT_EQ(found.idAt(0), c.fromArchive ? "AZPJ" : "ALSJ");
            EXPECT_EQ(found.image, c.fromArchive ? (output() / "game.gba").string() : (folder / "X.gba").string());
            // The folder is reported even when unpacking failed, since the reader keeps the failed
            // bridge until it ends. It is empty only when archives were not asked for.
            EXPECT_EQ(reader.tempFolder(), c.includeArchives ? output().string() : std::string());
            if (!c.includeArchives) {
                EXPECT_FALSE(existsAtAll(output()));
            }
            if (c.caption) {
                ASSERT_EQ(messages_.shown.size(), 1u);
                EXPECT_EQ(messages_.shown[0].caption, c.caption);
            } else {
                EXPECT_TRUE(messages_.shown.empty());
            }
        }
        EXPECT_FALSE(existsAtAll(output()));
    }
}

TEST_F(ArchiveReaders, EachEntrySeesItsOwnArchive)
{
    // One folder index serves a whole job; the listing of the first archive must not linger.
    writeArchive(in("X.zip"), ArchiveFormat::Zip, {fileItem("a.gba", gbaImage("FIRST", "AAAJ01"))});
    writeArchive(in("Y.zip"), ArchiveFormat::Zip, {fileItem("b.gba", gbaImage("SECOND", "BBBJ01"))});
    FolderIndex folders;
    const ImageContext context = contextFor(folders);
    {
        // The first reader must be gone before the second one unpacks, or output() would find two
        // folders.
        GbaReader reader(context, *machineInfo(MachineKind::Gba));
        EXPECT_EQ(identifySet(reader, in("X").string(), folders).idAt(0), "AAAJ");
    }
    GbaReader reader(context, *machineInfo(MachineKind::Gba));
    const Identification found = identifySet(reader, in("Y").string(), folders);
    // A stale listing would look for a.gba or find nothing, so both the path and the ID are
    // checked against the second archive.
    EXPECT_EQ(found.image, (output() / "b.gba").string());
    EXPECT_EQ(found.idAt(0), "BBBJ");
}

TEST_F(ArchiveReaders, NeoGeoIsIdentifiedByItsM1AndRenamedAsAWholeArchive)
{
    const std::string m1 = noiseBytes(3000, 4);
    // The m1 entry sits in a subfolder between two others, so it must be found by its name and not
    // by its position.
    writeArchive(in("X.zip"), ArchiveFormat::Zip,
                 {fileItem("201-p1.bin", noiseBytes(5000, 5)), fileItem("roms/201-m1.bin", m1),
                  fileItem("201-s1.bin", noiseBytes(700, 6))});
    // Kept from before the identification, to show at the end that the archive was moved as it was
    // and not packed again.
    const std::string archive = readBytes(in("X.zip"));
    FolderIndex folders;
    const ImageContext context = contextFor(folders);
    NeoGeoReader reader(context, *machineInfo(MachineKind::NeoGeo));
    const Identification found = identifySet(reader, in("X").string(), folders);
    EXPECT_TRUE(found.fromArchive);
    EXPECT_TRUE(found.identified);
    // The ID is the CRC of the m1 file's unpacked bytes; the other two entries add nothing to the
    // list.
    EXPECT_EQ(found.ids, std::vector<std::string>{crcHex(m1)});

    RenameRequest request;
    request.newName = "Y";
    FolderSheets sheets;
    // Gathered from the same stem and index as the identification, so the set that is renamed is
    // the one that was identified.
    const ImageSet set = ImageSet::gather(in("X").string(), {}, folders, sheets);
    // The archive is renamed while the reader still holds its unpacked copy, so the move must not
    // depend on the bridge being closed first.
    EXPECT_TRUE(
        renameImageSet(set, RenameKind::ArchiveOnly, found.fromArchive, request, {&folders, &sheets, nullptr}).moved());
    EXPECT_FALSE(existsAtAll(in("X.zip")));
    ASSERT_TRUE(fs::is_regular_file(in("Y.zip")));
    EXPECT_EQ(readBytes(in("Y.zip")), archive);
}

}  // namespace
}  // namespace bq
