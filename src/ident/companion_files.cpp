/*
 * Rewrites the data file names inside a disc set's sheets, on the sheet's bytes alone. For a .gdi
 * list, each new name is spliced in at the span its parsed track line gives, and the bytes between
 * are copied. An .mds file takes two steps: parseMdsNameTable checks the table and returns the
 * names with their encoding, then renameMdsDataFiles builds the new bytes, relying on those checks
 * and needing the same encoding flag.
 */
#include "ident/companion_files.h"

#include "platform/text_codec.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace bq {
namespace {

constexpr size_t kMdsCountOffset = 160;
constexpr size_t kMdsTableOffset = 164;
constexpr size_t kMdsHeaderSize = 168;
constexpr size_t kMdsEntrySize = 16;
// A data file's name, a path at most; a table with a longer name is none this program made sense of.
constexpr size_t kMdsLongestName = 4096;

std::string decoded(std::string_view bytes, bool cp932)
{
    return cp932 ? cp932ToUtf8(bytes) : std::string(bytes);
}
std::string encoded(std::string_view utf8, bool cp932)
{
    return cp932 ? utf8ToCp932(utf8) : std::string(utf8);
}

std::uint32_t readLe32(std::string_view bytes, size_t at)
{
    std::uint32_t value = 0;
    // Lowest byte first, so A8 00 00 00 gives 168. The caller must have made sure that four bytes
    // from at on lie inside the text.
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

void appendLe64(std::string& out, std::uint64_t value)
{
    for (size_t i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string_view extensionOf(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

std::optional<std::string> renameGdiTrackFiles(
    std::string_view bytes, const GdiList& list,
    const std::function<std::optional<std::string>(std::string_view)>& newNameOf)
{
    std::string out;
    size_t copied = 0;
    for (const GdiTrackLine& track : list.tracks) {
        const auto newName = newNameOf(track.fileName);
        if (!newName) continue;
        // The explicit length 4 brings the NUL into the set; without it the literal would end
        // there. One unusable name gives up the whole rewrite.
        if (newName->find_first_of(std::string_view("\"\r\n\0", 4)) != std::string::npos) return std::nullopt;
        const bool quote = !track.quoted && newName->find_first_of(" \t") != std::string::npos;
        // Tracks must come in file order, or this subtraction wraps. A skipped track's bytes are
        // taken along by the next copy or by the last one.
        out += bytes.substr(copied, track.nameBegin - copied);
        if (quote) out += '"';
        out += encoded(*newName, list.cp932);
        if (quote) out += '"';
        copied = track.nameEnd;
    }
    out += bytes.substr(copied);
    return out;
}

std::optional<MdsNameTable> parseMdsNameTable(std::string_view bytes)
{
    if (bytes.size() < kMdsHeaderSize) return std::nullopt;
    const std::uint64_t count = readLe32(bytes, kMdsCountOffset);
    const std::uint64_t table = readLe32(bytes, kMdsTableOffset);
    // The table follows the header, which the rewrite keeps as it is.
    if (table < kMdsHeaderSize || table + kMdsEntrySize * count > bytes.size()) return std::nullopt;
    // Entries may point anywhere, many at one long name: each name is looked at no further than
    // a name can run.
    std::vector<std::string_view> rawNames;
    for (std::uint64_t k = 0; k < count; ++k) {
        const size_t nameAt = readLe32(bytes, static_cast<size_t>(table + kMdsEntrySize * k));
        if (nameAt >= bytes.size()) return std::nullopt;
        const std::string_view rest = bytes.substr(nameAt, kMdsLongestName + 1);
        const size_t nameEnd = rest.find('\0');
        if (nameEnd == std::string_view::npos) return std::nullopt;
        const std::string_view name = rest.substr(0, nameEnd);
        if (extensionOf(name).empty()) return std::nullopt;
        rawNames.push_back(name);
    }
    MdsNameTable result;
    // One name that is not valid UTF-8 makes the whole table CP932, so decoding waits until every
    // name has been looked at.
    result.cp932 = false;
    for (std::string_view name : rawNames) result.cp932 = result.cp932 || !isValidUtf8(name);
    for (std::string_view name : rawNames) result.names.push_back(decoded(name, result.cp932));
    return result;
}

std::string renameMdsDataFiles(std::string_view bytes, const std::vector<std::string>& newNames, bool cp932)
{
    const size_t table = readLe32(bytes, kMdsTableOffset);
    std::string out(bytes.substr(0, table));
    // New names start right behind the last entry: with the table at 168 and two entries that is
    // 200, and a.mdf with its NUL puts the second name at 206. The header's count is copied
    // unchanged, so newNames must hold one name for each entry, in table order.
    std::uint64_t nameAt = table + kMdsEntrySize * newNames.size();
    std::string names;
    for (size_t k = 0; k < newNames.size(); ++k) {
        appendLe64(out, nameAt);
        out += bytes.substr(table + kMdsEntrySize * k + 8, 8);
        const std::string name = encoded(newNames[k], cp932);
        names += name;
        names += '\0';
        nameAt += name.size() + 1;
    }
    return out + names;
}

}  // namespace bq
