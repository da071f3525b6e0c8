// The cursor a query hands to its reader: a second cursor on the result
// table that sees what the statement's own component sees. The component
// stays the statement's (UPDATE and DELETE edit through it), so the reader
// gets a cursor of its own rather than the component's.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/cursor.h"
#include "engine/core/schema/field_defs.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/cursor/local_cursor.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/relational_operator.h"
#include "engine/sql/select/cursor_command.h"

namespace qbx {

namespace {

void CopyProjection(const TQBXCursor& from, TQBXCursor& to) {
  if (!from.Projected || !from.CursorFieldDefs || !from.TableFieldDefs) return;
  std::vector<std::string> names;
  std::vector<std::string> display_names;
  for (std::int32_t i = 0; i < from.CursorFieldDefs->GetCount(); ++i) {
    const TQBXFieldDef& field = from.CursorFieldDefs->GetFieldDef(i);
    names.push_back(from.TableFieldDefs->GetFieldDef(field.TableFieldNo).Name);
    display_names.push_back(field.Name);
  }
  to.SetProjection(names, display_names);
  to.Projected = true;
}

}  // namespace

bool TQBXSQLCursorCommand::HasResultCursor() {
  TQBXTable* result = GetResultDataSet();
  return result != nullptr && result->Cursor() != nullptr && result->Database() != nullptr;
}

std::unique_ptr<TQBXCursor> TQBXSQLCursorCommand::GetResultCursor() {
  if (!HasResultCursor()) return nullptr;
  TQBXTable* result = GetResultDataSet();
  const TQBXCursor& source = *result->Cursor();
  auto cursor = std::make_unique<TQBXLocalCursor>();
  cursor->Session = result->Database()->Handle();
  cursor->TableName = source.TableName;
  cursor->InMemory = source.InMemory;
  cursor->TemporaryTable = source.TemporaryTable;
  cursor->ReadOnly = source.ReadOnly;
  cursor->OpenTable(nullptr, nullptr, nullptr);
  cursor->InitFieldDefs();
  if (!source.IndexName.empty()) cursor->SetIndexName(source.IndexName);
  CopyProjection(source, *cursor);
  // The condition a live result is seen through goes with it: from now on
  // it reads this cursor's records, so the result is read through this
  // cursor rather than through the statement's component.
  if (source.FilterExpression) cursor->SetFilterExpression(source.FilterExpression);
  // So do the rows the run read ahead for its reader.
  if (auto* local = dynamic_cast<TQBXLocalCursor*>(result->Cursor())) cursor->CopyReadAhead(*local);
  return cursor;
}

}  // namespace qbx
