// One export of a prepared report cut into slices: the format's writer
// takes pages until its slice's time is up, and the next slice goes on with
// the next page. The file is written under a temporary name and renamed
// over the target only when complete, as a whole export does; an export
// dropped half-way removes its temporary file and leaves the target as it
// was.
//
// The bytes written are the same however the pages are sliced: ExportReport
// is this run in one slice.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/staged_file.h"
#include "platform/time_slice.h"
#include "report/export_format.h"
#include "report/page_writer.h"
#include "report/prepared_report.h"

namespace report {

class ExportRun {
 public:
  // Opens the temporary file beside path and starts format's writer over
  // report (shared, so that the report component may prepare another one
  // meanwhile). Null with *error saying what failed.
  static std::unique_ptr<ExportRun> Start(std::shared_ptr<const PreparedReport> report, ExportFormat format,
                                          const std::string& path, const ExportOptions& options,
                                          std::string* error);
  ~ExportRun();
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;

  // Writes pages, then finishes the file, flushes it to disk and renames it
  // into place (kDone), until out_of_time answers that a page (or a piece
  // of the finish or flush) as long as the slice's longest would not fit; at
  // least one piece a slice. kFailed with *error, the target file as it
  // was; nothing more is to be called then.
  platform::SliceProgress Continue(const platform::OutOfTime& out_of_time, std::string* error);

 private:
  ExportRun(std::shared_ptr<const PreparedReport> report, ExportFormat format, const std::string& path);
  // Prefixes the format and file to what failed.
  platform::SliceProgress Fail(const std::string& fault, std::string* error);

  std::shared_ptr<const PreparedReport> report_;  // what writer_ reads
  ExportFormat format_;
  std::string path_;
  platform::StagedFile file_;      // destroyed after writer_, which may hold it open
  std::unique_ptr<PageWriter> writer_;  // null once its file is finished
  int pass_ = 0;             // the pass being written
  std::size_t page_ = 0;     // the next page of that pass
  bool flushed_ = false;     // the file is on disk: only the rename is left
};

}  // namespace report
