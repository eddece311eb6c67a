#include "ident/dat_identifiers.h"

#include "database/title_database.h"

#include <algorithm>
#include <cctype>

namespace bq {
namespace {

bool isAsciiAlphanumeric(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && std::isalnum(byte);
}

bool allAlphanumeric(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isAsciiAlphanumeric);
}

std::string upperCase(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> pieces(std::string_view serial)
{
    std::vector<std::string_view> found;
    size_t at = 0;
    while (at < serial.size()) {
        const size_t start = serial.find_first_not_of(kIdSeparators, at);
        if (start == std::string_view::npos) break;
        const size_t end = std::min(serial.find_first_of(kIdSeparators, start), serial.size());
        found.push_back(serial.substr(start, end - start));
        at = end;
    }
    return found;
}

// A cartridge or GameCube header's game code from a product number that frames it: AGB-ABCJ-JPN
// and AGB-P-ABCJ give ABCJ, NUS-NSMJ-JPN gives NSMJ, DL-DOL-GALE-USA gives GALE, FMC-ZEL gives
// ZEL. The code is the first piece of its length after the leading one; a serial that is a
// single piece must be the code itself.
std::optional<std::string> headerCode(std::string_view serial, size_t length)
{
    const std::vector<std::string_view> parts = pieces(serial);
    const auto isCode = [length](std::string_view part) { return part.size() == length && allAlphanumeric(part); };
    if (parts.size() == 1) return isCode(parts[0]) ? std::optional<std::string>(parts[0]) : std::nullopt;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (isCode(parts[i])) return std::string(parts[i]);
    }
    return std::nullopt;
}

// A product number as a boot area holds it: cut at its first space, no longer than the field
// the reader reads, without punctuation (a database line would split it there).
std::optional<std::string> bootAreaNumber(std::string_view serial, size_t field)
{
    serial = serial.substr(0, field);
    serial = serial.substr(0, serial.find(' '));
    std::string id = withoutIdSeparators(serial);
    return allAlphanumeric(id) ? std::optional<std::string>(std::move(id)) : std::nullopt;
}

// A PlayStation boot file's product code (SLUS_005.94 read as SLUS00594): the reader upper-cases
// it and keeps at least the four characters before "_" and one after.
std::optional<std::string> bootFileCode(std::string_view serial)
{
    std::string id = upperCase(withoutIdSeparators(serial));
    return id.size() >= 5 && allAlphanumeric(id) ? std::optional<std::string>(std::move(id)) : std::nullopt;
}

constexpr size_t kGameCodeLength = 4;
constexpr size_t kFdsCodeLength = 3;
constexpr size_t kDcNumberField = 8;
constexpr size_t kSsNumberField = 16;

// The ROM's name before its extension ends in m1, as the Neo Geo reader looks for it.
bool isM1Rom(std::string_view name)
{
    name = name.substr(name.find_last_of("/\\") == std::string_view::npos ? 0 : name.find_last_of("/\\") + 1);
    const std::string_view stem = name.substr(0, name.rfind('.'));
    return stem.size() >= 2 && std::tolower(static_cast<unsigned char>(stem[stem.size() - 2])) == 'm' &&
           stem.back() == '1';
}

}  // namespace

DatIdSource datIdSource(MachineKind machine)
{
    switch (machine) {
        case MachineKind::Ngc:
        case MachineKind::Gba:
        case MachineKind::Ps:
        case MachineKind::Ps2:
        case MachineKind::Dc:
        case MachineKind::N64:
        case MachineKind::Fds:
        case MachineKind::Ss:
            return DatIdSource::Serial;
        case MachineKind::Sfc:
        case MachineKind::Fc:
        case MachineKind::Ws:
            return DatIdSource::RomCrc;
        case MachineKind::NeoGeo:
            return DatIdSource::M1Crc;
        case MachineKind::None:
        case MachineKind::MegaCd:
        case MachineKind::NeoGeoCd:
        case MachineKind::PceCd:
            return DatIdSource::None;
    }
    return DatIdSource::None;
}

std::optional<std::string> serialIdentifier(MachineKind machine, std::string_view serial)
{
    serial = trimmed(serial);
    switch (machine) {
        case MachineKind::Ngc:
        case MachineKind::Gba:
        case MachineKind::N64:
            return headerCode(serial, kGameCodeLength);
        case MachineKind::Fds:
            return headerCode(serial, kFdsCodeLength);
        case MachineKind::Ps:
        case MachineKind::Ps2:
            return bootFileCode(serial);
        case MachineKind::Dc:
            return bootAreaNumber(serial, kDcNumberField);
        case MachineKind::Ss:
            return bootAreaNumber(serial, kSsNumberField);
        default:
            return std::nullopt;
    }
}

std::optional<std::string> crcIdentifier(std::string_view crc)
{
    if (crc.size() != 8 ||
        !std::all_of(crc.begin(), crc.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    std::string id = upperCase(std::string(crc));
    if (id == "FFFFFFFF") return std::nullopt;
    return id;
}

std::vector<std::string> splitSerials(std::string_view field)
{
    std::vector<std::string> serials;
    while (true) {
        const size_t end = field.find_first_of(",;");
        const std::string_view serial = trimmed(field.substr(0, end));
        if (!serial.empty()) serials.emplace_back(serial);
        if (end == std::string_view::npos) return serials;
        field.remove_prefix(end + 1);
    }
}

DatGameIds datGameIds(MachineKind machine, const DatGame& game, bool wholeFileCrcs)
{
    DatGameIds found;
    const auto add = [&found](std::string id) {
        if (std::find(found.ids.begin(), found.ids.end(), id) == found.ids.end()) found.ids.push_back(std::move(id));
    };
    const DatIdSource source = datIdSource(machine);
    if (source == DatIdSource::Serial) {
        std::vector<std::string_view> fields(game.serials.begin(), game.serials.end());
        for (const DatRom& rom : game.roms) fields.push_back(rom.serial);
        for (const std::string_view field : fields) {
            for (const std::string& serial : splitSerials(field)) {
                if (auto id = serialIdentifier(machine, serial)) {
                    add(std::move(*id));
                } else {
                    found.problems.push_back({DatIdProblem::BadSerial, serial});
                }
            }
        }
    }
    for (const DatRom& rom : game.roms) {
        const bool wanted =
            wholeFileCrcs || source == DatIdSource::RomCrc || (source == DatIdSource::M1Crc && isM1Rom(rom.name));
        if (!wanted || rom.crc.empty()) continue;  // a ROM not dumped has no checksum
        if (auto id = crcIdentifier(rom.crc)) {
            add(std::move(*id));
        } else {
            found.problems.push_back({DatIdProblem::BadCrc, rom.crc});
        }
    }
    return found;
}

}  // namespace bq
