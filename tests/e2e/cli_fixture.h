#pragma once

// Shared ground of the end-to-end tests: the real program, run in a start folder of its own
// over folders of generated images, its results read back from disk.

#include "support/file_bytes.h"
#include "support/rom_builder.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bq::test {

// Program texts in CP932, written out byte for byte (converted with iconv -t CP932).
namespace cp932 {
inline const std::string kRenameStart =
    "\x83\x8a\x83\x6c\x81\x5b\x83\x80\x8a\x4a\x8e\x6e\x20\x3a\x20";  // リネーム開始 :
inline const std::string kIdFailed =
    "\x8e\xb8\x94\x73\x20\x2d\x20\x49\x44\x82\xcc\x8e\xe6\x93\xbe\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82"
    "\xbd";  // 失敗 - IDの取得に失敗しました
inline const std::string kSuccessId = "\x90\xac\x8c\xf7\x20\x2d\x20\x49\x44\x20\x3a\x20";  // 成功 - ID :
inline const std::string kFileTitle =
    "\x20\x20\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x5e\x83\x43\x83\x67\x83\x8b\x20\x3a\x20";  // "  ファイルタイトル : "
inline const std::string kRegistered =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x93\x6f\x98\x5e\x90\x94\x3a";  // データベース登録数:
inline const std::string kHeld = "\x96\x7b\x20\x8f\x8a\x8e\x9d\x90\x94\x3a";         // 本 所持数:
inline const std::string kUnit = "\x96\x7b";                                         // 本
inline const std::string kMissingHeld = "\x96\x7b\x20\x96\xa2\x8f\x8a\x8e\x9d\x90\x94\x3a";  // 本 未所持数:
inline const std::string kUnchangedId =
    "\x95\xcf\x8d\x58\x82\xc8\x82\xb5\x20\x2d\x20\x49\x44\x20\x3a\x20";  // 変更なし - ID :
inline const std::string kNameTaken =
    "\x8e\xb8\x94\x73\x20\x2d\x20\x93\xaf\x96\xbc\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x91\xb6\x8d\xdd\x82"
    "\xb5\x82\xdc\x82\xb7\x20\x3a\x20";  // 失敗 - 同名のファイルが存在します :
inline const std::string kAccessDenied =
    "\x8e\xb8\x94\x73\x20\x2d\x20\x83\x41\x83\x4e\x83\x5a\x83\x58\x82\xaa\x8b\x91\x94\xdb\x82\xb3\x82\xea\x82\xdc\x82"
    "\xb5\x82\xbd\x20\x3a\x20";  // 失敗 - アクセスが拒否されました :
inline const std::string kNameTooLong =
    "\x8e\xb8\x94\x73\x20\x2d\x20\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82"
    "\xb7\x20\x3a\x20";  // 失敗 - ファイル名が長すぎます :
inline const std::string kNotInDatabase =
    "\x8e\xb8\x94\x73\x20\x2d\x20\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xc9\x93\x6f\x98\x5e\x82\xb3\x82"
    "\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x49\x44\x82\xc5\x82\xb7\x20\x3a\x20";  // 失敗 -
                                                                                 // データベースに登録されていないIDです
                                                                                 // :
// 中断 - 中止されました : , the line of the file a stop cut short (a mount ended unfinished).
inline const std::string kStopped =
    "\x92\x86\x92\x66\x20\x2d\x20\x92\x86\x8e\x7e\x82\xb3\x82\xea"
    "\x82\xdc\x82\xb5\x82\xbd\x20\x3a\x20";
inline const std::string kDensetsu = "\x93\x60\x90\xe0\x82\xcc\x8c\x95";                        // 伝説の剣
inline const std::string kGetsumen = "\x8c\x8e\x96\xca";                                        // 月面
inline const std::string kGameImages = "\x83\x51\x81\x5b\x83\x80\x20\x69\x6d\x61\x67\x65\x73";  // ゲーム images

// The headers of the owned and the missing list.
inline std::string listHeader(size_t registered, size_t held)
{
    return kRegistered + std::to_string(registered) + kHeld + std::to_string(held) + kUnit;
}
inline std::string missingListHeader(size_t registered, size_t missing)
{
    return kRegistered + std::to_string(registered) + kMissingHeld + std::to_string(missing) + kUnit;
}
}  // namespace cp932

// A database line in the program's column order (id,title,L,S,P,G,date,machine,R,); the
// texts are CP932 bytes already.
inline std::string databaseLine(std::string_view ids, std::string_view title, std::string_view machine,
                                std::string_view date = "", std::string_view columnL = "")
{
    return std::string(ids) + "," + std::string(title) + "," + std::string(columnL) + ",,,," + std::string(date) + "," +
           std::string(machine) + ",,";
}

// What a finished rename counts, by outcome.
struct Tally {
    size_t renamed = 0;
    size_t unchanged = 0;
    size_t notInDatabase = 0;
    size_t noId = 0;
    size_t notMoved = 0;
    size_t notProcessed = 0;
};

// The summary a finished rename prints (English messages).
inline std::string renameSummary(const Tally& t)
{
    const size_t failed = t.notInDatabase + t.noId + t.notMoved + t.notProcessed;
    const size_t total = t.renamed + t.unchanged + failed;
    std::string text = "Files:" + std::to_string(total) + " Renamed:" + std::to_string(t.renamed) +
                       " Unchanged:" + std::to_string(t.unchanged) + " Failed:" + std::to_string(failed) +
                       " (Not in database:" + std::to_string(t.notInDatabase) +
                       " No identifier:" + std::to_string(t.noId) + " Could not move:" + std::to_string(t.notMoved);
    if (t.notProcessed > 0) text += " Not processed:" + std::to_string(t.notProcessed);
    return text + ")";
}

