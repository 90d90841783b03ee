// What a conversion run shows to another thread besides its progress record: the failures
// recorded so far, what became of each database, the summary's figures and whether the run was
// stopped. The thread that converts copies it under a lock at the moments these change (a
// failure recorded, a database finished, the run started and ended); a reader (the wizard's
// window thread) gets a whole copy of one such moment and never touches the run's own state.
// The progress record (progress_record.hpp) stays apart: it changes per row, through its own
// atomics and short locks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "converter/database_result.hpp"
#include "converter/summary_text.hpp"

struct run_snapshot {
    // Database name (empty for the run's own failures) -> its messages, one per line group.
    std::map<std::string, std::string> errors;
    std::vector<database_result> results;  // in the order converted
    summary_totals figures;                // the summary's figures
    bool interrupted = false;              // the run ended early because a stop was requested
};
