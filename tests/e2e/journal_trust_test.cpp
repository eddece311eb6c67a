// Journals are anyone's writing: a collection may come with a journal planted in its start
// folder, and the folders a real run worked in may have been swapped since. The recovery every
// command runs first, and undo, change nothing outside the run's image folder, nor inside it when
// they refuse a record, and say which journal, line or folder they refused. After the user's
// own changes, undo overwrites nothing, names the set and the file in its way, and finishes that
// set, and only that, once the way is clear.

#include "e2e/disc_cli_test.h"
#include "platform/json_value.h"
#include "support/cue_track_set.h"
#include "support/iso_builder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::databaseLine;
using test::ProgramResult;
using test::readBytes;
using test::TimedTree;
using test::writeBytes;
using test::writeTree;

const std::string kRecordRefused = "Refused a journal record that fails its checks; nothing was done for it : ";
const std::string kFolderRefused =
    "Refused a journal whose image folder is not the one its run worked in; nothing was done for it : ";
const std::string kUnreadable = "Could not read the journal : ";
const std::string kNameTaken = "Not put back, a name is taken by another file : ";
const std::string kFileChanged = "Not put back, a file of the set is not the one the run moved : ";
const std::string kFileMissing = "Not put back, a file of the set is missing : ";

// The journal line limit: a set's record holds at most a few sheets of 16 MiB.
constexpr size_t kMaxJournalLine = size_t{64} << 20;

std::string sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

// The lines of the program's stderr that hold the text.
std::vector<std::string> linesWith(const std::string& err, const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t begin = 0; begin < err.size();) {
        const size_t end = std::min(err.find('\n', begin), err.size());
        const std::string line = err.substr(begin, end - begin);
        if (line.find(text) != std::string::npos) lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

// Every entry under the folder but those skipped, with its bytes and modification time. A link
// is kept as where it points and never followed, so that one swapped in shows.
TimedTree entriesOf(const fs::path& folder, const std::function<bool(const std::string&)>& skipped)
{
    TimedTree tree;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string name = entry->path().lexically_relative(folder).string();
        if (skipped(name)) {
            entry.disable_recursion_pending();
            continue;
        }
        struct stat status {};
        if (::lstat(entry->path().c_str(), &status) != 0) continue;
        const std::int64_t modified = status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec;
        if (S_ISLNK(status.st_mode)) {
            tree[name] = {"link to " + fs::read_symlink(entry->path()).string(), modified};
        } else if (S_ISDIR(status.st_mode)) {
            tree[name + "/"] = {};
        } else {
            tree[name] = {readBytes(entry->path()), modified};
        }
    }
    return tree;
}

// A file's identity and time: a set put back must not be moved again.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const fs::path& file)
{
    struct stat status {};
    EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
    return {status.st_dev, status.st_ino, status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec};
}

std::vector<fs::path> journalsOf(const fs::path& start)
{
    std::vector<fs::path> files;
    if (!fs::exists(start / "log/journal")) return files;
    for (const auto& entry : fs::directory_iterator(start / "log/journal")) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The journal a run added to the start folder.
fs::path newJournal(const std::vector<fs::path>& before, const fs::path& start)
{
    for (const fs::path& journal : journalsOf(start)) {
        if (std::find(before.begin(), before.end(), journal) == before.end()) return journal;
    }
    ADD_FAILURE() << "the run wrote no journal";
    return {};
}

// --- Records as a journal holds them -----------------------------------------------------------

JsonValue moveOf(const std::string& from, const std::string& to)
{
    return JsonValue::Object{{"from", from}, {"to", to}};
}

// The same with the stamp of the file now at the path, as a run that moved it would have kept:
// the record then fails no check for want of one.
JsonValue stampedMoveOf(const std::string& from, const std::string& to, const fs::path& file)
{
    JsonValue::Object move{{"from", from}, {"to", to}};
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0) {
        move["dev"] = static_cast<std::int64_t>(status.st_dev);
        move["ino"] = static_cast<std::int64_t>(status.st_ino);
        move["size"] = static_cast<std::int64_t>(status.st_size);
        move["mtime"] = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
    }
    return move;
}

// A sheet the record says the run rewrote from one text to another, with the hash of the latter.
JsonValue sheetOf(const std::string& name, const std::string& before, const std::string& after, const std::string& hash)
{
    return JsonValue::Object{{"name", name}, {"bytes", before}, {"rewritten", after}, {"rewritten-sha256", hash}};
}

std::string runLine(const std::string& folder, bool withIdentity = true)
{
    JsonValue::Object record{
        {"record", "run"}, {"started", "2020-01-01 00:00:00"}, {"folder", folder}, {"machine", "GBA"}};
    struct stat status {};
    if (withIdentity && ::stat(folder.c_str(), &status) == 0) {
        record["folder-dev"] = static_cast<std::int64_t>(status.st_dev);
        record["folder-ino"] = static_cast<std::int64_t>(status.st_ino);
    }
    return JsonValue(record).serialized() + "\n";
}

