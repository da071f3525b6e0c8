// TQBXTableReadScope: a table's read bracket (BeginRead .. EndRead) for one
// session over a scope, so that several reads of one operation see one state
// of the table and an engine with locks takes its shared lock once for them.
#pragma once

#include <cstdint>

#include "engine/core/tables/table_data.h"

namespace qbx {

class TQBXTableReadScope {
 public:
  TQBXTableReadScope(TQBXTableData& table, std::int32_t session)
      : table_(table), session_(session) {
    table_.BeginRead(session_);
    table_.CurrentSessionID = session_;
  }
  // Ends a bracket still open, quietly: a failure under way is the one
  // reported.
  ~TQBXTableReadScope() {
    if (open_) {
      try {
        End();
      } catch (...) {
      }
    }
  }
  TQBXTableReadScope(const TQBXTableReadScope&) = delete;
  TQBXTableReadScope& operator=(const TQBXTableReadScope&) = delete;

  // Ends the bracket; what EndRead raises passes.
  void End() {
    open_ = false;
    table_.CurrentSessionID = session_;
    table_.EndRead(session_);
  }

 private:
  TQBXTableData& table_;
  std::int32_t session_;
  bool open_ = true;  // End not called yet
};

}  // namespace qbx
