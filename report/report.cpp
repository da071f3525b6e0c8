#include "report/report.h"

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
  prepared_ = std::make_shared<const PreparedReport>();
  preparer_ = ReportPreparer::Start(template_, datasets_, options, error);
  return preparer_ != nullptr;
}

platform::SliceProgress Report::ContinuePreparing(const platform::OutOfTime& out_of_time, std::string* error) {
  if (!preparer_) {
    *error = "no preparation was started";
    return platform::SliceProgress::kFailed;
  }
  const platform::SliceProgress progress = preparer_->Continue(out_of_time, error);
  if (progress == platform::SliceProgress::kDone) {
    prepared_ = std::make_shared<const PreparedReport>(preparer_->TakeResult());
  }
  if (progress != platform::SliceProgress::kMore) preparer_.reset();
  return progress;
}

}  // namespace report
