#include "ident/disc_readers.h"

#include "database/title_database.h"
#include "disc/cd_sector.h"
#include "disc/chd_image.h"
#include "disc/disc_image.h"
#include "disc/gamecube_container.h"
#include "disc/iso_file_system.h"
#include "ident/disc_ids.h"
#include "ident/header_bytes.h"
#include "ident/image_file.h"
#include "ident/virtual_drive.h"
#include "platform/crc32.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace bq {
namespace {

constexpr size_t kSectorSize = kCdUserDataBytes;
constexpr size_t kNgcCodeSize = 4;
constexpr size_t kNgcHeadSize = 16;
constexpr size_t kNgcNameOffset = 0x20;
constexpr size_t kNgcNameSize = 256;
constexpr std::string_view kSegaMark = "SEGA";
constexpr size_t kSsNumberInPlainSector = 32;
constexpr size_t kSsNumberInRawSector = kSsNumberInPlainSector + kCdSyncHeaderBytes;
constexpr size_t kSsNumberSize = 16;
constexpr size_t kMegaCdSummedBytes = 512;
constexpr std::int64_t kNeoGeoCdSector = 16;
constexpr size_t kNeoGeoCdTextOffset = 28;
constexpr size_t kNeoGeoCdTextSize = 36;
constexpr std::int32_t kPceCdSummedSectors = 128;
constexpr std::uint64_t kPceCdRawHeader = kCdSyncHeaderBytes;
constexpr std::uint64_t kMinimumTrackFileSize = 1024;
constexpr size_t kBootLineLimit = 256;
// A SYSTEM.CNF is a few lines; a longer one is read no further than this for its boot line.
constexpr std::uint64_t kSystemCnfLimit = 1 << 20;

std::string beforeFirstSpace(std::string_view text)
{
    return std::string(text.substr(0, text.find(' ')));
}

std::string textOf(std::span<const std::uint8_t> bytes)
{
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t{0}));
}

// The checksum text of a file of the mounted disc; none when it cannot be read whole or its
// checksum is the one that stands for a missing file.
std::optional<std::string> driveFileCrc(VirtualDrive& drive, std::string_view path)
{
    const auto file = drive.openFile(path);
    if (!file) return std::nullopt;
    std::string text = sourceCrcText(*file);
    if (text == kMissingCrc) return std::nullopt;
    return text;
}

// The first line of the file that holds "BOOT", without its line end.
std::optional<std::string> firstBootLine(const ByteSource& file)
{
    std::string text(static_cast<size_t>(std::min(file.size(), kSystemCnfLimit)), '\0');
    text.resize(file.readAt(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())));
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.find("BOOT") != std::string_view::npos) {
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            return std::string(line);
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// The identifier of a PlayStation 2 disc on the drive: its boot product code, or the checksum of
// the boot file SYSTEM.CNF names, or without SYSTEM.CNF that of PSX.EXE.
std::optional<std::string> ps2BootId(VirtualDrive& drive)
{
    const auto systemCnf = drive.openFile("SYSTEM.CNF");
    if (!systemCnf) return driveFileCrc(drive, "PSX.EXE");
    const auto line = firstBootLine(*systemCnf);
    if (!line) return std::nullopt;
    const BootName name = bootNameId(*line);
    if (const auto* code = std::get_if<BootProductCode>(&name)) return code->code;
    if (const auto* path = std::get_if<BootPath>(&name)) return driveFileCrc(drive, path->path);
    return std::nullopt;
}

// The track a Dreamcast boots from: a GD-ROM's first high-density data track, else the last
// track, where the boot area of a CD-R's last session lies.
std::int32_t dreamcastBootTrack(const DiscImage& image)
{
    if (image.format() == DiscFormat::Gdi && image.fileSystemPlace().firstSector > 0)
        return image.fileSystemPlace().track;
    return image.trackCount() - 1;
}

// The Dreamcast product number of the boot area at the start of the boot track in the file that
// holds it, or at the image file's start when the image has no tracks or the track's start lies
// outside its file.
std::string dreamcastProductNumber(ImageFile& imageFile)
{
    DiscImage& image = imageFile.disc();
    if (!image.isOpen() || image.trackCount() == 0) {
        const ByteSource* file = imageFile.bytes();
        return file ? dcProductNumber(*file, 0) : std::string();
    }
    const std::int32_t track = dreamcastBootTrack(image);
    // A track's source is its file, or a CHD track of its own read from its first sector.
    const ByteSource* source = image.trackSource(track);
    if (!source) return {};
    const std::uint64_t offset = image.format() == DiscFormat::Chd ? 0 : image.reader().trackDataOffset(track);
    return dcProductNumber(*source, offset <= source->size() ? offset : 0);
}

// 2048 bytes of each stored sector from first on, stride apart, one after another into out; a
// sector past the end of the file leaves its zeros.
void readStrided(const ByteSource& file, std::uint64_t first, std::uint64_t stride, std::span<std::uint8_t> out)
{
    const size_t sectors = out.size() / kSectorSize;
    if (sectors == 0 || stride < kSectorSize || first >= file.size()) return;
    std::vector<std::uint8_t> run((sectors - 1) * stride + kSectorSize);
    const size_t got = file.readAt(first, run);
    for (size_t i = 0; i < sectors && i * stride < got; ++i)
        std::copy_n(run.begin() + static_cast<std::ptrdiff_t>(i * stride), std::min(kSectorSize, got - i * stride),
                    out.begin() + static_cast<std::ptrdiff_t>(i * kSectorSize));
}

// Whether the disc image opened; when not, found keeps the image's reason why.
bool opened(const DiscImage& image, Identification& found)
{
    if (!image.isOpen()) found.failure = image.failure();
    return image.isOpen();
}

}  // namespace

