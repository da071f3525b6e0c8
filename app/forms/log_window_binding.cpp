// The log window's mirror of the log document.
#include "app/forms/log_window_binding.h"

#include "host/gui/rich_edit.h"

namespace app::forms {

// Mirrors a log document in a rich-text view. The constructor empties the view, copies the lines
// already present and then registers as observer; from then on each callback repeats the
// document's change in the view.
LogWindowBinding::LogWindowBinding(app::LogDocument& document, host::RichEdit& view)
    : document_(document), view_(view) {
  view_.ClearLines();
  for (std::size_t index = 0; index < document_.LineCount(); ++index) view_.AppendLine(document_.Line(index));
  document_.SetObserver(this);
}

// Unregisters, so that the document does not call a destroyed binding.
LogWindowBinding::~LogWindowBinding() { document_.SetObserver(nullptr); }

void LogWindowBinding::OnLineAppended(const std::string& line) { view_.AppendLine(line); }

void LogWindowBinding::OnCleared() { view_.ClearLines(); }

}  // namespace app::forms
