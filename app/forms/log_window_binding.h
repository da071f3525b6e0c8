// Keeps the log window's widget a mirror of the log document: every appended
// line shows at once and a clear empties the widget.
#pragma once

#include "app/console/log_document.h"

namespace host {
class RichEdit;
}

namespace app::forms {

class LogWindowBinding : public app::LogDocumentObserver {
 public:
  // Shows the document's present lines and follows it from now on. Both are
  // borrowed and must outlive the binding.
  LogWindowBinding(app::LogDocument& document, host::RichEdit& view);
  ~LogWindowBinding() override;
  LogWindowBinding(const LogWindowBinding&) = delete;
  LogWindowBinding& operator=(const LogWindowBinding&) = delete;

  void OnLineAppended(const std::string& line) override;
  void OnCleared() override;

 private:
  app::LogDocument& document_;
  host::RichEdit& view_;
};

}  // namespace app::forms
