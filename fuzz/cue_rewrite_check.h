#pragma once

// What the cue FILE-line fuzz target checks, shared with the replay of its seeds in the disc tests:
// for any sheet, the FILE names the list gives, a rewrite of them to new names, and the cue reader
// must agree. The check answers the first disagreement found, in words; none when all agree.
//
// 1. The list's places lie in the sheet and hold its names, in order.
// 2. Every named file gets a new name made from the input (plain, with blanks, Japanese, long,
//    with characters no cue holds, ...); names the sheet cannot hold (cueSheetCanHoldName) must
//    make the rewrite refuse, and are then left out.
// 3. The rewrite with the others: (a) outside the names' places every byte is the old one, (b) the
//    rewritten sheet's list gives exactly the new names, (c) the cue reader, every data file it
//    asks for present, reads the files the list names, before and after, and reads both sheets
//    alike but for those names. A rewrite refused must have its reason: a line that would leave
//    its 510-byte piece, or a CP932 sheet that would read as UTF-8.

#include "disc/cd_sector.h"
#include "disc/control_text.h"
#include "disc/cue_file_list.h"
#include "disc/cue_sheet.h"
#include "disc/data_file_lookup.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq::fuzz {

inline const std::string kRewrittenSheetPath = "/f/game.cue";
inline constexpr std::uint64_t kPresentFileSize = 1000ull * kCdRawSectorBytes;

// Every path is there, at one size; the paths asked for are kept, in order.
struct PresentFiles {
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
    DataFileLookup lookup() const
    {
        return [asked = asked](const std::string& path) -> std::optional<FoundDataFile> {
            asked->push_back(path);
            return FoundDataFile{path, kPresentFileSize};
        };
    }
};

inline std::uint64_t hashOf(std::string_view bytes, std::uint64_t seed)
{
    std::uint64_t hash = 1469598103934665603ull ^ seed;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// A new name for a file of the sheet, made from the input and the old name; none for some, which
// keep their names.
inline std::optional<std::string> generatedName(std::string_view input, std::string_view oldName)
{
    const std::uint64_t hash = hashOf(oldName, hashOf(input, 0));
    const std::string n = std::to_string(hash % 1000);
    switch (hash % 16) {
        case 0:
            return std::nullopt;
        case 1:
            return std::string(oldName);
        case 2:
            return "Game (Disc " + n + ") [!].bin";
        case 3:
            return "ゲーム" + n + ".bin";  // CP932 holds it
        case 4:
            return "Game\t" + n + "\v.bin";
        case 5:
            return "quote\"" + n + ".bin";  // no cue holds it
        case 6:
            return "\xF0\x9F\x8E\xAE" + n + ".bin";  // CP932 does not hold it
        case 7:
            return std::string(static_cast<size_t>(hash / 16 % 600) + 1, 'L');  // up to past a piece
        case 8:
            return "sub\\" + n + ".bin";
        case 9:
            return "/abs/" + n + ".bin";
        case 10: {
            // Bytes of the input itself, whatever they are.
            const size_t from = input.empty() ? 0 : static_cast<size_t>(hash / 16 % input.size());
            return std::string(input.substr(from, static_cast<size_t>(hash / 7 % 40)));
        }
        case 11:
            return "line\nbreak.bin";
        case 12:
            return "ｹﾞｰﾑ" + n + ".bin";  // half-width katakana: CP932 single bytes
        default:
            return "N" + n + ".bin";
    }
}

inline bool hasBlank(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), isControlBlank);
}

// 1. The list's own places.
inline std::optional<std::string> checkPlaces(std::string_view sheet, const CueFileList& list)
{
    size_t after = 0;
    for (const CueDataFile& file : list.files) {
        if (file.nameBegin < after || file.nameEnd < file.nameBegin || file.nameEnd > sheet.size())
            return "a name's place lies outside the sheet or before the one before it";
        const std::string_view bytes = sheet.substr(file.nameBegin, file.nameEnd - file.nameBegin);
        if ((list.cp932 ? cp932ToUtf8(bytes) : std::string(bytes)) != file.name)
            return "a name's place holds another name";
        if (file.quoted && (file.nameBegin == 0 || sheet[file.nameBegin - 1] != '"' || file.nameEnd >= sheet.size() ||
                            sheet[file.nameEnd] != '"'))
            return "a quoted name without its quotes";
        if (!file.quoted && (hasBlank(bytes) || bytes.find('"') != std::string_view::npos))
            return "a bare name with a blank or a quote";
        after = file.nameEnd;
    }
    return std::nullopt;
}