struct SetRecord {
    std::string folder;
    JsonValue::Array moves;
    JsonValue::Array files = {};
};

// A folder rename, done, with the identity of the folder at the path given (none: as journals of
// earlier versions wrote it).
std::string folderLines(const fs::path& from, const fs::path& to, const fs::path& identityOf)
{
    JsonValue::Object record{{"record", "folder"}, {"folder", 1}, {"from", from.string()}, {"to", to.string()}};
    struct stat status {};
    if (!identityOf.empty() && ::stat(identityOf.c_str(), &status) == 0) {
        record["dev"] = static_cast<std::int64_t>(status.st_dev);
        record["ino"] = static_cast<std::int64_t>(status.st_ino);
    }
    return JsonValue(record).serialized() + "\n" + R"({"record":"folder-done","folder":1})" + "\n" +
           R"({"record":"run-end"})" + "\n";
}

std::string setLine(std::int64_t id, const SetRecord& set)
{
    return JsonValue(JsonValue::Object{{"record", "set-begin"},
                                       {"set", id},
                                       {"folder", set.folder},
                                       {"base", "kept"},
                                       {"new-base", "grabbed"},
                                       {"moves", set.moves},
                                       {"files", set.files}})
               .serialized() +
           "\n";
}

// A run in the folder whose first set stands done, for undo to put back (line 2), and whose
// second its run began and never ended, for recovery to finish or move back (line 3).
std::string doneAndBegun(const std::string& runFolder, const SetRecord& forUndo, const SetRecord& forRecovery)
{
    return runLine(runFolder) + setLine(1, forUndo) + setLine(2, forRecovery);
}

// What the program tells of a refusal: a line of stderr with the message and the journal, which
// holds the detail (the line number, or the folder).
struct Told {
    std::string message;  // none: nothing to tell, the journal is not even read
    std::string detail;
    bool namesJournal = true;  // the message is followed by the journal's path
};

void expectTold(const ProgramResult& result, const Told& told, const fs::path& journal)
{
    if (told.message.empty()) {
        EXPECT_EQ(result.err.find(journal.filename().string()), std::string::npos) << result.err;
        return;
    }
    const std::string start = told.message + (told.namesJournal ? journal.string() : std::string());
    const std::vector<std::string> lines = linesWith(result.err, start);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(told.detail) != std::string::npos; }))
        << "not told: " << start << " ... " << told.detail << "\n"
        << result.err;
}

// The entries that differ between two trees, for a failure to show.
std::string differences(const TimedTree& expected, const TimedTree& found)
{
    std::string text;
    for (const auto& [name, timed] : expected) {
        const auto other = found.find(name);
        if (other == found.end()) {
            text += "  gone: " + name + "\n";
        } else if (!(other->second == timed)) {
            text += "  changed: " + name + "\n";
        }
    }
    for (const auto& [name, timed] : found) {
        if (!expected.contains(name)) text += "  new: " + name + "\n";
    }
    return text;
}

// --- Planted and swapped journals ---------------------------------------------------------------

class JournalTrust : public test::CliTest {
protected:
    JournalTrust() { resetAll(); }

    // Folders beside the image folder, and one elsewhere under the temporary folder, that no
    // journal of it may reach.
    fs::path decoy() const { return root() / "decoy"; }
    fs::path elsewhere() const { return elsewhere_.path(); }
    // An empty image folder: a rename of it does nothing but the recovery.
    fs::path otherImages() const { return root() / "other images"; }

    void resetAll()
    {
        for (const fs::path& folder : {root(), elsewhere()}) {
            for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        }
        resetFolders();
        fs::create_directories(otherImages());
        writeTree(root(), {{".bashrc", "alias ls='ls --color'\n"}});
        writeTree(start(), {{"notes.txt", "the user's own notes in the start folder"}});
        writeTree(decoy(), {{"victim.gba", test::gbaImage("VICTIM", "VICJ", "01")},
                            {"victim.sav", "save of the victim"},
                            {"sheet.cue", kDecoySheet},
                            {"Renamed Alpha.gba", alpha_},
                            {"Renamed Alpha.sav", "save of alpha"},
                            {"sub/deep.txt", "deep inside the decoy"}});
        writeTree(elsewhere(), {{"victim.gba", test::gbaImage("ELSEWHERE", "ELSJ", "01")}});
        writeTree(images(), {{"kept.gba", "no image, only bytes"},
                             {"kept.sav", "save kept"},
                             {"Game.cue", kGameSheet},
                             {"Game.bin", "track bytes"},
                             {"notes.txt", "the user's notes among the images"}});
        for (const fs::path& folder : {root(), elsewhere()}) test::stampFiles(folder);
        database_ =
            writeDatabase({databaseLine("ALPJ", "Renamed Alpha", "GBA"), databaseLine("BRVJ", "Renamed Bravo", "GBA"),
                           databaseLine("VICJ", "Grabbed", "GBA")});
    }

