// Copying every record of a dataset into a table: the step that restructure,
// import and the SQL processor's inserts of query rows share. A bad value or
// record is written to the log and the copy goes on with the next one.
#pragma once

#include <cstdint>
#include <string>

#include "engine/dataset/table/table.h"

namespace host {
class TDataSet;
}

namespace qbx {

// Whose OnProgress a copy reports to.
enum class TQBXCopyProgress {
  kThroughSource,       // the source, which is then a TQBXTable
  kThroughDestination,
};

// Copies every record of source (open) into destination (open), matching
// fields by name; source fields the destination lacks are skipped. log is
// cleared first and then holds the copy's messages; an empty log means every
// record arrived whole. For an import, restructure or repair the AutoInc
// sequences of the destination end past every value copied and never behind
// where they stood. The source returns to the record it was on. Returns the
// number of records posted to the destination.
std::int64_t CopyRecords(host::TDataSet& source, TQBXTable& destination,
                         TQBXCopyProgress progress, std::string& log,
                         TQBXTableOperation operation);

// Reports progress through table's OnProgress; whether the handler asked to
// stop.
bool ReportTableProgress(TQBXTable& table, double progress, TQBXTableOperation operation);

// The text a failure carries: an exception's message, else "Unknown error".
// Call only inside a catch block.
std::string CurrentErrorText();

}  // namespace qbx