// What the reader reads of a sheet, every file present.
struct ReaderView {
    ParseResult<TrackTable> table;
    std::vector<std::string> asked;
};

inline ReaderView readSheet(std::string_view sheet)
{
    PresentFiles files;
    auto table = parseCueSheet(sheet, kRewrittenSheetPath, files.lookup());
    return ReaderView{std::move(table), *files.asked};
}

// What a reason says after the name it quotes, if any: a cue sheet's names hold no double quote,
// so the words after the last one are the reader's own.
inline std::string_view reasonAfterName(std::string_view failure)
{
    const size_t quote = failure.rfind('"');
    return quote == std::string_view::npos ? failure : failure.substr(quote + 1);
}

inline bool namesAFolder(const ParseResult<TrackTable>& table)
{
    return !table && reasonAfterName(table.failure()) == " names a folder, no file";
}

// 3c, one sheet: the reader asked for the list's files, in order, and read no others.
inline std::optional<std::string> checkReaderReadsTheList(const ReaderView& read, const CueFileList& list)
{
    if (!read.table) {
        if (read.table.failure().empty()) return "the reader refused without a reason";
        if (reasonAfterName(read.table.failure()) == " not found")
            return "the reader missed a file that is there: " + read.table.failure();
        return std::nullopt;
    }
    if (read.asked.size() != list.files.size())
        return "the reader read another number of FILE lines than the list gives";
    for (size_t i = 0; i < list.files.size(); ++i) {
        const std::string& name = list.files[i].name;
        const size_t separator = name.find_last_of("/\\");
        const std::string last = separator == std::string::npos ? name : name.substr(separator + 1);
        const std::string& asked = read.asked[i];
        const bool matches = separator == std::string::npos ? asked == "/f/" + name
                                                            : asked.size() >= last.size() && asked.ends_with(last);
        if (!matches) return "the reader looked for \"" + asked + "\" where the list names \"" + name + "\"";
    }
    for (const TrackEntry& track : read.table->tracks)
        if (std::find(read.asked.begin(), read.asked.end(), track.fileName) == read.asked.end())
            return "a track of a file the reader did not look for";
    return std::nullopt;
}

// The text of the sheet's line holding the byte at, without its line end.
inline size_t lineLengthAround(std::string_view sheet, size_t at)
{
    const size_t feedBefore = at == 0 ? std::string_view::npos : sheet.rfind('\n', at - 1);
    const size_t start = feedBefore == std::string_view::npos ? 0 : feedBefore + 1;
    const size_t feed = sheet.find('\n', at);
    size_t end = feed == std::string_view::npos ? sheet.size() : feed;
    if (feed != std::string_view::npos && end > start && sheet[end - 1] == '\r') --end;
    return end - start;
}