void NgcReader::readIds(ImageFile& image, Identification& found)
{
    const ByteSource* disc = image.bytes();
    // A compressed container is read through its own map; its disc header lies in its first
    // block, so nothing else of the file is read.
    std::unique_ptr<ByteSource> container;
    if (disc) {
        auto opened = openGameCubeContainer(*disc);
        if (!opened) {
            found.failure = opened.failure();
            return;
        }
        container = std::move(*opened);
        if (container) disc = container.get();
    }
    const auto head = readHeaderBlock(disc);
    if (!head) {
        // A plain file this short is simply no disc; a container whose first block fails its
        // check or its decoding is damaged, and says so.
        if (container) found.failure = "the block holding the disc header is damaged or cut short";
        return;
    }
    found.identified = true;
    const auto codes = headerField<kNgcHeadSize>(*head, 0);
    const auto name = headerField<kNgcNameSize>(*head, kNgcNameOffset);
    const std::string_view code = textAt(codes.data());
    found.ids.push_back(cp932ToUtf8(code.substr(0, kNgcCodeSize)));
    found.ids.push_back(cp932ToUtf8(code));
    found.ids.push_back(cp932ToUtf8(textAt(name.data())));
}

void PsReader::readIds(ImageFile& image, Identification& found)
{
    if (!opened(image.disc(), found)) return;
    IsoFileSystem& disc = image.fileSystem();
    if (!disc.isOpen()) return;
    const std::int32_t systemCnf = disc.loadFile("SYSTEM.CNF");
    if (systemCnf < 0) {
        found.identified = addCrcText(found.ids, disc.fileCrc("PSX.EXE"));
        return;
    }
    const auto data = disc.loadedData(systemCnf).first(static_cast<size_t>(disc.loadedLength(systemCnf)));
    const auto boot = std::search(data.begin(), data.end(), std::begin("BOOT"), std::end("BOOT") - 1);
    if (boot == data.end()) return;
    const auto lineBytes = std::span(boot, std::min<size_t>(kBootLineLimit, static_cast<size_t>(data.end() - boot)));
    const BootName name = bootNameId(textOf(lineBytes));
    if (const auto* code = std::get_if<BootProductCode>(&name)) {
        found.ids.push_back(code->code);
        found.identified = true;
    } else if (const auto* path = std::get_if<BootPath>(&name)) {
        found.identified = addCrcText(found.ids, disc.fileCrc(path->path));
    }
}

Ps2Reader::Ps2Reader(const ImageContext& context, const MachineInfo& machine) : IdReader(context, machine) {}

Ps2Reader::Ps2Reader(const ImageContext& context, const MachineInfo& machine, VirtualDrive& drive)
    : IdReader(context, machine), drive_(&drive)
{
}

