#pragma once

namespace bq {

class JobRun;

// What killed runs of this start folder left half done, found from its journals before a job
// does anything else: a set a rename left half moved is finished when every move it lacks can be
// done, else moved back; a set an undo left half put back is put back whole, else moved on again
// as its run left it; the log and batch lines a moved set lacks are written, marked as
// recovered. Each is said on the report and recorded in its journal, so that it is seen to once.
// Nothing is done for a journal whose folder is not the one its run worked in, nor for a record
// that fails its checks: the user is told. Takes the start folder's history lock and each
// journal's image folder lock; false when one is held by another run and the job must stop.
bool recoverJournals(JobRun& run);

}  // namespace bq
