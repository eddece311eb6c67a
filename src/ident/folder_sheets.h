#pragma once

#include "ident/set_sheet.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

class FolderIndex;
struct SetPlan;

// A sheet of a folder and the files it names, each by the name the folder holds it under (in
// another case than the sheet writes it, it may be), or as written when the folder has none.
struct FolderSheet {
    std::string name;
    SheetKind kind = SheetKind::Cue;
    std::vector<std::string> files;
};

// The sheets of each folder, read once for a job, so that listing candidates and gathering sets
// need not read them again; plans carried out keep them current. Lookups by sheet and by named
// file are logarithmic, so a folder of many sets costs in proportion to its files. Not shared
// between threads.
class FolderSheets {
public:
    // Every sheet of the folder, of any kind, in name order as first listed.
    const std::vector<FolderSheet>& of(const std::string& folder, FolderIndex& folders);
    // The sheet of that name; none when the folder has no such sheet.
    const FolderSheet* named(const std::string& folder, std::string_view name, FolderIndex& folders);
    // The sheets of the folder that name the file.
    std::vector<const FolderSheet*> naming(const std::string& folder, std::string_view fileName, FolderIndex& folders);

    // A plan was carried out in the folder: sheets and the files they name bear their new names,
    // and rewritten sheets are read again.
    void recordPlan(const SetPlan& plan, FolderIndex& folders);

private:
    struct Folder {
        std::vector<FolderSheet> sheets;
        std::map<std::string, size_t, std::less<>> byName;
        std::multimap<std::string, size_t, std::less<>> byFile;
    };

    Folder& folder(const std::string& path, FolderIndex& folders);
    static void index(Folder& folder, size_t at);
    static void unindex(Folder& folder, size_t at);

    std::map<std::string, Folder> folders_;
};

}  // namespace bq
