/*
 * Splits a cue sheet's bytes into lines and words, takes the data file names out of the FILE
 * lines, and can put new names in their place. Each word carries its offsets in the whole sheet,
 * which pass through the line and the file entry to the rewrite, where the sheet is cut and joined
 * at them. A file list therefore fits only the exact bytes it was parsed from. One encoding,
 * settled from the whole sheet before its names are decoded, serves both reading and rewriting.
 */
#include "disc/cue_file_list.h"

#include "disc/control_text.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

#include <algorithm>

namespace bq {
namespace {

// Splits one piece into words (see the header), keeping where each stands in the sheet.
std::vector<CueWord> wordsOf(std::string_view piece, size_t pieceBegin)
{
    std::vector<CueWord> words;
    CueWord current;
    bool inWord = false;
    bool quoting = false;
    size_t quotes = 0;
    // Here end counts from the piece but current.begin from the sheet, hence the subtraction. Two
    // quotes make a word Quoted only as its first and last bytes: "a b" is Quoted, while a"b" and
    // "a"b are Mixed.
    const auto finish = [&](size_t end) {
        current.end = pieceBegin + end;
        const bool opensAndCloses = quotes == 2 && piece[current.begin - pieceBegin] == '"' && piece[end - 1] == '"';
        current.shape = quotes == 0      ? CueWord::Shape::Bare
                        : opensAndCloses ? CueWord::Shape::Quoted
                                         : CueWord::Shape::Mixed;
        words.push_back(std::move(current));
        current = CueWord{};
        inWord = false;
        quotes = 0;
    };
    for (size_t at = 0; at < piece.size(); ++at) {
        const char c = piece[at];
        // A blank inside quotes falls through and becomes part of the word's text.
        if (!quoting && isControlBlank(c)) {
            if (inWord) finish(at);
            continue;
        }
        // The word starts at the quote itself, so "" still gives a word, with empty text.
        if (!inWord) {
            current.begin = pieceBegin + at;
            inWord = true;
        }
        if (c == '"') {
            quoting = !quoting;
            ++quotes;
        } else {
            current.text += c;
        }
    }
    if (inWord) finish(piece.size());
    return words;
}

std::string decoded(std::string_view bytes, bool cp932)
{
    return cp932 ? cp932ToUtf8(bytes) : std::string(bytes);
}

std::string encoded(std::string_view utf8, bool cp932)
{
    return cp932 ? utf8ToCp932(utf8) : std::string(utf8);
}

bool hasBlank(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), isControlBlank);
}

}  // namespace

void forEachCueLine(std::string_view bytes, const std::function<void(const CueLine&)>& onLine)
{
    size_t counted = 0;  // line feeds before this offset are counted in lineNumber
    size_t lineNumber = 1;
    size_t lineEnd = 0;  // of the line the last piece belonged to
    bool first = true;
    forEachLinePiece(bytes, [&](const LinePiece& piece) {
        CueLine line;
        // Holds only while the piece is a view into bytes, not a copy.
        line.pieceBegin = static_cast<size_t>(piece.text.data() - bytes.data());
        // Counts on from the previous piece's start instead of from the top, which relies on
        // pieces arriving in sheet order.
        lineNumber +=
            static_cast<size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(counted),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(line.pieceBegin), '\n'));
        counted = line.pieceBegin;
        // A further piece of the same line does not start past lineEnd and so keeps it. The flag
        // is needed because a first piece at offset 0 is not past the initial 0 either.
        if (first || line.pieceBegin > lineEnd) {
            first = false;
            const size_t feed = bytes.find('\n', line.pieceBegin);
            lineEnd = feed == std::string_view::npos ? bytes.size() : feed;
            // On an empty line at offset 0, lineEnd - 1 would wrap, so the length is tested first.
            if (feed != std::string_view::npos && lineEnd > line.pieceBegin && bytes[lineEnd - 1] == '\r') --lineEnd;
        }
        line.number = lineNumber;
        line.lineEnd = lineEnd;
        line.words = wordsOf(piece.text, line.pieceBegin);
        onLine(line);
    });
}

bool isCueFileLine(const CueLine& line)
{
    if (line.words.empty() || line.words[0].text.size() != 4) return false;
    std::string command = line.words[0].text;
    for (char& c : command) c = upperAscii(c);
    return command == "FILE";
}