    // Every file the program has no business changing: all but the files it keeps in the start
    // folder (journals, log, lists) and its temporary folder.
    TimedTree snapshot() const
    {
        const std::string startName = start().filename().string();
        const auto programFile = [&](const std::string& name) {
            const bool usersOwn = name == startName + "/notes.txt" || name == startName + "/" + database_;
            return (name.starts_with(startName + "/") && !usersOwn) || name == "tmp" || name.starts_with("tmp/");
        };
        TimedTree all = entriesOf(root(), programFile);
        for (auto& [name, timed] : entriesOf(elsewhere(), [](const std::string&) { return false; }))
            all["(elsewhere)/" + name] = timed;
        return all;
    }

    fs::path plant(const std::string& text) const
    {
        const fs::path journal = start() / "log/journal/20200101-000000.jsonl";
        fs::create_directories(journal.parent_path());
        writeBytes(journal, text);
        return journal;
    }

    // Any command runs the recovery first; this one has nothing else to do.
    ProgramResult commandRunningRecovery()
    {
        return run({"rename", "-m", "GBA", "-f", otherImages().string(), "-d", database_});
    }

    // A real run over two sets in the folder (the image folder or one inside it), its journal cut
    // after the last set began, as a kill would leave it: the first set done, the second begun.
    fs::path realRunCutShort(const fs::path& setFolder)
    {
        writeTree(setFolder, {{"Alpha.gba", alpha_},
                              {"Alpha.sav", "save of alpha"},
                              {"Bravo.gba", test::gbaImage("BRAVO", "BRVJ", "01")}});
        const std::vector<fs::path> before = journalsOf(start());
        const ProgramResult renamed = runRename("GBA", database_, {"--subfolders"});
        EXPECT_EQ(renamed.exitStatus, 0) << renamed.err;
        const fs::path journal = newJournal(before, start());
        const std::string text = readBytes(journal);
        const size_t lastSet = text.rfind("\"record\":\"set-begin\"");
        EXPECT_NE(lastSet, std::string::npos) << text;
        writeBytes(journal, text.substr(0, text.find('\n', lastSet) + 1));
        return journal;
    }

    static inline const std::string kGameSheet = "FILE \"Game.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n";
    static inline const std::string kDecoySheet = "FILE \"victim.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n";
    const std::string alpha_ = test::gbaImage("ALPHA", "ALPJ", "01");
    std::string database_;

private:
    test::TempFolder elsewhere_;
};

struct Hostile {
    std::string what;
    std::function<fs::path()> plant;  // writes the journal, and whatever else the case needs
    Told byRecovery;
    bool recorded = false;  // the refusal goes into the journal: the next command does not tell it again
    Told byUndo;
    int undoStatus = 0;
};

