/*
 * Has a machine's reader identify a set, reduces what it found to one status, and picks the
 * database title from the identifiers. That status then decides both the reason key and what is
 * reported. Whether the reading may take long is judged separately, from the machine, the context
 * and the set's files.
 */
#include "jobs/set_identification.h"

#include "database/title_database.h"
#include "ident/archive_bridge.h"
#include "ident/image_set.h"
#include "jobs/job_run.h"

#include <cstdint>

namespace bq {

std::string_view SetIdentification::reasonKey() const
{
    // These keys are the ones reportNoId reports under, so the two switches must stay in step.
    switch (status) {
        case IdStatus::NotAFile:
            return "NOT_A_FILE";
        case IdStatus::NoId:
            return "NO_ID";
        case IdStatus::ArchiveNotRead:
            return "NO_ID_ARCHIVE";
        case IdStatus::Read:
        case IdStatus::Aborted:
            break;
    }
    return {};
}

SetIdentification identifySet(MachineKind machine, const ImageContext& context, const ImageSet& set)
{
    SetIdentification identification;
    identification.reader = createReader(machine, context);
    // Without a reader the set keeps the defaults: status NoId, nothing found.
    if (!identification.reader) return identification;
    identification.found = identification.reader->identify(set);
    const Identification& found = identification.found;
    // The order ranks the flags: a stop outweighs anything found, and an unread archive counts
    // only when no identifier was read. With no flag set, the status stays NoId.
    if (found.aborted) {
        identification.status = IdStatus::Aborted;
    } else if (found.imageNotAFile) {
        identification.status = IdStatus::NotAFile;
    } else if (found.identified) {
        identification.status = IdStatus::Read;
    } else if (found.archiveNotRead) {
        identification.status = IdStatus::ArchiveNotRead;
    }
    return identification;
}

bool identificationMayTakeLong(const MachineInfo& machine, const ImageContext& context, const ImageSet& set)
{
    // No cartridge image is larger; discs are.
    constexpr std::uint64_t kLargestQuickImage = std::uint64_t{512} << 20;
    // The limit is 536,870,912, and a machine whose largest image is exactly that still counts as
    // quick.
    if (machine.usesVirtualDrive || machine.largestImage > kLargestQuickImage) return true;
    // Archives matter only when the context includes them; otherwise they are not unpacked and
    // cost no time.
    return context.includeArchives && !pickByExtensions(set.folder(), set.ownFiles(), archiveExtensions()).empty();
}

void reportNoId(JobRun& run, const ImageSet& set, const SetIdentification& identification)
{
    const Identification& found = identification.found;
    switch (identification.status) {
        case IdStatus::NotAFile:
            return run.reportNotice("NOT_A_FILE", found.image);
        case IdStatus::ArchiveNotRead:
            return run.reportNotice("NO_ID_ARCHIVE", set.basePath());
        case IdStatus::NoId: {
            // An image that did not open keeps the reason (a data file missing, a parent CHD
            // missing, a map that does not hold together): the user needs it to mend the collection.
            const bool why = run.host().wantsDetails() && !found.failure.empty();
            return run.reportDetail("NO_ID", set.basePath() + (why ? " (" + found.failure + ")" : std::string()));
        }
        case IdStatus::Read:
        case IdStatus::Aborted:
            break;
    }
}

// Reading order decides: if the database knows the second and third of three identifiers, the
// second wins. The match copies the identifier but keeps the record pointer as find returned it.
std::optional<TitleMatch> chooseTitle(const TitleDatabase& database, const Identification& found)
{
    for (const std::string& id : found.ids) {
        if (const TitleRecord* record = database.find(id)) return TitleMatch{id, record};
    }
    return std::nullopt;
}

}  // namespace bq
