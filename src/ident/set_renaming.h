#pragma once

// Renaming an identified image's whole set of files, as the machine's rename kind says.

#include "ident/machine_table.h"
#include "ident/plan_executor.h"
#include "ident/set_sheet.h"

#include <cstdint>
#include <optional>
#include <string>

namespace bq {

class ImageSet;

struct RenameRequest {
    std::string newName;  // without folder and extension
    bool setTimestamp = false;
    std::optional<std::int64_t> releaseTime;  // none: leave the times alone
    // A preview: the same checks and result, but the moves go only into the job's folder
    // listing, so that later sets of the run meet the names as they would be; no file changes.
    bool dryRun = false;
    SetRecordExtras journalExtras;  // what the journal keeps with the set's plan
};

// The sheets whose named files belong to a set of a machine of this rename kind: a disc set
// follows its cue sheet, .gdi list and .mds table; any set its .gdi list; a set that is only ever
// renamed as an archive none.
SheetKinds followedSheets(RenameKind kind);

// Renames the set to the new name: every file of it, its sheets kept naming them. A loose set of
// a machine renamed only as an archive keeps its name. The context's listings are required.
RenameResult renameImageSet(const ImageSet& set, RenameKind kind, bool fromArchive, const RenameRequest& request,
                            const PlanContext& context);

}  // namespace bq