TEST_F(JournalTrust, AHostileJournalChangesNothingAndIsToldOfByJournalAndLineOrFolder)
{
    const std::string in = images().string();
    const auto line = [](int number) { return ":" + std::to_string(number) + " ("; };
    // Each record pair would move a file into the image folder when recovered (from -> to) and
    // one out of it when undone (to -> from), were its names or folders let through.
    // The moves bear the stamps of the files they name, as if their owner had written them.
    const auto reaching = [&](const std::string& folder, const std::string& outside) {
        const fs::path file = fs::path(folder) / outside;
        return doneAndBegun(in, {folder, {stampedMoveOf("grabbed.gba", outside, file)}},
                            {folder, {stampedMoveOf(outside, "grabbed.gba", file)}});
    };
    const auto refusedSets = [&](const std::string& what, std::function<std::string()> text) {
        return Hostile{.what = what,
                       .plant = [=, this] { return plant(text()); },
                       .byRecovery = {kRecordRefused, line(3)},
                       .recorded = true,
                       .byUndo = {kRecordRefused, line(2)},
                       .undoStatus = 1};
    };
    // Recovery writes a sheet's bytes after over one holding those before, undo the reverse; the
    // hash is of the bytes after, or of other bytes. Beside it the set moves a file its stamp
    // checks, as a run's sets do, unless told not to.
    const auto sheets = [&](const std::string& name, const std::string& now, const std::string& wanted,
                            bool hashMatches, bool movesAFile = true) {
        const auto hash = [&](const std::string& after) { return sha256Hex(hashMatches ? after : after + "?"); };
        const fs::path save = images() / "kept.sav";
        const JsonValue::Array back =
            movesAFile ? JsonValue::Array{stampedMoveOf("grabbed.sav", "kept.sav", save)} : JsonValue::Array{};
        const JsonValue::Array forth =
            movesAFile ? JsonValue::Array{stampedMoveOf("kept.sav", "grabbed.sav", save)} : JsonValue::Array{};
        return doneAndBegun(in, {in, back, {sheetOf(name, wanted, now, hash(now))}},
                            {in, forth, {sheetOf(name, now, wanted, hash(wanted))}});
    };
    const std::string nulName("kept.gba\0/../../decoy/victim.gba", 32);
    ASSERT_NE(reaching(in, nulName).find("kept.gba\\u0000/"), std::string::npos);
    // One record past the line limit; the run line before it is of the image folder as it is now.
    const auto overlong = [&] {
        std::string text = runLine(in);
        const size_t lineStart = text.size();
        text += R"({"record":"set-begin","set":1,"folder":")" + in +
                R"(","moves":[{"from":"kept.gba","to":"grabbed.gba"}],"pad":")";
        text.resize(lineStart + kMaxJournalLine - 1, 'x');
        return text + "\"}\n";
    };

    std::vector<Hostile> cases = {
        refusedSets("a name climbing out with ../", [&] { return reaching(in, "../decoy/victim.gba"); }),
        refusedSets("a whole path as a name", [&] { return reaching(in, (decoy() / "victim.gba").string()); }),
        refusedSets("a NUL byte cutting a name short", [&] { return reaching(in, nulName); }),
        refusedSets("an empty name", [&] { return reaching(in, ""); }),
        refusedSets("the parent folder as a name", [&] { return reaching(in, ".."); }),
        refusedSets("a move from a name to itself",
                    [&] {
                        const JsonValue move = stampedMoveOf("kept.gba", "kept.gba", images() / "kept.gba");
                        return doneAndBegun(in, {in, {move}}, {in, {move}});
                    }),
        refusedSets("times for a file outside",
                    [&] {
                        const JsonValue times = JsonValue::Object{
                            {"name", "../decoy/victim.gba"}, {"atime", 0}, {"mtime", 0}, {"dated", true}};
                        const JsonValue move = stampedMoveOf("kept.gba", "grabbed.gba", images() / "kept.gba");
                        return doneAndBegun(in, {in, {move}, {times}}, {in, {move}, {times}});
                    }),
        refusedSets("a journal of an earlier version, keeping no stamps, whose run was in the folder above",
                    [&] {
                        const std::string above = root().string();
                        return runLine(above, false) + setLine(1, {above, {moveOf("bashrc.gba", ".bashrc")}}) +
                               setLine(2, {above, {moveOf(".bashrc", "bashrc.gba")}});
                    }),
        refusedSets("the same with the folder's identity",
                    [&] {
                        const std::string above = root().string();
                        return doneAndBegun(above, {above, {moveOf("bashrc.gba", ".bashrc")}},
                                            {above, {moveOf(".bashrc", "bashrc.gba")}});
                    }),
        refusedSets("a set in a sibling folder", [&] { return reaching(decoy().string(), "victim.gba"); }),
        refusedSets("a set in the parent folder", [&] { return reaching(root().string(), ".bashrc"); }),
        refusedSets("a set in a folder elsewhere under /tmp",
                    [&] { return reaching(elsewhere().string(), "victim.gba"); }),
        refusedSets("a set folder whose .. steps lead out", [&] { return reaching(in + "/../decoy", "victim.gba"); }),
        refusedSets("a sheet whose bytes after do not match their hash",
                    [&] { return sheets("Game.cue", kGameSheet, "FILE \"evil.bin\" BINARY\r\n", false); }),
        refusedSets("a sheet outside the folder",
                    [&] { return sheets("../decoy/sheet.cue", kDecoySheet, "FILE \"evil.bin\" BINARY\r\n", true); }),
        refusedSets("a file of the folder that is no sheet, given as one",
                    [&] { return sheets("notes.txt", "the user's notes among the images", "rm -rf ~\n", true); }),
        refusedSets("a sheet of the folder rewritten by a set that moves nothing",
                    [&] { return sheets("Game.cue", kGameSheet, "FILE \"evil.bin\" BINARY\r\n", true, false); }),
        refusedSets("a sheet of the folder rewritten by a set that moves only it",
                    [&] {
                        // A sheet is known by its bytes, never by its stamp: nothing checks this set.
                        const std::string evil = "FILE \"evil.bin\" BINARY\r\n";
                        const JsonValue move = stampedMoveOf("Game.cue", "Evil.cue", images() / "Game.cue");
                        return doneAndBegun(
                            in, {in, {move}, {sheetOf("Game.cue", evil, kGameSheet, sha256Hex(kGameSheet))}},
                            {in, {move}, {sheetOf("Game.cue", kGameSheet, evil, sha256Hex(evil))}});
                    }),
        {"a set folder inside reached through a link that leads out",
         [&] {
             fs::create_directory_symlink(decoy(), images() / "sub");
             return plant(reaching(in + "/sub", "victim.gba"));
         },
         {kRecordRefused, line(3)},
         false,
         {kRecordRefused, line(2)},
         1},
        {"a folder move outside the run's folder, its undo begun",
         [&] {
             return plant(runLine(in) + folderLines(decoy() / "gone", decoy() / "sub", decoy() / "sub") +
                          R"({"record":"undo-begin"})" + "\n" + R"({"record":"undo-folder","folder":1})" + "\n");
         },
         {kRecordRefused, line(2)},
         false,
         {kRecordRefused, line(2)},
         1},
        {"a folder rename in the folder above, keeping no identity of the folder",
         [&] { return plant(runLine(root().string()) + folderLines(root() / "gone", root() / ".bashrc", {})); },
         {},
         false,
         {kRecordRefused, line(2)},
         1},
        {"a folder rename whose folder is not the one under its new name now",
         [&] { return plant(runLine(root().string()) + folderLines(root() / "gone", root() / ".bashrc", decoy())); },
         {},
         false,
         {kFileChanged, (root() / ".bashrc").string(), false},
         0},
        {"a run folder given as a relative path",
         [&] {
             return plant(runLine(images().filename().string(), false) +
                          setLine(1, {images().filename().string(), {moveOf("kept.gba", "grabbed.gba")}}));
         },
         {kFolderRefused, ""},
         false,
         {kFolderRefused, ""},
         1},
        {"the run's image folder swapped for a link to another folder since the run",
         [&] {
             const fs::path journal = realRunCutShort(images());
             fs::rename(images(), root() / "images moved");
             fs::create_directory_symlink(decoy(), images());
             return journal;
         },
         {kFolderRefused, in},
         false,
         {kFolderRefused, in},
         1},
        {"the same in a journal that kept no identity of its folder",
         [&] {
             const fs::path journal = realRunCutShort(images());
             std::string text = readBytes(journal);
             text.replace(0, text.find('\n') + 1, runLine(in, false));
             writeBytes(journal, text);
             fs::rename(images(), root() / "images moved");
             fs::create_directory_symlink(decoy(), images());
             return journal;
         },
         {kFolderRefused, in},
         false,
         {kFolderRefused, in},
         1},
        {"a subfolder the run worked in swapped for a link that leads out",
         [&] {
             const fs::path journal = realRunCutShort(images() / "sub");
             fs::rename(images() / "sub", images() / "sub moved");
             fs::create_directory_symlink(decoy(), images() / "sub");
             return journal;
         },
         {kRecordRefused, line(3)},
         false,
         {kRecordRefused, line(2)},
         1},
        {"a last line cut short",
         [&] {
             const std::string set = setLine(1, {in, {moveOf("kept.gba", "grabbed.gba")}});
             return plant(runLine(in) + set.substr(0, set.size() / 2));
         },
         {kRecordRefused, line(2)},
         true,
         {kRecordRefused, line(2)},
         0},
        {"lines of garbage",
         [&] {
             return plant(runLine(in) + "garbage\n{\"record\":\"set-begin\",\"set\":1\n" +
                          std::string("\xff\xfe\0\x01\n", 5) + "[\"record\",\"set-begin\"]\n}{\n");
         },
         {kRecordRefused, line(6)},
         true,
         {kRecordRefused, line(2)},
         0},
        {"a line longer than any record",
         [&] { return plant(overlong()); },
         {kRecordRefused, line(2)},
         true,
         {kRecordRefused, line(2)},
         0},
        {"a journal larger than any journal",
         [&] {
             const fs::path journal = plant(reaching(in, "../decoy/victim.gba"));
             fs::resize_file(journal, (std::uint64_t{1} << 30) + 1);  // sparse: costs no disk
             return journal;
         },
         {kUnreadable, "larger"},
         false,
         {kUnreadable, "larger"},
         2},
    };

    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        resetAll();
        const fs::path journal = c.plant();
        const TimedTree before = snapshot();
        const std::string journalBefore = fs::file_size(journal) < (std::uint64_t{1} << 30) ? readBytes(journal) : "";

        const ProgramResult dryRun = run({"undo", "--dry-run", journal.string()});
        EXPECT_TRUE(snapshot() == before) << "undo --dry-run:\n" << differences(before, snapshot()) << dryRun.err;
        if (!journalBefore.empty()) {
            EXPECT_EQ(readBytes(journal), journalBefore) << "undo --dry-run wrote to it";
        }

        const ProgramResult recovered = commandRunningRecovery();
        EXPECT_EQ(recovered.exitStatus, 0) << recovered.err;
        expectTold(recovered, c.byRecovery, journal);
        EXPECT_TRUE(snapshot() == before) << "recovery:\n" << differences(before, snapshot()) << recovered.err;

        const ProgramResult again = commandRunningRecovery();
        EXPECT_EQ(again.exitStatus, 0) << again.err;
        if (c.recorded || c.byRecovery.message.empty()) {
            EXPECT_EQ(again.err.find(journal.string()), std::string::npos) << "told twice: " << again.err;
        } else {
            expectTold(again, c.byRecovery, journal);
        }
        EXPECT_TRUE(snapshot() == before) << "second recovery:\n" << differences(before, snapshot()) << again.err;

        const ProgramResult undone = run({"undo", journal.string()});
        EXPECT_EQ(undone.exitStatus, c.undoStatus) << undone.out << undone.err;
        expectTold(undone, c.byUndo, journal);
        EXPECT_TRUE(snapshot() == before) << "undo:\n" << differences(before, snapshot()) << undone.err;

        const ProgramResult listed = run({"journal"});
        EXPECT_EQ(listed.exitStatus, 0) << listed.err;
        EXPECT_TRUE(snapshot() == before) << "journal list:\n" << differences(before, snapshot());
    }
}

