// The key fields of a cursor's index, marked by table field number.
#include "engine/dataset/cursor/index_key_fields.h"

#include <algorithm>
#include <utility>

#include "engine/core/cursor/cursor.h"

namespace qbx {

// Works out which table fields a cursor must read, one byte per field number, by adding the
// index's key columns to the fields asked for; an empty result stands for whole records.
bool MarkIndexKeyFields(const TQBXCursor& cursor, std::vector<std::uint8_t>& marks) {
  if (!cursor.HasIndex()) return true;
  if (!cursor.CursorIndexDefs || !cursor.TableFieldDefs) return false;
  const TQBXIndexDef* index = nullptr;
  for (std::int32_t i = 0; i < cursor.CursorIndexDefs->GetCount(); ++i) {
    const TQBXIndexDef& definition = cursor.CursorIndexDefs->GetIndexDef(i);
    if (definition.ObjectID == cursor.IndexObjectID) index = &definition;
  }
  if (index == nullptr) return false;
  for (const TQBXIndexColumn& column : index->Columns) {
    const std::int32_t n = cursor.TableFieldDefs->IndexOfName(column.FieldName);
    // Marks set for earlier columns stay in marks on this failure; WithIndexKeyFields discards
    // them.
    if (n < 0 || static_cast<std::size_t>(n) >= marks.size()) return false;
    marks[static_cast<std::size_t>(n)] = 1;
  }
  return true;
}

std::vector<std::uint8_t> WithIndexKeyFields(const TQBXCursor& cursor,
                                             std::vector<std::uint8_t> marks) {
  if (!MarkIndexKeyFields(cursor, marks)) return {};
  // With three fields, marks {1, 0, 0} and a key on field 2 give {1, 0, 1}; were field 1 marked
  // too, no zero would be left and the answer would be empty.
  if (std::find(marks.begin(), marks.end(), 0) == marks.end()) return {};
  return marks;
}

std::vector<std::uint8_t> FieldsToReadWithIndexKey(const TQBXCursor& cursor) {
  if (!cursor.TableFieldDefs) return {};
  std::vector<std::uint8_t> marks(static_cast<std::size_t>(cursor.TableFieldDefs->GetCount()), 0);
  const std::vector<std::uint8_t>& asked = cursor.FieldsToRead;
  // A shorter FieldsToRead leaves the remaining marks at 0, and a longer one is cut to the field
  // count.
  std::copy_n(asked.begin(), std::min(marks.size(), asked.size()), marks.begin());
  return WithIndexKeyFields(cursor, std::move(marks));
}

}  // namespace qbx
