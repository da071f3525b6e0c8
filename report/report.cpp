/*
 * Keeps a template and the report last prepared from it, and drives preparation in slices.
 * StartPreparing puts an empty report in place and compiles the template; ContinuePreparing is
 * then called for as long as it answers kMore, and stores the result on kDone. Prepare does both
 * steps with no time limit.
 */
#include "report/report.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "report/template_text.h"

namespace report {

bool Report::LoadFromFile(const std::string& path, std::string* error) {
  Clear();
  if (!platform::FileExists(path)) return true;
  ReportTemplate loaded;
  if (!LoadTemplateFile(path, &loaded, error)) return false;
  template_ = std::move(loaded);
  return true;
}

bool Report::Prepare(std::string* error, const PrepareOptions& options) {
  return StartPreparing(error, options) &&
         ContinuePreparing(platform::NeverOutOfTime, error) == platform::SliceProgress::kDone;
}

bool Report::StartPreparing(std::string* error, const PrepareOptions& options) {
  // An export under way keeps its report, and frees it when it ends.
  if (prepared_.use_count() == 1 && !retired_) retired_ = std::move(prepared_);
  // The move above leaves prepared_ null and Prepared() dereferences it, so a fresh report must
  // follow.
  prepared_ = std::make_shared<PreparedReport>();
  preparer_ = ReportPreparer::Start(template_, datasets_, options, error);
  return preparer_ != nullptr;
}

void Report::ReleaseRetired(const platform::OutOfTime& out_of_time) {
  constexpr std::size_t kPagesAPiece = 32;
  platform::LongestPiece longest_piece;
  while (retired_ && !retired_->pages.empty()) {
    longest_piece.Start();
    std::vector<PreparedPage>& pages = retired_->pages;
    pages.erase(pages.end() - static_cast<std::ptrdiff_t>(std::min(kPagesAPiece, pages.size())), pages.end());
    // Time is checked only after a piece is gone, so a call always frees some of the pages left:
    // 70 go as 32, 32 and 6.
    if (out_of_time(longest_piece.End())) return;
  }
  retired_.reset();
}

platform::SliceProgress Report::ContinuePreparing(const platform::OutOfTime& out_of_time, std::string* error) {
  if (!preparer_) {
    *error = "no preparation was started";
    return platform::SliceProgress::kFailed;
  }
  // The walk still places its record when the freeing used the slice.
  ReleaseRetired(out_of_time);
  const platform::SliceProgress progress = preparer_->Continue(out_of_time, error);
  if (progress == platform::SliceProgress::kDone) {
    // Must come before the reset below, which destroys the preparer holding the result.
    prepared_ = std::make_shared<PreparedReport>(preparer_->TakeResult());
  }
  if (progress != platform::SliceProgress::kMore) preparer_.reset();
  return progress;
}

}  // namespace report