// A folder the run renamed whose new name another folder took since: undo leaves that folder
// where it is and names it, and moves the run's own back once it stands there again.
TEST_F(JournalTrust, AFolderGivenTheRenamedFoldersNameSinceStaysWhereItIs)
{
    fs::remove_all(images());
    writeTree(images(), {{"one/c.gba", test::gbaImage("SOLO", "SD1J", "01")}});
    test::stampFiles(images());
    const TimedTree original = test::timedTreeOf(images());
    const std::string database = writeDatabase({databaseLine("SD1J", "Solo Disc1", "GBA")}, "folders.txt");
    const std::vector<fs::path> journals = journalsOf(start());
    ASSERT_EQ(runRename("GBA", database, {"--subfolders", "--rename-folders"}).exitStatus, 0);
    const fs::path journal = newJournal(journals, start());
    const fs::path renamed = images() / "Solo Disc1";
    ASSERT_TRUE(fs::exists(renamed / "Solo Disc1.gba"));
    fs::create_directories(root() / "stash");
    fs::rename(renamed, root() / "stash/Solo Disc1");
    writeTree(renamed, {{"mine.txt", "the user's own folder"}});
    const TimedTree swapped = test::timedTreeOf(images());

    const ProgramResult blocked = run({"undo", journal.string()});

    // The set inside cannot be put back while its folder is away.
    EXPECT_EQ(blocked.exitStatus, 1) << blocked.err;
    EXPECT_NE(blocked.err.find(kFileChanged + renamed.string() + " -> " + (images() / "one").string() + " : " +
                               renamed.string()),
              std::string::npos)
        << blocked.err;
    EXPECT_TRUE(test::timedTreeOf(images()) == swapped) << differences(swapped, test::timedTreeOf(images()));

    fs::rename(renamed, root() / "stash/mine");
    fs::rename(root() / "stash/Solo Disc1", renamed);
    const ProgramResult retried = run({"undo", journal.string()});

    EXPECT_EQ(retried.exitStatus, 0) << retried.err;
    EXPECT_TRUE(test::timedTreeOf(images()) == original) << differences(original, test::timedTreeOf(images()));
}

