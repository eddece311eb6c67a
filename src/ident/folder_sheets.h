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

    bool names(std::string_view fileName) const;
};

// The sheets of each folder, read once for a job, so that listing candidates and gathering sets
// need not read them again; plans carried out keep them current. Not shared between threads.
class FolderSheets {
public:
    // Every sheet of the folder, of any kind, in name order.
    const std::vector<FolderSheet>& of(const std::string& folder, FolderIndex& folders);

    // A plan was carried out in the folder: sheets and the files they name bear their new names,
    // and rewritten sheets are read again.
    void recordPlan(const SetPlan& plan, FolderIndex& folders);

private:
    std::map<std::string, std::vector<FolderSheet>> folders_;
};

}  // namespace bq
