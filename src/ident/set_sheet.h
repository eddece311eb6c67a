#pragma once

// The sheets of a disc set: files that name the set's data files inside (a cue sheet on its
// FILE lines, a .gdi list on its track lines, an .mds file in its name table). What a sheet
// names, and the sheet rewritten to name files by new names, every other byte kept.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

enum class SheetKind { Cue, Gdi, Mds };

// Which kinds of sheet a machine's sets follow.
struct SheetKinds {
    bool cue = false;
    bool gdi = false;
    bool mds = false;

    bool follows(SheetKind kind) const;
};

// Sheets are small; anything larger under such a name is not one.
inline constexpr size_t kMaxSheetSize = 16 * 1024 * 1024;

// The kind of sheet a file name says (its extension, in any case); none for another file.
std::optional<SheetKind> sheetKindOf(std::string_view fileName);

// The data-file names a sheet holds, as UTF-8 names in the sheet's folder; names with a folder
// in them are left out. An .mds table's "*.mdf" stands for the sheet's own base name.
std::vector<std::string> namesInSheet(SheetKind kind, std::string_view bytes, std::string_view sheetName);

// The new name of a data file the sheet names, or none when it keeps its name.
using NewNameOf = std::function<std::optional<std::string>(std::string_view name)>;

// The sheet naming each data file by its new name; none when a new name cannot stand in such a
// sheet (a .gdi list holds no double quote or line break). The bytes come back unchanged when
// no name changes.
std::optional<std::string> rewriteSheet(SheetKind kind, std::string_view bytes, std::string_view sheetName,
                                        const NewNameOf& newNameOf);

}  // namespace bq