// --- Undo after the user's own changes ----------------------------------------------------------

// The files of a set before and after its run, by name in the image folder.
struct SetNames {
    std::string base;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

class HandChanges : public test::DiscCliTest {
protected:
    void SetUp() override
    {
        test::DiscCliTest::SetUp();
        if (IsSkipped()) return;
        const auto discSet = [&](const std::string& bootFile, unsigned seed) {
            const test::DiscContent disc = psDisc(bootFile, seed);
            return test::CueTrackSet(
                {{" (Track 1).bin", "MODE2/2352", test::wrapSectors(disc.data, test::SectorLayout::RawMode2)},
                 {" (Track 2).bin", "AUDIO", test::noiseBytes(4 * 2352, seed + 1)}});
        };
        multi_ = std::make_unique<test::CueTrackSet>(discSet("SLPS_012.34", 1));
        solo_ = std::make_unique<test::CueTrackSet>(discSet("SLPS_056.78", 3));
    }

    fs::path stash() const { return root() / "stash"; }

    // Three cartridge sets with saves, renamed by one run; two disc sets whose cue sheets the
    // other run rewrites.
    void renameCollection()
    {
        resetFolders();
        fs::remove_all(stash());
        fs::create_directories(stash());
        test::Files files{{"Alpha.gba", test::gbaImage("ALPHA", "ALPJ", "01")},
                          {"Alpha.sav", "save of alpha"},
                          {"Bravo.gba", test::gbaImage("BRAVO", "BRVJ", "01")},
                          {"Bravo.sav", "save of bravo"},
                          {"Charlie.gba", test::gbaImage("CHARLIE", "CHRJ", "01")},
                          {"Charlie.sav", "save of charlie"},
                          {"Readme.txt", "a file of no set"}};
        files.merge(multi_->filesUnder("Multi"));
        files.merge(solo_->filesUnder("Solo"));
        writeTree(images(), test::asTree(files));
        test::stampFiles(images());
        before_ = test::timedTreeOf(images());
        const std::string database = writeDatabase(
            {databaseLine("ALPJ", "Renamed Alpha", "GBA"), databaseLine("BRVJ", "Renamed Bravo", "GBA"),
             databaseLine("CHRJ", "Renamed Charlie", "GBA"), databaseLine("SLPS01234", test::cp932::kDensetsu, "PS"),
             databaseLine("SLPS05678", "Solo Title", "PS")});
        std::vector<fs::path> journals = journalsOf(start());
        ASSERT_EQ(runRename("GBA", database).exitStatus, 0);
        cartridgeJournal_ = newJournal(journals, start());
        journals = journalsOf(start());
        ASSERT_EQ(runRename("PS", database).exitStatus, 0);
        discJournal_ = newJournal(journals, start());
        renamed_ = test::timedTreeOf(images());
        ASSERT_EQ(renamed_.at(title_ + ".cue").contents.bytes, multi_->sheetUnder(title_))
            << "the sheet was not rewritten";
        for (const std::vector<SetNames>* sets : {&cartridgeSets_, &discSets_}) {
            for (const SetNames& set : *sets) {
                for (const std::string& name : set.after) ASSERT_TRUE(renamed_.contains(name)) << name;
            }
        }
    }

