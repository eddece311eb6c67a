#include "ident/cartridge_readers.h"

#include "ident/header_bytes.h"
#include "ident/image_file.h"
#include "platform/crc32.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

constexpr size_t kGbaHeaderOffset = 0xA0;
constexpr size_t kGbaHeaderSize = 18;
constexpr size_t kGbaTitleSize = 12;
constexpr size_t kGbaGameCodeSize = 4;
constexpr size_t kN64CodeOffset = 0x3B;
constexpr size_t kN64CodeSize = 4;
constexpr size_t kFdsCodeOffset = 0x20;
constexpr size_t kFdsCodeSize = 3;
constexpr std::uint64_t kSfcCopierHeaderSize = 512;
constexpr std::uint64_t kFcFileHeaderSize = 16;

// A copier's header is 512 bytes before a ROM made of whole kilobytes; a dump without one has
// nothing to skip.
bool hasCopierHeader(const ByteSource* file)
{
    return file && file->size() % 1024 == kSfcCopierHeaderSize;
}

bool isAsciiAlphanumeric(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && std::isalnum(byte);
}

// How a dump orders the bytes of each 32-bit word: as the console reads them (.z64), with the
// 16-bit halves' bytes swapped (.v64), or the word reversed (.n64). For each order, the file
// offset at which the byte of console offset i stands within its word is i ^ mask.
enum class N64ByteOrder : size_t { Console = 0, HalfSwapped = 1, Reversed = 3 };

// The boot word 0x80371240 as each order stores it; extensions are a habit, not a promise.
struct N64Magic {
    std::array<unsigned char, 4> bytes;
    N64ByteOrder order;
};
constexpr std::array<N64Magic, 3> kN64Magics = {{
    {{0x80, 0x37, 0x12, 0x40}, N64ByteOrder::Console},
    {{0x37, 0x80, 0x40, 0x12}, N64ByteOrder::HalfSwapped},
    {{0x40, 0x12, 0x37, 0x80}, N64ByteOrder::Reversed},
}};

char n64ByteAt(const HeaderBlock& head, size_t consoleOffset, N64ByteOrder order)
{
    return head[consoleOffset ^ static_cast<size_t>(order)];
}

// The order the boot word shows; a dump with another first word gives it away by where the
// code's first letter or digit stands, else it is taken in the console's order.
N64ByteOrder n64ByteOrder(const HeaderBlock& head)
{
    for (const N64Magic& magic : kN64Magics) {
        if (std::equal(magic.bytes.begin(), magic.bytes.end(), reinterpret_cast<const unsigned char*>(head.data())))
            return magic.order;
    }
    for (const N64Magic& magic : kN64Magics) {
        if (isAsciiAlphanumeric(n64ByteAt(head, kN64CodeOffset, magic.order))) return magic.order;
    }
    return N64ByteOrder::Console;
}

}  // namespace

void GbaReader::readIds(ImageFile& image, Identification& found)
{
    const auto head = readHeaderBlock(image.bytes());
    if (!head) return;
    found.identified = true;  // a file this long counts as identified, however blank its header
    const auto header = headerField<kGbaHeaderSize>(*head, kGbaHeaderOffset);
    // A title of 12 bytes runs on into the game code; the cut keeps its own 12. Fields are cut
    // as bytes, before they become UTF-8.
    const std::string_view title = textAt(header.data());
    const std::string_view code = textAt(header.data() + kGbaTitleSize);
    found.ids.push_back(cp932ToUtf8(code.substr(0, kGbaGameCodeSize)));
    found.ids.push_back(cp932ToUtf8(code));
    found.ids.push_back(cp932ToUtf8(title.substr(0, kGbaTitleSize)));
}

void N64Reader::readIds(ImageFile& image, Identification& found)
{
    const auto head = readHeaderBlock(image.bytes());
    if (!head) return;
    found.identified = true;
    const N64ByteOrder order = n64ByteOrder(*head);
    std::string code(kN64CodeSize, '\0');
    for (size_t i = 0; i < kN64CodeSize; ++i) code[i] = n64ByteAt(*head, kN64CodeOffset + i, order);
    found.ids.push_back(cp932ToUtf8(code));
}

void FdsReader::readIds(ImageFile& image, Identification& found)
{
    const auto head = readHeaderBlock(image.bytes());
    if (!head) return;
    found.identified = true;
    found.ids.push_back(cp932ToUtf8(textAt(headerField<kFdsCodeSize>(*head, kFdsCodeOffset).data())));
}

void SfcReader::readIds(ImageFile& image, Identification& found)
{
    if (hasCopierHeader(image.bytes())) {
        addCrcText(found.ids, image.crcFrom(kSfcCopierHeaderSize));
    } else if (!context().useCrc) {  // else the whole file's checksum comes first already
        addCrcText(found.ids, image.crcFrom(0));
    }
    found.identified = holdsAnyId(image, found.ids);
}

void FcReader::readIds(ImageFile& image, Identification& found)
{
    found.identified = addCrcText(found.ids, image.crcFrom(kFcFileHeaderSize));
}

void WsReader::readIds(ImageFile& image, Identification& found)
{
    // With the CRC option the whole file's checksum comes first already.
    if (!context().useCrc) addCrcText(found.ids, image.crcFrom(0));
    found.identified = holdsAnyId(image, found.ids);
}

void NeoGeoReader::readIds(ImageFile& image, Identification& found)
{
    if (found.fromArchive) {
        const auto m1 = findByPattern(tempFolder(), "*m1", {"*"}, folders());
        if (!m1.empty()) found.image = m1.front();
    } else {
        // The file's own name decides; a folder named like "rom1.5" must not.
        const std::string_view name = lastComponent(found.image);
        if (name.find("m1.") == std::string_view::npos && name.find("M1.") == std::string_view::npos) return;
    }
    const std::string crc = found.image == image.path() ? image.crcFrom(0) : fileCrcText(found.image);
    found.identified = addCrcText(found.ids, crc);
}

}  // namespace bq
