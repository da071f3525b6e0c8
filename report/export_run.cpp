// Driving a page writer a slice at a time.
#include "report/export_run.h"

#include "report/export_writers.h"

namespace report {

ExportRun::ExportRun(std::shared_ptr<const PreparedReport> report, ExportFormat format, const std::string& path)
    : report_(std::move(report)), format_(format), path_(path) {}

ExportRun::~ExportRun() = default;

std::unique_ptr<ExportRun> ExportRun::Start(std::shared_ptr<const PreparedReport> report, ExportFormat format,
                                            const std::string& path, const ExportOptions& options,
                                            std::string* error) {
  std::unique_ptr<ExportRun> run(new ExportRun(std::move(report), format, path));
  std::string fault;
  if (run->file_.Open(path, &fault)) {
    run->writer_ = MakePageWriter(*run->report_, format, options, run->file_, &fault);
    if (run->writer_ && run->writer_->Begin(&fault)) return run;
  }
  run->Fail(fault, error);
  return nullptr;
}

platform::SliceProgress ExportRun::Fail(const std::string& fault, std::string* error) {
  *error = std::string(ExportFormatName(format_)) + " export to \"" + path_ + "\" failed: " + fault;
  writer_.reset();
  return platform::SliceProgress::kFailed;
}

platform::SliceProgress ExportRun::Continue(const platform::OutOfTime& out_of_time, std::string* error) {
  std::string fault;
  platform::LongestPiece longest_page;
  const std::size_t pages = writer_->Pages();
  bool wrote = false;
  for (; pass_ < writer_->Passes(); ++pass_, page_ = 0) {
    while (page_ < pages) {
      longest_page.Start();
      if (!writer_->WritePage(pass_, page_, &fault)) return Fail(fault, error);
      ++page_;
      wrote = true;
      if (out_of_time(longest_page.End())) return platform::SliceProgress::kMore;
    }
    if (!writer_->EndPass(pass_, &fault)) return Fail(fault, error);
  }
  // Completing the file cannot be cut (a text format writes what it held
  // back, Excel packs its workbook): it waits for the next slice unless this
  // one still has time.
  if (wrote && out_of_time(std::chrono::steady_clock::duration::zero())) {
    return platform::SliceProgress::kMore;
  }
  if (!writer_->Finish(&fault)) return Fail(fault, error);
  writer_.reset();
  if (!file_.Commit(&fault)) return Fail(fault, error);
  return platform::SliceProgress::kDone;
}

}  // namespace report
