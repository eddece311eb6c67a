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
        auto held = folders.fileNamed(folder, written);
        sheet.files.push_back(held ? std::move(*held) : std::move(written));
    }
    return sheet;
}

}  // namespace

bool FolderSheet::names(std::string_view fileName) const
{
    return std::find(files.begin(), files.end(), fileName) != files.end();
}

const std::vector<FolderSheet>& FolderSheets::of(const std::string& folder, FolderIndex& folders)
{
    const auto known = folders_.find(folder);
    if (known != folders_.end()) return known->second;
    std::vector<FolderSheet>& sheets = folders_[folder];
    for (const FolderEntry& entry : folders.entries(folder)) {
        if (entry.isFolder || entry.isSpecial) continue;
        if (const auto kind = sheetKindOf(entry.name)) sheets.push_back(readSheet(folder, entry.name, *kind, folders));
    }
    return sheets;
}

void FolderSheets::recordPlan(const SetPlan& plan, FolderIndex& folders)
{
    const auto known = folders_.find(plan.folder);
    if (known == folders_.end()) return;
    for (FolderSheet& sheet : known->second) {
        const bool rewritten = std::any_of(plan.rewrites.begin(), plan.rewrites.end(),
                                           [&](const SheetRewrite& rewrite) { return rewrite.name == sheet.name; });
        sheet.name = plan.nameAfter(sheet.name);
        if (rewritten) {
            sheet = readSheet(plan.folder, sheet.name, sheet.kind, folders);
            continue;
        }
        for (std::string& file : sheet.files) file = plan.nameAfter(file);
    }
}

}  // namespace bq
