/*
 * Keeps SQL text as lines, prepares a processor for it and shows the cursor of its last run
 * through the base dataset. Opening and ExecSQL meet in Execute, which prepares, takes the
 * master's values, then binds and runs. The base class's flags count the reasons to stay attached,
 * and clearing the last one frees the processor. Whatever drops the processor must drop the result
 * cursor first, and new text disconnects before it is taken.
 */
#include "engine/sql/query/query.h"

#include <utility>

#include "engine/core/base/checked_math.h"
#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/cursor_dataset/scope_exit.h"
#include "engine/sql/query/provider_statement.h"
#include "engine/sql/query/standard_statements.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "dataset_base/data_source.h"
#include "dataset_base/database_error.h"

namespace qbx {

namespace {

constexpr char kLineBreak = '\n';

}  // namespace

TQBXQuery::TQBXQuery(host::TComponent* owner) : TQBXQuery(owner, StandardStatements()) {}

TQBXQuery::TQBXQuery(host::TComponent* owner, const TQBXStatementTable& statements)
    : TQBXDataSet(owner), statements_(statements), data_link_(*this, [this] { RefreshParams(); }) {
  IsTableFlag = false;
  RegisterProviderStatements();
}

TQBXQuery::~TQBXQuery() {
  // Closing calls this class's overrides: it must happen while they exist.
  try {
    Disconnect();
  } catch (...) {
    // A destructor never raises; the result and the processor go below.
  }
  // Detached so that no master event reaches RefreshParams while the members go.
  data_link_.SetDataSource(nullptr);
  BorrowedCursor = nullptr;
  result_cursor_.reset();
  processor_.reset();
}

// --- SQL text and parameters ----------------------------------------------------

std::string TQBXQuery::SQLText() const {
  std::string text;
  for (const std::string& line : sql_) {
    text += line;
    text += kLineBreak;
  }
  return text;
}

void TQBXQuery::SetSQL(const std::vector<std::string>& lines) {
  // Equal lines leave an open result and the prepared state untouched.
  if (lines == sql_) return;
  Disconnect();
  sql_ = lines;
  SQLChanged();
}

void TQBXQuery::SetSQLText(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line break adds no empty line: "a\r\nb\n" gives "a" and "b". Text from SQLText
  // therefore cuts back into the same lines, and empty text gives none.
  while (start < text.size()) {
    std::size_t end = text.find(kLineBreak, start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  SetSQL(lines);
}

void TQBXQuery::SQLChanged() {
  // A form being read brings its parameters with it.
  if (HasState(host::csReading)) return;
  Disconnect();
  if (ParamCheck || HasState(host::csDesigning)) {
    host::TParams found;
    found.ParseSQL(SQLText(), true);
    // Values move over before params_ is replaced. If A and B were set and the new text names B
    // and C, B keeps its value and C starts without one.
    found.AssignValues(params_);
    params_.Assign(found);
  }
  DataEvent(host::dePropertyChange);
}

void TQBXQuery::SetDataSource(host::TDataSource* source) {
  // A source that shows this query, directly or through links, would make each refresh trigger
  // itself again. Null passes and detaches.
  if (source != nullptr && (source->DataSet() == this || source->IsLinkedTo(this))) {
    throw host::DatabaseError("Circular datalinks are not allowed", this);
  }
  data_link_.SetDataSource(source);
}

void TQBXQuery::RefreshParams() {
  DisableControls();
  // Controls come back even when closing or opening raises.
  ScopeExit enable([this] { EnableControls(); });
  host::TDataSource* source = DataSource();
  host::TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  if (master != nullptr && master->Active() && master->State() != host::dsSetKey) {
    // Closing drops the old result, so opening runs the text again with the master's current
    // values.
    Close();
    Open();
  }
}

// --- preparing ----------------------------------------------------------------------

void TQBXQuery::Prepare() {
  // While this flag is set, clearing the open or running flag still leaves one reason in the set,
  // so SetDBFlag keeps the processor.
  SetDBFlag(kDBFlagPreparedQuery, true);
  SetPrepared(true);
}

void TQBXQuery::UnPrepare() {
  // Unprepared first; if clearing the flag then calls SetPrepared(false) again, that call finds
  // nothing to change.
  SetPrepared(false);
  SetDBFlag(kDBFlagPreparedQuery, false);
}

void TQBXQuery::Disconnect() {
  Close();
  UnPrepare();
}

void TQBXQuery::SetDBFlag(int flag, bool on) {
  if (!on && DBFlag(flag)) {
    // Tested on a copy, so the processor goes while the base class still has the flag set. With
    // only the open flag set, clearing it leaves none and unprepares.
    std::bitset<kDBFlagCount> left = DBFlags;
    left.reset(static_cast<std::size_t>(flag));
    if (left.none()) SetPrepared(false);
  }
  TQBXDataSet::SetDBFlag(flag, on);
}

void TQBXQuery::SetPrepared(bool value) {
  if (Cursor() != nullptr) {
    if (value) {
      throw EQBXException::Create(30141, "Cannot perform this operation on an open dataset");
    }
    // The result goes with the processor's statements: an open query
    // closes rather than keep showing a freed cursor.
    Close();
  }
  // The close above may already have unprepared the query by clearing its last flag.
  if (value == prepared_) return;
  if (value) {
    kept_rows_affected_ = -1;
    no_result_ = true;
    CreateProcessor(SQLText());
  } else {
    // The count is read while prepared_ is still true and the processor exists; afterwards
    // RowsAffected answers from the kept value.
    if (no_result_) kept_rows_affected_ = RowsAffected();
    FreeProcessor();
  }
  // Set last: if creating the processor raises, the query still counts as unprepared.
  prepared_ = value;
}

void TQBXQuery::CreateProcessor(const std::string& text) {
  // The text carries a break after each line, so one empty line has size 1 and raises, while a
  // single character on a line has size 2 and passes.
  if (text.size() < 2) throw EQBXException::Create(30142, "No SQL statement available");
  // Only local databases are built: every query gets the local processor.
  auto processor = std::make_unique<TQBXLocalSQLProcessor>(this, statements_);
  processor->RequestLive = RequestLive;
  processor->InMemory = InMemory();
  processor->DatabaseName = DatabaseName();
  processor->SessionName = SessionName();
  processor->SetSQLText(text.c_str());
  // Handed over only when fully set up, so an error above leaves no half-configured processor
  // behind.
  processor_ = std::move(processor);
}

void TQBXQuery::FreeProcessor() {
  BorrowedCursor = nullptr;
  result_cursor_.reset();
  processor_.reset();
}

std::int32_t TQBXQuery::RowsAffected() const {
  if (!prepared_ || processor_ == nullptr) return kept_rows_affected_;
  return RangeChecked<std::int32_t>(processor_->RowsAffected);
}

// --- running ------------------------------------------------------------------------

void TQBXQuery::ExecSQL() {
  CheckInactive();
  SetDBFlag(kDBFlagRunningQuery, true);
  try {
    Execute(RunResult::kIgnored);
  } catch (...) {
    SetDBFlag(kDBFlagRunningQuery, false);
    throw;
  }
  // If this was the last flag, clearing it unprepares the query, which keeps the row count for
  // callers that ask after the run.
  SetDBFlag(kDBFlagRunningQuery, false);
}

void TQBXQuery::OpenCursor(bool info_query) {
  // Attached first: the statements work in the query's database.
  SetDBFlag(kDBFlagOpenCursor, true);
  // A cursor already there is reused, and the text is not run a second time.
  if (Cursor() == nullptr && BorrowedCursor == nullptr) {
    try {
      Execute(RunResult::kWanted);
    } catch (...) {
      // A failed run must not leave the query attached as if it were open.
      SetDBFlag(kDBFlagOpenCursor, false);
      throw;
    }
  }
  // Without a result the dataset finds no handle and raises 20001.
  TQBXDataSet::OpenCursor(info_query);
}

void TQBXQuery::DestroyHandle() {
  TQBXDataSet::DestroyHandle();
  // Each open runs the text again, so a master's new values are seen even
  // while Prepare holds the processor.
  BorrowedCursor = nullptr;
  result_cursor_.reset();
}

void TQBXQuery::Execute(RunResult result) {
  if (sql_.empty()) throw EQBXException::Create(20034, "No SQL statement available");
  if (TQBXDatabase* database = Database(); database != nullptr && HasBeforeExecuteSQL()) {
    bool abort = false;
    database->DoBeforeExecuteSQL(*this, abort);
    if (abort) throw host::DatabaseError("Execute SQL script is blocked by database event", this);
  }
  // Does nothing when Prepare or an earlier run already holds the processor.
  SetPrepared(true);
  if (DataSource() != nullptr) SetParamsFromMaster();
  BindParamsAndRun(result);
  // Reached only after a successful run; an error skips the after event.
  if (TQBXDatabase* database = Database(); database != nullptr && HasAfterExecuteSQL()) {
    database->DoAfterExecuteSQL(*this);
  }
}

}  // namespace qbx
