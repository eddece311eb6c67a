#include "ident/cartridge_readers.h"

#include "ident/header_bytes.h"
#include "platform/crc32.h"
#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/text_codec.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstring>
#include <optional>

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
bool hasCopierHeader(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_size) % 1024 == kSfcCopierHeaderSize;
}

bool isAsciiAlphanumeric(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && std::isalnum(byte);
}

}  // namespace

GbaReader::GbaReader(const ImageContext& context, const MachineInfo& machine) : IdReader(context, machine)
{
    if (!imageFound()) return;
    const auto header = readHeaderField<kGbaHeaderSize>(imagePath_, kGbaHeaderOffset, folders());
    if (!header) return;
    hasIds_ = true;  // a file this long counts as identified, however blank its header
    // A title of 12 bytes runs on into the game code; the cut keeps its own 12. Fields are cut
    // as bytes, before they become UTF-8.
    const std::string_view title = textAt(header->data());
    const std::string_view code = textAt(header->data() + kGbaTitleSize);
    ids_.push_back(cp932ToUtf8(code.substr(0, kGbaGameCodeSize)));
    ids_.push_back(cp932ToUtf8(code));
    ids_.push_back(cp932ToUtf8(title.substr(0, kGbaTitleSize)));
}

N64Reader::N64Reader(const ImageContext& context, const MachineInfo& machine) : IdReader(context, machine)
{
    if (!imageFound()) return;
    const auto header = readHeaderField<kN64CodeSize>(imagePath_, kN64CodeOffset, folders());
    if (!header) return;
    hasIds_ = true;
    const auto& b = *header;
    // In the console's byte order b1 starts the code; in a .v64 image the 16-bit words are
    // swapped, and b1 holds the zero byte that stands before the code.
    const std::string code =
        isAsciiAlphanumeric(b[1]) ? std::string{b[1], b[2], b[3], b[4]} : std::string{b[0], b[3], b[2], b[5]};
    ids_.push_back(cp932ToUtf8(code));
}

FdsReader::FdsReader(const ImageContext& context, const MachineInfo& machine) : IdReader(context, machine)
{
    if (!imageFound()) return;
    const auto header = readHeaderField<kFdsCodeSize>(imagePath_, kFdsCodeOffset, folders());
    if (!header) return;
    hasIds_ = true;
    ids_.push_back(cp932ToUtf8(textAt(header->data())));
}

SfcReader::SfcReader(const ImageContext& context, const MachineInfo& machine) : IdReader(context, machine)
{
    if (!imageFound()) return;
    if (hasCopierHeader(imagePath_)) {
        addFileCrcIdFrom(imagePath_, kSfcCopierHeaderSize, ids_);
    } else if (!this->context().useCrc) {  // else the base construction has added this very text
        addFileCrcId(imagePath_, ids_);
    }
    hasIds_ = !ids_.empty();
}

FcReader::FcReader(const ImageContext& context, const MachineInfo& machine) : IdReader(context, machine)
{
    if (!imageFound()) return;
    hasIds_ = addFileCrcIdFrom(imagePath_, kFcFileHeaderSize, ids_);
}

WsReader::WsReader(const ImageContext& context, const MachineInfo& machine) : IdReader(context, machine)
{
    if (!imageFound()) return;
    // With the CRC option the base construction has added this very text already.
    if (!this->context().useCrc) addFileCrcId(imagePath_, ids_);
    hasIds_ = !ids_.empty();
}

NeoGeoReader::NeoGeoReader(const ImageContext& context, const MachineInfo& machine) : IdReader(context, machine)
{
    if (!imageFound()) return;
    if (fromArchive()) {
        const auto m1 = findByPattern(tempFolder(), "*m1", {"*"}, folders());
        if (!m1.empty()) imagePath_ = m1.front();
    } else {
        selectImage();
        // The file's own name decides; a folder named like "rom1.5" must not.
        const std::string_view name = lastComponent(imagePath_);
        if (name.find("m1.") == std::string_view::npos && name.find("M1.") == std::string_view::npos) return;
    }
    hasIds_ = addFileCrcId(imagePath_, ids_);
}


}  // namespace bq
