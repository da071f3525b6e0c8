#include "engine/dataset/cursor_dataset/query_data_link.h"

namespace qbx {

void TQBXQueryDataLink::ActiveChanged() {
  if (query_.Active()) refresh_params_();
}

void TQBXQueryDataLink::RecordChanged(host::TField* field) {
  // A field: the master record is being edited, not left.
  if (field == nullptr && query_.Active()) refresh_params_();
}

void TQBXQueryDataLink::CheckBrowseMode() {
  if (query_.Active()) query_.CheckBrowseMode();
}

}  // namespace qbx
