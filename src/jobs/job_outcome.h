#pragma once

namespace bq {

enum class JobOutcome {
    Completed,       // ran to its summary, also after an abort
    StoppedAtCheck,  // folder, database or machine missing, or another run at work: nothing was done
    Failed,          // a file the job had to write could not be written, or a lock it needs cannot be had
};

}  // namespace bq