// Lines each ended by CR LF, as the program writes them.
inline std::string crlfLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A file's bytes that print short: a failing comparison of two trees shows texts as they are
// and images as their size and checksum.
struct Contents {
    Contents(std::string fileBytes = {}) : bytes(std::move(fileBytes)) {}
    Contents(const char* fileBytes) : bytes(fileBytes) {}
    bool operator==(const Contents&) const = default;
    std::string bytes;
};

inline void PrintTo(const Contents& contents, std::ostream* out)
{
    const bool printable = contents.bytes.size() <= 64 && std::all_of(contents.bytes.begin(), contents.bytes.end(),
                                                                      [](char c) { return c >= ' ' && c <= '~'; });
    if (printable) {
        *out << '"' << contents.bytes << '"';
    } else {
        *out << contents.bytes.size() << " bytes, CRC-32 " << zlibCrcText(contents.bytes);
    }
}

// Every entry under a folder by its path relative to it; folders end in "/" and hold nothing.
using Tree = std::map<std::string, Contents>;

inline Tree treeOf(const std::filesystem::path& folder)
{
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string relative = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            tree[relative + "/"] = "";
        } else {
            tree[relative] = readBytes(entry.path());
        }
    }
    return tree;
}

inline std::int64_t modificationTime(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return -1;
    return status.st_mtim.tv_sec;
}

inline void setModificationTime(const std::filesystem::path& path, std::int64_t seconds)
{
    const timespec time{static_cast<time_t>(seconds), 0};
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A file's bytes with its modification time to the nanosecond; a folder's entry is empty.
struct TimedContents {
    Contents contents;
    std::int64_t modifiedNs = 0;
    bool operator==(const TimedContents&) const = default;
};

inline void PrintTo(const TimedContents& timed, std::ostream* out)
{
    PrintTo(timed.contents, out);
    *out << " modified " << timed.modifiedNs;
}

// Every entry under a folder with its bytes and, for files, its modification time: what a
// rename and its undo must leave as it was. Folders' own times change with any move inside.
using TimedTree = std::map<std::string, TimedContents>;

inline TimedTree timedTreeOf(const std::filesystem::path& folder)
{
    TimedTree tree;
    for (const auto& [name, contents] : treeOf(folder)) {
        struct stat status {};
        const bool file = name.back() != '/' && ::lstat((folder / name).c_str(), &status) == 0;
        tree[name] = {contents, file ? status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec : 0};
    }
    return tree;
}

// Gives every file under the folder a modification time of its own with nanoseconds, unlike any
// time a run would set, so that a time not put back shows.
inline void stampFiles(const std::filesystem::path& folder)
{
    std::int64_t second = 1'000'000'000;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_directory()) continue;
        const timespec times[2] = {{static_cast<time_t>(second), 123456789}, {static_cast<time_t>(second), 987654321}};
        ASSERT_EQ(::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        second += 7777;
    }
}

// Whether the program's output holds the text.
inline bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Writes every entry of the tree under the folder.
inline void writeTree(const std::filesystem::path& folder, const Tree& tree)
{
    for (const auto& [name, contents] : tree) {
        const std::filesystem::path path = folder / name;
        if (name.back() == '/') {
            std::filesystem::create_directories(path);
        } else {
            std::filesystem::create_directories(path.parent_path());
            writeBytes(path, contents.bytes);
        }
    }
}

class CliTest : public ::testing::Test {
protected:
    CliTest() { resetFolders(); }

    // The working folder the program starts in; its name holds a space and Japanese characters.
    std::filesystem::path start() const { return root_ / "start 開始"; }
    // The image folder, beside the start folder so that the start folder holds only the
    // program's own files.
    std::filesystem::path images() const { return root_ / "ゲーム images"; }
    // The image folder as the log and generated database lines show it (CP932).
    std::string imagesInCp932() const { return root_.path().string() + "/" + cp932::kGameImages; }
    std::filesystem::path root() const { return root_.path(); }

    // A private temporary folder (archives unpack there) and English messages by default.
    std::vector<std::string> environment(std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> entries{"TMPDIR=" + (root_ / "tmp").string(), "LC_ALL=C.UTF-8"};
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    }

    ProgramResult run(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {})
    {
        return runProgram(BARROWQUINT_BINARY, start(), arguments, environment(extraEnvironment));
    }

    // Writes a database file of the given CP932 lines into the start folder; returns its name.
    std::string writeDatabase(const std::vector<std::string>& lines, const std::string& name = "titles.txt")
    {
        writeBytes(start() / name, crlfLines(lines));
        return name;
    }

    // A rename over the image folder with the given database and machine.
    ProgramResult runRename(const std::string& machine, const std::string& database,
                            std::vector<std::string> extra = {}, const std::vector<std::string>& extraEnvironment = {})
    {
        std::vector<std::string> arguments{"rename", "-m", machine, "-f", images().string(), "-d", database};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return run(arguments, extraEnvironment);
    }

    std::string startFile(const std::filesystem::path& name) const { return readBytes(start() / name); }

    // Empties the start, image and temporary folders, for the next case of a table.
    void resetFolders()
    {
        for (const std::filesystem::path& folder : {start(), images(), root_ / "tmp"}) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
        }
    }

private:
    TempFolder root_;
};

}  // namespace bq::test
