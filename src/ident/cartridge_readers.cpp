#include "ident/cartridge_readers.h"

#include "ident/header_bytes.h"
#include "ident/image_file.h"
#include "platform/crc32.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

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
constexpr size_t kN64CodeOffset = 0x3A;
constexpr size_t kN64CodeSize = 6;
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
    const auto b = headerField<kN64CodeSize>(*head, kN64CodeOffset);
    // In the console's byte order b1 starts the code; in a .v64 image the 16-bit words are
    // swapped, and b1 holds the zero byte that stands before the code.
    const std::string code =
        isAsciiAlphanumeric(b[1]) ? std::string{b[1], b[2], b[3], b[4]} : std::string{b[0], b[3], b[2], b[5]};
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
