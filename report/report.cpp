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
  prepared_ = PreparedReport();
  return PrepareReport(template_, datasets_, options, &prepared_, error);
}

}  // namespace report
