/*
 * Keeps, for each folder path, its sheets and two lookup maps over them, one by sheet name and one
 * by named file. Lookups go through folder(), which reads a folder at the first request and
 * afterwards hands back the kept record. Both maps hold positions in the sheets vector, so its
 * elements must not be removed or reordered. recordPlan() edits a kept record in place once files
 * have been moved.
 */
#include "ident/folder_sheets.h"

#include "ident/set_plan.h"
#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/text_file.h"

#include <algorithm>

namespace bq {
namespace {

FolderSheet readSheet(const std::string& folder, const std::string& name, SheetKind kind, FolderIndex& folders)
{
    FolderSheet sheet{name, kind, {}};
    const auto bytes = readFileBytes(childPath(folder, name), kMaxSheetSize);
    if (!bytes) return sheet;
    for (std::string& written : namesInSheet(kind, *bytes, name)) {
        // The listing's spelling is taken because the maps compare names exactly, case included.
        auto held = folders.fileNamed(folder, written);
        sheet.files.push_back(held ? std::move(*held) : std::move(written));
    }
    return sheet;
}

}  // namespace

FolderSheets::Folder& FolderSheets::folder(const std::string& path, FolderIndex& folders)
{
    const auto known = folders_.find(path);
    if (known != folders_.end()) return known->second;
    // Inserted before the listing, so a folder without sheets also leaves a record and is not
    // listed again.
    Folder& folder = folders_[path];
    folders.forEachEntry(path, [&](const FolderEntry& entry) {
        if (entry.isFolder || entry.isSpecial) return;
        const auto kind = sheetKindOf(entry.name);
        if (!kind) return;
        folder.sheets.push_back(readSheet(path, entry.name, *kind, folders));
        index(folder, folder.sheets.size() - 1);
    });
    return folder;
}

void FolderSheets::index(Folder& folder, size_t at)
{
    const FolderSheet& sheet = folder.sheets[at];
    folder.byName[sheet.name] = at;
    // A file written twice in one sheet gets two entries with the same position, which is why the
    // searches drop repeats.
    for (const std::string& file : sheet.files) folder.byFile.emplace(file, at);
}

void FolderSheets::unindex(Folder& folder, size_t at)
{
    const FolderSheet& sheet = folder.sheets[at];
    folder.byName.erase(sheet.name);
    for (const std::string& file : sheet.files) {
        const auto [first, last] = folder.byFile.equal_range(file);
        // Other sheets may name the same file, so only entries with this position go.
        for (auto it = first; it != last;) it = it->second == at ? folder.byFile.erase(it) : std::next(it);
    }
}

const std::vector<FolderSheet>& FolderSheets::of(const std::string& path, FolderIndex& folders)
{
    return folder(path, folders).sheets;
}

const FolderSheet* FolderSheets::named(const std::string& path, std::string_view name, FolderIndex& folders)
{
    Folder& sheets = folder(path, folders);
    const auto found = sheets.byName.find(name);
    return found == sheets.byName.end() ? nullptr : &sheets.sheets[found->second];
}

std::vector<const FolderSheet*> FolderSheets::naming(const std::string& path, std::string_view fileName,
                                                     FolderIndex& folders)
{
    Folder& sheets = folder(path, folders);
    std::vector<const FolderSheet*> found;
    const auto [first, last] = sheets.byFile.equal_range(fileName);
    for (auto it = first; it != last; ++it) {
        const FolderSheet* sheet = &sheets.sheets[it->second];
        if (std::find(found.begin(), found.end(), sheet) == found.end()) found.push_back(sheet);
    }
    return found;
}

void FolderSheets::recordPlan(const SetPlan& plan, FolderIndex& folders)
{
    const auto known = folders_.find(plan.folder);
    // A folder not read yet needs no update: its first lookup reads it as the plan left it.
    if (known == folders_.end()) return;
    Folder& sheets = known->second;
    // The sheets the plan touches: those it moved or rewrote, and those naming a moved file.
    std::vector<size_t> touched;
    const auto touch = [&](size_t at) {
        // A sheet may be reached through its own move, its files and a rewrite; kept once, it is
        // renamed once.
        if (std::find(touched.begin(), touched.end(), at) == touched.end()) touched.push_back(at);
    };
    for (const PlannedMove& move : plan.moves) {
        if (const auto sheet = sheets.byName.find(move.from); sheet != sheets.byName.end()) touch(sheet->second);
        const auto [first, last] = sheets.byFile.equal_range(move.from);
        for (auto it = first; it != last; ++it) touch(it->second);
    }
    for (const SheetRewrite& rewrite : plan.rewrites) {
        if (const auto sheet = sheets.byName.find(rewrite.name); sheet != sheets.byName.end()) touch(sheet->second);
    }
    for (const size_t at : touched) {
        // Must come before the renaming, as the old entries are found by the names the sheet still
        // holds.
        unindex(sheets, at);
        FolderSheet& sheet = sheets.sheets[at];
        // Decided while the sheet has its old name, the one rewrites are matched by.
        const bool rewritten = std::any_of(plan.rewrites.begin(), plan.rewrites.end(),
                                           [&](const SheetRewrite& rewrite) { return rewrite.name == sheet.name; });
        sheet.name = plan.nameAfter(sheet.name);
        if (rewritten) {
            // This reads the disk under the new name, so the plan must already be carried out
            // there.
            sheet = readSheet(plan.folder, sheet.name, sheet.kind, folders);
        } else {
            for (std::string& file : sheet.files) file = plan.nameAfter(file);
        }
        index(sheets, at);
    }
}

}  // namespace bq
