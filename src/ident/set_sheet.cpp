/*
 * Recognises sheets by extension, lists the data files they name and rewrites them with new names.
 * Listing and rewriting each branch on the kind and leave the parsing to the readers of that
 * format. A .gdi list or .mds table that does not parse counts as naming nothing: it yields no
 * names and its bytes come back unchanged.
 */
#include "ident/set_sheet.h"

#include "disc/cue_file_list.h"
#include "disc/gdi_list.h"
#include "ident/companion_files.h"
#include "platform/wildcard.h"

namespace bq {
namespace {

// Both separators are refused, so "sub\track.bin" is left out as well as "sub/track.bin". Only
// namesInSheet applies this test: rewriteMds can ask newNameOf about a name that was never listed.
bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

// An .mds table's "*" stands for the base name of the .mds file itself.
std::string mdsReference(std::string_view stored, std::string_view sheetName)
{
    if (stored.empty() || stored.front() != '*') return std::string(stored);
    // The last dot counts: "*.mdf" in "game.v2.mds" becomes "game.v2.mdf". Without a dot, npos
    // makes substr take the whole sheet name.
    const size_t dot = sheetName.rfind('.');
    return std::string(sheetName.substr(0, dot)) + std::string(stored.substr(1));
}

std::optional<std::string> rewriteMds(std::string_view bytes, std::string_view sheetName, const NewNameOf& newNameOf)
{
    const auto table = parseMdsNameTable(bytes);
    if (!table) return std::string(bytes);
    bool changed = false;
    std::vector<std::string> names;
    for (const std::string& stored : table->names) {
        std::string referenced = mdsReference(stored, sheetName);
        if (auto renamed = newNameOf(referenced)) {
            // Compared with the resolved name, not the stored one, so expanding "*" alone is no
            // change, nor is a new name equal to the old.
            changed = changed || *renamed != referenced;
            referenced = std::move(*renamed);
        }
        // One entry per stored name, in table order, renamed or not. Once any name changes, the
        // others are passed on resolved too: "*.mdf" goes as "game.mdf".
        names.push_back(std::move(referenced));
    }
    if (!changed) return std::string(bytes);
    return renameMdsDataFiles(bytes, names, table->cp932);
}

}  // namespace

bool SheetKinds::follows(SheetKind kind) const
{
    switch (kind) {
        case SheetKind::Cue:
            return cue;
        case SheetKind::Gdi:
            return gdi;
        case SheetKind::Mds:
            return mds;
    }
    return false;
}

std::optional<SheetKind> sheetKindOf(std::string_view fileName)
{
    const std::string_view extension = extensionOf(fileName);
    if (equalsIgnoringCase(extension, ".cue")) return SheetKind::Cue;
    if (equalsIgnoringCase(extension, ".gdi")) return SheetKind::Gdi;
    if (equalsIgnoringCase(extension, ".mds")) return SheetKind::Mds;
    return std::nullopt;
}

std::vector<std::string> namesInSheet(SheetKind kind, std::string_view bytes, std::string_view sheetName)
{
    std::vector<std::string> names;
    const auto add = [&](std::string name) {
        if (isPlainFileName(name)) names.push_back(std::move(name));
    };
    switch (kind) {
        case SheetKind::Cue:
            for (const CueDataFile& file : parseCueFileList(bytes).files) add(file.name);
            break;
        case SheetKind::Gdi:
            if (const auto list = readGdiList(bytes)) {
                for (const GdiTrackLine& track : list->tracks) add(track.fileName);
            }
            break;
        case SheetKind::Mds:
            if (const auto table = parseMdsNameTable(bytes)) {
                for (const std::string& stored : table->names) add(mdsReference(stored, sheetName));
            }
            break;
    }
    return names;
}

std::optional<std::string> rewriteSheet(SheetKind kind, std::string_view bytes, std::string_view sheetName,
                                        const NewNameOf& newNameOf)
{
    switch (kind) {
        case SheetKind::Cue:
            return rewriteCueFileNames(bytes, parseCueFileList(bytes), newNameOf);
        case SheetKind::Gdi: {
            const auto list = readGdiList(bytes);
            if (!list) return std::string(bytes);
            return renameGdiTrackFiles(bytes, *list, newNameOf);
        }
        case SheetKind::Mds:
            return rewriteMds(bytes, sheetName, newNameOf);
    }
    // Reached only by a value outside the enumerators.
    return std::string(bytes);
}

}  // namespace bq
