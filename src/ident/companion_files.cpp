#include "ident/companion_files.h"

#include "platform/text_codec.h"

#include <unicode/utf8.h>

#include <cstring>

namespace bq {
namespace {

constexpr size_t kMdsCountOffset = 160;
constexpr size_t kMdsTableOffset = 164;
constexpr size_t kMdsHeaderSize = 168;
constexpr size_t kMdsEntrySize = 16;

bool isValidUtf8(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 c;
        U8_NEXT(data, offset, length, c);
        if (c < 0) return false;
    }
    return true;
}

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

std::optional<CueFirstLine> parseCueFirstLine(std::string_view bytes)
{
    std::string_view line = bytes.substr(0, bytes.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t begin = line.find('"');
    size_t end = std::string_view::npos;
    if (begin != std::string_view::npos) {
        end = line.find('"', ++begin);
    } else {
        // FILE name.bin BINARY: the name stands between the first two blanks.
        begin = line.find(' ');
        if (begin == std::string_view::npos) return std::nullopt;
        end = line.find(' ', ++begin);
    }
    if (end == std::string_view::npos) end = line.size();
    const std::string_view name = line.substr(begin, end - begin);
    if (extensionOf(name).empty()) return std::nullopt;
    const bool cp932 = !isValidUtf8(bytes);
    return CueFirstLine{decoded(name, cp932), begin, end, cp932};
}

std::string renameCueDataFile(std::string_view bytes, const CueFirstLine& line, std::string_view newDataName)
{
    std::string out(bytes.substr(0, line.nameBegin));
    out += encoded(newDataName, line.cp932);
    out += bytes.substr(line.nameEnd);
    return out;
}

std::optional<MdsNameTable> parseMdsNameTable(std::string_view bytes)
{
    if (bytes.size() < kMdsHeaderSize) return std::nullopt;
    const std::uint64_t count = readLe32(bytes, kMdsCountOffset);
    const std::uint64_t table = readLe32(bytes, kMdsTableOffset);
    // The table follows the header, which the rewrite keeps as it is.
    if (table < kMdsHeaderSize || table + kMdsEntrySize * count > bytes.size()) return std::nullopt;
    std::vector<std::string_view> rawNames;
    for (std::uint64_t k = 0; k < count; ++k) {
        const size_t nameAt = readLe32(bytes, static_cast<size_t>(table + kMdsEntrySize * k));
        if (nameAt >= bytes.size()) return std::nullopt;
        const size_t nameEnd = bytes.find('\0', nameAt);
        if (nameEnd == std::string_view::npos) return std::nullopt;
        const std::string_view name = bytes.substr(nameAt, nameEnd - nameAt);
        if (extensionOf(name).empty()) return std::nullopt;
        rawNames.push_back(name);
    }
    MdsNameTable result;
    result.cp932 = false;
    for (std::string_view name : rawNames) result.cp932 = result.cp932 || !isValidUtf8(name);
    for (std::string_view name : rawNames) result.names.push_back(decoded(name, result.cp932));
    return result;
}

std::string renameMdsDataFiles(std::string_view bytes, const std::vector<std::string>& newNames, bool cp932)
{
    const size_t table = readLe32(bytes, kMdsTableOffset);
    std::string out(bytes.substr(0, table));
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
