/*
 * Remembers for each folder which data files its cue sheets name, as fold keys so that case does
 * not matter. The first question about a folder reads all its sheets, and later ones are answered
 * from memory. Changes made meanwhile are therefore seen only when recordMove or recordRewrite
 * reports them.
 */
#include "ident/cue_sheet_index.h"

#include "ident/companion_files.h"
#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/text_file.h"
#include "platform/wildcard.h"

#include <algorithm>

namespace bq {
namespace {

// Cue sheets are small; anything larger under such a name is not one.
constexpr size_t kMaxSheetSize = 16 * 1024 * 1024;

bool isCueSheetName(std::string_view name)
{
    return foldKey(extensionOf(name)) == foldKey(".cue");
}

std::vector<std::string> dataKeysOf(const std::string& sheetPath)
{
    std::vector<std::string> keys;
    const auto bytes = readFileBytes(sheetPath, kMaxSheetSize);
    // A sheet that cannot be read stays in the index with no keys, so it names nothing.
    if (!bytes) return keys;
    for (const CueFileReference& reference : parseCueSheetFiles(*bytes).files) keys.push_back(foldKey(reference.dataName));
    return keys;
}

}  // namespace

CueSheetIndex::SheetFiles& CueSheetIndex::sheetsOf(const std::string& folder, FolderIndex& folders)
{
    const auto known = folders_.find(folder);
    if (known != folders_.end()) return known->second;
    // References into a std::map survive later insertions, so the result stays valid when other
    // folders are added.
    SheetFiles& sheets = folders_[folder];
    for (const FolderEntry& entry : folders.entries(folder)) {
        if (!entry.isFolder && isCueSheetName(entry.name))
            sheets.emplace(entry.name, dataKeysOf(childPath(folder, entry.name)));
    }
    return sheets;
}

std::vector<std::string> CueSheetIndex::sheetsNaming(const std::string& folder, std::string_view dataName,
                                                     FolderIndex& folders)
{
    const std::string key = foldKey(dataName);
    std::vector<std::string> naming;
    for (const auto& [sheet, keys] : sheetsOf(folder, folders)) {
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) naming.push_back(sheet);
    }
    return naming;
}

void CueSheetIndex::recordMove(const std::string& folder, const std::string& oldName, const std::string& newName)
{
    const auto known = folders_.find(folder);
    // A folder not indexed yet needs no update, as its sheets are read when it is first asked
    // about.
    if (known == folders_.end()) return;
    auto node = known->second.extract(oldName);
    if (node.empty()) return;
    // Changing the key of the extracted node keeps the list of data files without reading the
    // sheet again.
    node.key() = newName;
    known->second.insert(std::move(node));
}

void CueSheetIndex::recordRewrite(const std::string& folder, const std::string& sheetName)
{
    const auto known = folders_.find(folder);
    if (known == folders_.end()) return;
    // The sheet is read here and now, so its new content must already be on disk under sheetName.
    known->second[sheetName] = dataKeysOf(childPath(folder, sheetName));
}

}  // namespace bq
