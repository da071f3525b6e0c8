// Rows of a table walk into a result table.
#include "engine/sql/operators/walked_rows_copy.h"

#include "engine/sql/operators/dataset_row_walk.h"
#include "engine/sql/operators/distinct_keys.h"
#include "engine/sql/operators/held_row.h"
#include "engine/sql/operators/result_row_writer.h"

namespace qbx {

void AppendWalkedRow(const TQBXDatasetRowWalk& walk, const std::vector<std::int32_t>& fields,
                     TQBXResultRowWriter& writer) {
  writer.BeginRow();
  try {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      writer.SetHeldValue(walk.Held(fields[i]), static_cast<std::int32_t>(i));
    }
    writer.PostRow();
  } catch (...) {
    writer.CancelRow();
    throw;
  }
}

void CopyWalkedRows(TQBXDatasetRowWalk& walk, const std::vector<std::int32_t>& fields,
                    TQBXDistinctKeys* keys, const std::vector<std::int32_t>& key_fields,
                    TQBXResultRowWriter& writer) {
  // A field the copy does not read (a text kept apart from its row) is left unread.
  walk.ReadOnlyFields(fields);
  std::vector<TQBXResultRowWriter::StoredSource> sources;
  sources.reserve(fields.size());
  for (const std::int32_t field_no : fields) sources.push_back({field_no, &walk.Field(field_no)});
  const bool planned = writer.PlanStoredCopy(sources);
  // Every row read is copied: the result's store makes their room at once.
  if (keys == nullptr) writer.ExpectRows(walk.RowCountIfKnown());
  TQBXDistinctKeys::Key key(key_fields.size());
  // A table seen through a condition handed to it is read in one pass too.
  walk.ForEachRow([&] {
    if (keys != nullptr) {
      for (std::size_t i = 0; i < key_fields.size(); ++i) held_row::Store(walk.Held(key_fields[i]), key[i]);
      if (!keys->AddIfNew(key)) return;
    }
    if (planned) {
      writer.AppendPlannedRow(walk.Record());
      return;
    }
    AppendWalkedRow(walk, fields, writer);
  });
}

}  // namespace qbx
