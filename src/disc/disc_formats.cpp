#include "disc/disc_formats.h"

#include "disc/clone_cd.h"
#include "disc/cue_sheet.h"
#include "disc/disc_juggler.h"
#include "disc/gdi_list.h"
#include "disc/nero_image.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace bq {
namespace {

struct Format {
    std::string_view extension;  // lower case, with its dot
    DiscFormat format;
    std::optional<TrackTable> (*parse)(const std::string& path);
};

constexpr std::array<Format, 5> kFormats{{
    {".ccd", DiscFormat::CloneCd, &parseCloneCdFile},
    {".cdi", DiscFormat::DiscJuggler, &parseDiscJugglerFile},
    {".cue", DiscFormat::CueSheet, &parseCueSheetFile},
    {".gdi", DiscFormat::Gdi, &parseGdiListFile},
    {".nrg", DiscFormat::Nero, &parseNeroFile},
}};

std::string lowerExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

std::optional<TrackTable> readTrackTable(const std::string& path)
{
    const std::string extension = lowerExtension(path);
    for (const Format& format : kFormats) {
        if (format.extension != extension) continue;
        auto table = format.parse(path);
        if (table) table->format = format.format;
        return table;
    }
    return std::nullopt;
}

}  // namespace bq
