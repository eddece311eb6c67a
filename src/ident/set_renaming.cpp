/*
 * Turns a request to rename a set into a plan and hands that plan to the executor. Refusals come
 * first, while no file has been touched: the rename kind, an empty set, then whatever the planning
 * itself turns down. A preview takes the same path but runs in another plan mode.
 */
#include "ident/set_renaming.h"

#include "ident/image_set.h"
#include "platform/file_system.h"

namespace bq {

SheetKinds followedSheets(RenameKind kind)
{
    switch (kind) {
        case RenameKind::WithCompanions:
            return {true, true, true};
        case RenameKind::Plain:
            return {false, true, false};
        case RenameKind::ArchiveOnly:
            break;
    }
    return {};
}

RenameResult renameImageSet(const ImageSet& set, RenameKind kind, bool fromArchive, const RenameRequest& request,
                            const PlanContext& context)
{
    if (kind == RenameKind::ArchiveOnly && !fromArchive) return {RenameStatus::NotRenamed, {}, {}, {}};
    if (set.empty()) return {RenameStatus::NoFiles, {}, {}, {}};
    PlanRequest planRequest{request.newName, request.setTimestamp ? request.releaseTime : std::nullopt};
    // A preview neither reads old times nor sets new ones.
    if (request.dryRun) planRequest.releaseTime.reset();
    // Moved is the planner's go-ahead here, not news that files have moved; with any other value
    // nothing is carried out.
    ImageSet::Planned planned = set.plan(planRequest, *context.folders, *context.sheets);
    if (planned.refusal != RenameStatus::Moved) return {planned.refusal, {}, {}, {}};
    planned.plan.extras = request.journalExtras;
    RenameResult result = carryOutPlan(planned.plan, request.dryRun ? PlanMode::Preview : PlanMode::Fresh, context);
    // A sheet that could not be read cannot follow the moves; the user learns which.
    if (result.moved() && !request.dryRun) {
        // The sheet may itself be renamed by the plan, so its reported path uses the name it has
        // afterwards.
        for (const std::string& sheet : planned.unreadableSheets)
            result.staleSheets.push_back(childPath(set.folder(), planned.plan.nameAfter(sheet)));
    }
    return result;
}

}  // namespace bq
