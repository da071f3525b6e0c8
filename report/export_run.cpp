// Driving a page writer a slice at a time.
#include "report/export_run.h"

#include <chrono>

#include "report/export_writers.h"

namespace report {
namespace {

// About what the rename's flush takes once every range is on disk.
constexpr std::chrono::milliseconds kCommitTime{20};

}  // namespace

ExportRun::ExportRun(std::shared_ptr<const PreparedReport> report, ExportFormat format, const std::string& path)
    : report_(std::move(report)), format_(format), path_(path) {}

ExportRun::~ExportRun() = default;

// Opening the file, making the writer and its Begin all report into one fault, which Fail turns
// into the full message. On failure the run is destroyed on return, and its staged file with it.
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
  // The writer goes at once, ahead of file_, as it may still hold the file open.
  writer_.reset();
  return platform::SliceProgress::kFailed;
}

// Resumes from the members alone: pass_ and page_ say what to write next, a null writer_ means the
// content is complete, and flushed_ means only the rename is left. A slice may end between any two
// of these steps.
platform::SliceProgress ExportRun::Continue(const platform::OutOfTime& out_of_time, std::string* error) {
  std::string fault;
  if (writer_) {
    platform::LongestPiece longest_page;
    const std::size_t pages = writer_->Pages();
    // When time runs out after a pass's last page, the next slice finds page_ equal to pages,
    // skips the inner loop and goes on to EndPass, so EndPass still runs once per pass. After the
    // last pass the loop is skipped whole and Finish is called again until it stops answering
    // kMore.
    for (; pass_ < writer_->Passes(); ++pass_, page_ = 0) {
      while (page_ < pages) {
        longest_page.Start();
        if (!writer_->WritePage(pass_, page_, &fault)) return Fail(fault, error);
        // Counted before the clock is asked, or the next slice would write the same page twice.
        ++page_;
        if (out_of_time(longest_page.End())) return platform::SliceProgress::kMore;
      }
      if (!writer_->EndPass(pass_, &fault)) return Fail(fault, error);
    }
    const platform::SliceProgress finished = writer_->Finish(out_of_time, &fault);
    if (finished == platform::SliceProgress::kFailed) return Fail(fault, error);
    if (finished == platform::SliceProgress::kMore) return platform::SliceProgress::kMore;
    writer_.reset();
    // A length of zero asks only whether the time is already up.
    if (out_of_time(std::chrono::steady_clock::duration::zero())) return platform::SliceProgress::kMore;
  }
  // The file goes to the disk a range at a time, so the rename's flush finds
  // little left to wait for.
  if (!flushed_) {
    const platform::SliceProgress flushed = file_.Flush(out_of_time, &fault);
    if (flushed == platform::SliceProgress::kFailed) return Fail(fault, error);
    if (flushed == platform::SliceProgress::kMore) return platform::SliceProgress::kMore;
    // Set before the clock is asked, so the next slice goes straight to the rename.
    flushed_ = true;
    if (out_of_time(kCommitTime)) return platform::SliceProgress::kMore;
  }
  if (!file_.Commit(&fault)) return Fail(fault, error);
  return platform::SliceProgress::kDone;
}

}  // namespace report