ParseResult<CueDataFile> readCueFileLine(const CueLine& line, bool cp932)
{
    const std::string at = "line " + std::to_string(line.number) + ": ";
    if (line.words.size() < 2) return Refusal{at + "FILE names no data file"};
    const CueWord& name = line.words[1];
    if (name.shape == CueWord::Shape::Mixed) {
        return Refusal{at + "the FILE name has a double quote inside it or one left open"};
    }
    if (name.text.empty()) return Refusal{at + "FILE names no data file (an empty name)"};
    CueDataFile file;
    file.name = decoded(name.text, cp932);
    if (line.words.size() > 2) file.type = line.words[2].text;
    file.quoted = name.shape == CueWord::Shape::Quoted;
    // With FILE "a.bin" BINARY at offset 0, the word spans 5 to 12 and the name 6 to 11.
    file.nameBegin = name.begin + (file.quoted ? 1 : 0);
    file.nameEnd = name.end - (file.quoted ? 1 : 0);
    file.line = line.number;
    file.pieceBegin = line.pieceBegin;
    file.lineEnd = line.lineEnd;
    return file;
}

CueFileList parseCueFileList(std::string_view bytes)
{
    CueFileList list;
    list.cp932 = !isValidUtf8(bytes);
    forEachCueLine(bytes, [&](const CueLine& line) {
        if (!isCueFileLine(line)) return;
        // A refused FILE line is left out of the list and the pass goes on.
        auto file = readCueFileLine(line, list.cp932);
        if (file) list.files.push_back(std::move(*file));
    });
    return list;
}

bool cueSheetCanHoldName(std::string_view utf8Name, bool cp932)
{
    if (utf8Name.empty() || !isValidUtf8(utf8Name)) return false;
    // The explicit length keeps the NUL in the set; without it the literal would end there.
    if (utf8Name.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos) return false;
    // A character CP932 lacks does not survive the round trip, so the comparison fails.
    return !cp932 || cp932ToUtf8(utf8ToCp932(utf8Name)) == utf8Name;
}

std::optional<std::string> rewriteCueFileNames(
    std::string_view bytes, const CueFileList& list,
    const std::function<std::optional<std::string>(std::string_view utf8Name)>& newNameOf)
{
    std::string out;
    size_t copied = 0;
    std::vector<std::string> expected;  // every name as the result should read it
    for (const CueDataFile& file : list.files) {
        const auto newName = newNameOf(file.name);
        // Names left alone are checked too, since a change of encoding would alter how they read.
        expected.push_back(newName ? *newName : file.name);
        if (!newName) continue;
        // A list of another sheet's bytes places nothing here.
        if (file.nameBegin < copied || file.nameEnd < file.nameBegin || file.lineEnd < file.nameEnd ||
            file.nameBegin < file.pieceBegin || file.lineEnd > bytes.size())
            return std::nullopt;
        if (!cueSheetCanHoldName(*newName, list.cp932)) return std::nullopt;
        // Existing quotes lie outside the name's offsets and are copied with the surrounding
        // bytes.
        const bool addQuotes = !file.quoted && hasBlank(*newName);
        const std::string name = encoded(*newName, list.cp932);
        const size_t oldLength = file.nameEnd - file.nameBegin;
        const size_t newLength = name.size() + (addQuotes ? 2 : 0);
        // The pieces of the line must fall where they fell: a piece before the line's last keeps
        // its length, the last one stays within a piece.
        const size_t pieceLength = file.lineEnd - file.pieceBegin;
        // In a 500-byte line, a bare 10-byte name may become an 18-byte one with a blank: 500 - 10
        // + 20 is exactly 510. One byte more is refused.
        if (pieceLength > kLinePieceSize ? newLength != oldLength
                                         : pieceLength - oldLength + newLength > kLinePieceSize)
            return std::nullopt;
        out.append(bytes.substr(copied, file.nameBegin - copied));
        if (addQuotes) out += '"';
        out += name;
        if (addQuotes) out += '"';
        copied = file.nameEnd;
    }
    out.append(bytes.substr(copied));
    // The encoding is the whole sheet's: read the result back, as the reader will.
    const CueFileList reread = parseCueFileList(out);
    if (reread.files.size() != expected.size()) return std::nullopt;
    for (size_t i = 0; i < expected.size(); ++i)
        if (reread.files[i].name != expected[i]) return std::nullopt;
    return out;
}

}  // namespace bq