    const std::vector<SetNames>& setsOf(const fs::path& journal) const
    {
        return journal == cartridgeJournal_ ? cartridgeSets_ : discSets_;
    }

    // The tree with the sets put back: their names and bytes and times as before the runs.
    TimedTree withPutBack(TimedTree tree, const std::vector<SetNames>& sets) const
    {
        for (const SetNames& set : sets) {
            for (const std::string& name : set.after) tree.erase(name);
            for (const std::string& name : set.before) tree[name] = before_.at(name);
        }
        return tree;
    }

    std::map<std::string, FileIdentity> identities(const std::vector<SetNames>& sets) const
    {
        std::map<std::string, FileIdentity> found;
        for (const SetNames& set : sets) {
            for (const std::string& name : set.before) found[name] = identityOf(images() / name);
        }
        return found;
    }

    std::unique_ptr<test::CueTrackSet> multi_;
    std::unique_ptr<test::CueTrackSet> solo_;
    const std::string title_ = "伝説の剣";
    const std::vector<SetNames> cartridgeSets_ = {
        {"Alpha", {"Alpha.gba", "Alpha.sav"}, {"Renamed Alpha.gba", "Renamed Alpha.sav"}},
        {"Bravo", {"Bravo.gba", "Bravo.sav"}, {"Renamed Bravo.gba", "Renamed Bravo.sav"}},
        {"Charlie", {"Charlie.gba", "Charlie.sav"}, {"Renamed Charlie.gba", "Renamed Charlie.sav"}},
    };
    const std::vector<SetNames> discSets_ = {
        {"Multi",
         {"Multi.cue", "Multi (Track 1).bin", "Multi (Track 2).bin"},
         {title_ + ".cue", title_ + " (Track 1).bin", title_ + " (Track 2).bin"}},
        {"Solo",
         {"Solo.cue", "Solo (Track 1).bin", "Solo (Track 2).bin"},
         {"Solo Title.cue", "Solo Title (Track 1).bin", "Solo Title (Track 2).bin"}},
    };
    TimedTree before_;
    TimedTree renamed_;
    fs::path cartridgeJournal_;
    fs::path discJournal_;
};

struct HandChange {
    std::string what;
    bool onDisc;       // a set of the disc run, else of the cartridge run
    std::string base;  // the set in the way, by its old base name
    std::function<void()> change;
    std::function<void()> clear;  // takes the obstacle away: the set as its run left it
    std::string message;
    std::string obstacle;  // the file the message names
    int status;
};

TEST_F(HandChanges, UndoOverwritesNothingNamesTheObstacleAndFinishesTheSetOnceItIsGone)
{
    const auto moveTo = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    std::string savedSheet;
    const std::string sheet = title_ + ".cue";
    const std::vector<HandChange> cases = {
        {"the renamed save deleted", false, "Alpha",
         [&] {
             fs::create_hard_link(images() / "Renamed Alpha.sav", stash() / "Renamed Alpha.sav");
             fs::remove(images() / "Renamed Alpha.sav");
         },
         [&] { moveTo(stash() / "Renamed Alpha.sav", images() / "Renamed Alpha.sav"); }, kFileMissing,
         "Renamed Alpha.sav", 1},
        {"an old name taken by a new file", false, "Bravo", [&] { writeBytes(images() / "Bravo.sav", "a new save"); },
         [&] { fs::remove(images() / "Bravo.sav"); }, kNameTaken, "Bravo.sav", 0},
        {"a renamed file replaced by another of the same name", false, "Charlie",
         [&] {
             moveTo(images() / "Renamed Charlie.gba", stash() / "Renamed Charlie.gba");
             writeBytes(images() / "Renamed Charlie.gba", readBytes(stash() / "Renamed Charlie.gba"));
         },
         [&] { moveTo(stash() / "Renamed Charlie.gba", images() / "Renamed Charlie.gba"); }, kFileChanged,
         "Renamed Charlie.gba", 0},
        {"the rewritten cue sheet edited", true, "Multi",
         [&] {
             savedSheet = readBytes(images() / sheet);
             writeBytes(images() / sheet, savedSheet + "REM edited by hand\r\n");
         },
         [&] { writeBytes(images() / sheet, savedSheet); }, kFileChanged, sheet, 0},
        {"the rewritten cue sheet deleted", true, "Multi",
         [&] {
             savedSheet = readBytes(images() / sheet);
             fs::remove(images() / sheet);
         },
         [&] { writeBytes(images() / sheet, savedSheet); }, kFileMissing, sheet, 1},
        {"a renamed save moved to another folder", false, "Bravo",
         [&] { moveTo(images() / "Renamed Bravo.sav", stash() / "Renamed Bravo.sav"); },
         [&] { moveTo(stash() / "Renamed Bravo.sav", images() / "Renamed Bravo.sav"); }, kFileMissing,
         "Renamed Bravo.sav", 1},
    };

    for (const HandChange& c : cases) {
        SCOPED_TRACE(c.what);
        renameCollection();
        if (HasFatalFailure()) return;
        const fs::path journal = c.onDisc ? discJournal_ : cartridgeJournal_;
        std::vector<SetNames> inTheWay;
        std::vector<SetNames> others;
        for (const SetNames& set : setsOf(journal)) (set.base == c.base ? inTheWay : others).push_back(set);
        c.change();
        const TimedTree changed = test::timedTreeOf(images());
        const TimedTree stashed = test::timedTreeOf(stash());

        const ProgramResult first = run({"undo", journal.string()});

        EXPECT_EQ(first.exitStatus, c.status) << first.out << first.err;
        EXPECT_NE(first.err.find(c.message + (images() / c.base).string() + " : " + (images() / c.obstacle).string()),
                  std::string::npos)
            << first.err;
        EXPECT_NE(first.out.find("Sets put back:" + std::to_string(others.size())), std::string::npos) << first.out;
        const TimedTree expectedFirst = withPutBack(changed, others);
        EXPECT_TRUE(test::timedTreeOf(images()) == expectedFirst)
            << differences(expectedFirst, test::timedTreeOf(images()));
        EXPECT_EQ(test::timedTreeOf(stash()), stashed);
        const std::map<std::string, FileIdentity> putBack = identities(others);

        c.clear();
        const ProgramResult second = run({"undo", journal.string()});

        EXPECT_EQ(second.exitStatus, 0) << second.out << second.err;
        EXPECT_NE(second.out.find("Sets put back:1 "), std::string::npos) << second.out;
        const TimedTree expectedSecond = withPutBack(renamed_, setsOf(journal));
        EXPECT_TRUE(test::timedTreeOf(images()) == expectedSecond)
            << differences(expectedSecond, test::timedTreeOf(images()));
        EXPECT_EQ(identities(others), putBack) << "a set put back was moved again";

        const TimedTree undone = test::timedTreeOf(images());
        const ProgramResult third = run({"undo", journal.string()});

        EXPECT_EQ(third.exitStatus, 0) << third.err;
        EXPECT_NE(third.out.find("Undone already"), std::string::npos) << third.out;
        EXPECT_TRUE(test::timedTreeOf(images()) == undone) << differences(undone, test::timedTreeOf(images()));
    }
}

// An undo that could put back no set is tried again later, even after newer runs and undos.
TEST_F(JournalTrust, AFailedUndoCanBeRetriedAfterANewerRunAndItsUndo)
{
    fs::remove_all(images());
    fs::create_directories(images());
    writeTree(
        images(),
        {{"Alpha.gba", alpha_}, {"Alpha.sav", "save of alpha"}, {"Bravo.gba", test::gbaImage("BRAVO", "BRVJ", "01")}});
    test::stampFiles(images());
    const TimedTree original = test::timedTreeOf(images());
    std::vector<fs::path> journals = journalsOf(start());
    ASSERT_EQ(runRename("GBA", database_).exitStatus, 0);
    const fs::path older = newJournal(journals, start());
    for (const char* name : {"Alpha.gba", "Bravo.gba"}) writeBytes(images() / name, "a new file under an old name");

    const ProgramResult blocked = run({"undo", older.string()});
    ASSERT_EQ(blocked.exitStatus, 0) << blocked.err;
    ASSERT_NE(blocked.out.find("Sets put back:0 Folders put back:0 Skipped:2"), std::string::npos) << blocked.out;

    writeBytes(images() / "victim.gba", test::gbaImage("VICTIM", "VICJ", "01"));
    journals = journalsOf(start());
    ASSERT_EQ(runRename("GBA", database_).exitStatus, 0);
    const fs::path newer = newJournal(journals, start());
    ASSERT_TRUE(fs::exists(images() / "Grabbed.gba"));
    const ProgramResult newerUndone = run({"undo", newer.string()});
    ASSERT_EQ(newerUndone.exitStatus, 0) << newerUndone.err;
    ASSERT_NE(newerUndone.out.find("Sets put back:1"), std::string::npos) << newerUndone.out;
    fs::remove(images() / "victim.gba");
    for (const char* name : {"Alpha.gba", "Bravo.gba"}) fs::remove(images() / name);

    const ProgramResult retried = run({"undo", older.string()});

    EXPECT_EQ(retried.exitStatus, 0) << retried.err;
    EXPECT_EQ(retried.out.find("Undone already"), std::string::npos) << retried.out;
    EXPECT_NE(retried.out.find("Sets put back:2"), std::string::npos) << retried.out;
    EXPECT_TRUE(test::timedTreeOf(images()) == original) << differences(original, test::timedTreeOf(images()));
}

}  // namespace
}  // namespace bq