void Ps2Reader::readIds(ImageFile& image, Identification& found)
{
    std::unique_ptr<VirtualDrive> ownDrive;
    if (!drive_)
        ownDrive = createVirtualDrive(context().daemonToolsPath, context().daemonDrive, context().abortRequested);
    VirtualDrive& drive = drive_ ? *drive_ : *ownDrive;
    if (!drive.mount(image.path())) {
        // A mount cut short by a stop says nothing of the image.
        found.aborted = context().abortRequested && context().abortRequested->load();
        return;
    }
    const auto id = ps2BootId(drive);
    // An image the drive could not open says why, as the other disc readers' images do.
    found.failure = drive.failure();
    // The drive is emptied whatever was found; an identifier counts only when that could start.
    const bool unmounted = drive.unmount();
    if (!id) return;
    found.ids.push_back(*id);
    found.identified = unmounted;
}

void DcReader::readIds(ImageFile& image, Identification& found)
{
    const bool discOpened = opened(image.disc(), found);
    // An image that does not open may still hold a boot area from its first byte on.
    const std::string number = dreamcastProductNumber(image);
    if (!number.empty()) found.ids.push_back(number);
    if (discOpened) {
        IsoFileSystem& disc = image.fileSystem();
        addCrcText(found.ids, disc.fileCrc("0GDTEX.PVR"));
        addCrcText(found.ids, disc.fileCrc("1ST_READ.BIN"));
    }
    found.identified = holdsAnyId(image, found.ids);
}

void SsReader::readIds(ImageFile& image, Identification& found)
{
    std::optional<HeaderBlock> head;
    if (hasChdExtension(image.path())) {
        // A CHD's first track is read as a plain image file would be.
        if (opened(image.disc(), found)) head = readHeaderBlock(image.disc().trackSource(0));
    } else {
        head = readHeaderBlock(image.bytes());
    }
    if (!head) return;
    found.identified = true;
    // A 2048-byte image starts with the first sector's data; a raw one with its sync and header.
    const bool plain = std::string_view(head->data(), kSegaMark.size()) == kSegaMark;
    const auto number = headerField<kSsNumberSize>(*head, plain ? kSsNumberInPlainSector : kSsNumberInRawSector);
    // GS-9001 is kept as GS9001: a database line splits its identifiers at punctuation, so the
    // number as printed could never be found.
    found.ids.push_back(cp932ToUtf8(withoutIdSeparators(beforeFirstSpace(textAt(number.data())))));
}

void MegaCdReader::readIds(ImageFile& image, Identification& found)
{
    DiscImage& disc = image.disc();
    if (!opened(disc, found)) return;
    std::array<std::uint8_t, kSectorSize> sector{};
    if (!disc.readSectors(0, sector, 0, 1)) return;
    found.identified = addBufferCrcId(found.ids, std::span(sector).first(kMegaCdSummedBytes));
}

void NeoGeoCdReader::readIds(ImageFile& image, Identification& found)
{
    DiscImage& disc = image.disc();
    if (!opened(disc, found)) return;
    // Sector 16 as stored: a mode-2 sector past its subheader, any other from its first byte.
    std::array<std::uint8_t, kSectorSize> sector{};
    if (!disc.readSectors(0, sector, kNeoGeoCdSector, 1)) return;
    const auto text = std::span(sector).subspan(kNeoGeoCdTextOffset, kNeoGeoCdTextSize);
    found.ids.push_back(cp932ToUtf8(beforeFirstSpace(textOf(text))));
    found.identified = true;
}

void PceCdReader::readIds(ImageFile& image, Identification& found)
{
    DiscImage& disc = image.disc();
    if (!opened(disc, found)) return;
    const std::int32_t track = disc.trackCount() > 0 ? 1 : 0;
    const bool chd = disc.format() == DiscFormat::Chd;
    // A CHD's track is a source of its own; any other is read from the file the image lists for
    // it (a plain image's one track lists none past the first).
    const bool listed = chd || !disc.reader().trackFileName(track).empty();
    const ByteSource* file = listed ? disc.trackSource(track) : nullptr;
    if (!file || file->size() < kMinimumTrackFileSize) return;
    const std::uint64_t base = disc.reader().trackDataOffset(track);
    const std::uint64_t stride = disc.reader().trackSectorSize(track);
    // A DiscJuggler track is stored as its description says, a CHD's as its track list says;
    // the others as raw mode-1 sectors.
    const std::uint64_t skip = disc.format() == DiscFormat::DiscJuggler ? disc.userDataOffset(track)
                               : chd ? disc.userDataOffset(track, SectorView::UserData)
                                     : kPceCdRawHeader;
    std::vector<std::uint8_t> sectors(kPceCdSummedSectors * kSectorSize, 0);
    readStrided(*file, base + skip, stride, sectors);
    found.identified = addBufferCrcId(found.ids, sectors);
}

}  // namespace bq