inline std::optional<std::string> checkCueRewrite(std::string_view sheet)
{
    const CueFileList list = parseCueFileList(sheet);
    if (auto failure = checkPlaces(sheet, list)) return "1: " + *failure;

    // 2. The new names, and those no cue can hold.
    std::map<std::string, std::string> renames;
    bool unholdable = false;
    for (const CueDataFile& file : list.files) {
        auto name = generatedName(sheet, file.name);
        if (!name) continue;
        if (!cueSheetCanHoldName(*name, list.cp932)) {
            unholdable = true;
            continue;
        }
        renames.emplace(file.name, std::move(*name));
    }
    if (unholdable) {
        const auto refused = rewriteCueFileNames(sheet, list, [&](std::string_view name) -> std::optional<std::string> {
            auto generated = generatedName(sheet, name);
            return generated && !cueSheetCanHoldName(*generated, list.cp932) ? generated : std::nullopt;
        });
        if (refused) return "2: a rewrite took a name no cue sheet can hold";
    }
    const auto newNameOf = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = renames.find(std::string(name));
        if (found == renames.end()) return std::nullopt;
        return found->second;
    };

    // 3. The rewrite, and what it must be.
    const auto rewritten = rewriteCueFileNames(sheet, list, newNameOf);
    std::string spliced;
    std::vector<std::string> expected;
    size_t copied = 0;
    bool leavesAPiece = false;
    for (const CueDataFile& file : list.files) {
        const auto newName = newNameOf(file.name);
        expected.push_back(newName ? *newName : file.name);
        if (!newName) continue;
        const bool quote = !file.quoted && hasBlank(*newName);
        const std::string bytes = list.cp932 ? utf8ToCp932(*newName) : *newName;
        const size_t length = lineLengthAround(sheet, file.nameBegin);
        const size_t newLength = length - (file.nameEnd - file.nameBegin) + bytes.size() + (quote ? 2 : 0);
        leavesAPiece = leavesAPiece || length > kLinePieceSize || newLength > kLinePieceSize;
        spliced.append(sheet.substr(copied, file.nameBegin - copied));
        spliced += (quote ? "\"" : "") + bytes + (quote ? "\"" : "");
        copied = file.nameEnd;
    }
    spliced.append(sheet.substr(copied));
    if (!rewritten) {
        const bool readsAsUtf8 = list.cp932 && isValidUtf8(spliced);
        if (!leavesAPiece && !readsAsUtf8) return "3: the rewrite refused new names the sheet holds";
        return std::nullopt;
    }
    // (a) Every byte but the names' is the old one: walk both, name by name.
    size_t inOld = 0;
    size_t inNew = 0;
    for (const CueDataFile& file : list.files) {
        const auto newName = newNameOf(file.name);
        if (!newName) continue;
        const size_t kept = file.nameBegin - inOld;
        if (rewritten->compare(inNew, kept, sheet.substr(inOld, kept)) != 0)
            return "3a: a byte outside the names changed";
        inNew += kept;
        const bool quote = !file.quoted && hasBlank(*newName);
        const std::string bytes =
            (quote ? "\"" : "") + (list.cp932 ? utf8ToCp932(*newName) : *newName) + (quote ? "\"" : "");
        if (rewritten->compare(inNew, bytes.size(), bytes) != 0) return "3a: a new name written otherwise";
        inNew += bytes.size();
        inOld = file.nameEnd;
    }
    if (std::string_view(*rewritten).substr(inNew) != sheet.substr(inOld)) return "3a: a byte after the names changed";
    if (*rewritten != spliced) return "3a: the rewrite is not the sheet with its names replaced";

    // (b) The rewritten sheet names the new names, each where it was written.
    const CueFileList reread = parseCueFileList(*rewritten);
    if (auto failure = checkPlaces(*rewritten, reread)) return "3b: " + *failure;
    if (reread.files.size() != expected.size()) return "3b: the rewritten sheet has another number of FILE lines";
    for (size_t i = 0; i < expected.size(); ++i)
        if (reread.files[i].name != expected[i])
            return "3b: the rewritten sheet names \"" + reread.files[i].name + "\"";

    // (c) The reader reads what the lists name, and both sheets alike.
    const ReaderView before = readSheet(sheet);
    const ReaderView after = readSheet(*rewritten);
    if (auto failure = checkReaderReadsTheList(before, list)) return "3c, before: " + *failure;
    if (auto failure = checkReaderReadsTheList(after, reread)) return "3c, after: " + *failure;
    // A name that is a folder (C:\) reads no file, and a new name may be one or replace one.
    if (namesAFolder(before.table) || namesAFolder(after.table)) return std::nullopt;
    if (before.table.has_value() != after.table.has_value()) return "3c: the reader reads only one of the two sheets";
    if (!before.table) {
        if (before.table.failure() != after.table.failure())
            return "3c: the two sheets are refused for different reasons";
        return std::nullopt;
    }
    if (before.table->tracks.size() != after.table->tracks.size()) return "3c: the two sheets place different tracks";
    for (size_t t = 0; t < before.table->tracks.size(); ++t) {
        const TrackEntry& a = before.table->tracks[t];
        const TrackEntry& b = after.table->tracks[t];
        if (a.kind != b.kind || a.sectorSize != b.sectorSize || a.dataOffset != b.dataOffset ||
            a.startLba != b.startLba || a.length != b.length)
            return "3c: track " + std::to_string(t + 1) + " is placed differently";
    }
    return std::nullopt;
}

}  // namespace bq::fuzz
