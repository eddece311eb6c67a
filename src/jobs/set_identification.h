#pragma once

// The one step that turns a candidate set into identifiers, for every job that reads them (a
// rename and the generation of database lines), and the one place that chooses the database
// line naming a set.

#include "ident/id_reader.h"
#include "ident/machine_table.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bq {

class ImageSet;
class JobRun;
class TitleDatabase;
struct TitleRecord;

enum class IdStatus {
    Read,            // the image gave identifiers (possibly none the database knows)
    NotAFile,        // the image is a FIFO, socket or device: passed over unread
    NoId,            // no image, or the image gave no identifier
    ArchiveNotRead,  // no identifier while the set holds an archive the job was not asked to read
    Aborted,         // a stop cut the reading short: nothing is known of the set
};

// What one set's identification found, how, and why not.
struct SetIdentification {
    IdStatus status = IdStatus::NoId;
    Identification found;
    // Keeps an image unpacked from an archive on disk until the set has been renamed.
    std::unique_ptr<IdReader> reader;

    bool read() const { return status == IdStatus::Read; }
    // The report key saying why the set gave no identifier; empty when it gave some.
    std::string_view reasonKey() const;
};

SetIdentification identifySet(MachineKind machine, const ImageContext& context, const ImageSet& set);

// Whether reading the set's identifiers may take long: a disc read or mounted, or an archive
// unpacked. A cartridge's header is read at once.
bool identificationMayTakeLong(const MachineInfo& machine, const ImageContext& context, const ImageSet& set);

// Says on the job's reports why a set gave no identifier: a file that is no regular file and an
// archive left unread in any run (one option mends the latter), the image's own reason in
// detail. Nothing for a set that gave identifiers or was cut short.
void reportNoId(JobRun& run, const ImageSet& set, const SetIdentification& identification);

// The database line that names a set, and the identifier that found it.
struct TitleMatch {
    std::string id;
    const TitleRecord* record = nullptr;
};

// Identifiers the database does not know are passed over; the first it knows names the set.
std::optional<TitleMatch> chooseTitle(const TitleDatabase& database, const Identification& found);

}  // namespace bq
