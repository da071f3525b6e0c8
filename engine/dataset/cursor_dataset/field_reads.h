// How each host field of a dataset reads its value out of a record buffer,
// worked out once per open cursor instead of on every read: where the value
// stands, where its NULL bit is, and which conversion (if any) gives the
// host's native form. A walk reads the same few fields of every record, so
// the definition lookups, range checks and type dispatch of a read are paid
// once per field, not once per field and record.
//
// A plan holds while the cursor, its two field lists (by their revisions)
// and the record data size are the ones it was made for, and the host
// field's shape revision is the one it was made for (which a field of
// another number, kind, type, size or calculated-slot offset never has);
// any change makes the next read work the plan out again.
//
// Thread safety: as the dataset that owns it, used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/cursor/cursor.h"
#include "dataset_base/data_types.h"
#include "dataset_base/field.h"

namespace qbx {


class TQBXFieldReads {
 public:
  // Whether field of record is not NULL; with a buffer, its native form is
  // copied there (as TQBXDataSet::GetFieldData promises). Raises as the
  // cursor's field access does for a field number outside its fields.
  // REQUIRES: record is a record buffer of cursor's layout.
  bool Read(const host::TField& field, const TQBXCursor& cursor, const std::uint8_t* record,
            void* buffer);
  // A narrow text field's value up to its terminator, at most max_bytes
  // (empty for NULL); false for a field that is no narrow text stored in the
  // record (calculated, wide, BLOB or not a text at all) unless it is NULL.
  bool ReadText(const host::TField& field, const TQBXCursor& cursor, const std::uint8_t* record,
                std::size_t max_bytes, std::string& text);
  // Drops every plan (a closed cursor).
  void Forget();

 private:
  // What a read does once the NULL bit says there is a value.
  enum class ReadKind : std::uint8_t {
    kBehindRecord,  // calculated or lookup: a has-value byte and the value behind the record
    kCopy,          // stored and native forms agree: copy, zero the rest of the host's buffer
    kNarrowText,    // up to the terminator, terminated
    kWideText,      // the same in UTF-16 units
    kPresenceOnly,  // BLOB: the record keeps no value, only whether there is one
    kConvert,       // StoredToNative
  };

  // A cache line each, so that finding one is a shift.
  struct alignas(64) Plan {
    // The ShapeRevision of the field it was made for, checked on every
    // read; 0 (which no field has) when it is unusable.
    std::uint64_t shape_revision = 0;
    // How to read.
    ReadKind kind = ReadKind::kCopy;
    std::int32_t table_field_no = 0;    // the NULL bit to test
    std::int32_t offset = 0;            // of the value (behind the record: of the has-value byte)
    std::uint32_t copy_bytes = 0;       // kCopy, kBehindRecord: bytes copied
    std::uint32_t zero_bytes = 0;       // kCopy: zeroed after them
    std::uint32_t text_units = 0;       // texts: at most this many before the terminator
    bool no_room = false;               // texts: the host's buffer holds no terminator
    std::size_t native_size = 0;        // kConvert: the host's DataSize
    const TQBXFieldDef* definition = nullptr;  // kConvert: the table's field
  };

  // The plan for field: the one made before while it holds (inline, as
  // every field read asks), else a new one.
  const Plan& PlanFor(const host::TField& field, const TQBXCursor& cursor) {
    const auto index = static_cast<std::size_t>(field.Index());
    if (&cursor == cursor_ && index < plans_.size() && LayoutUnchanged(cursor)) {
      const Plan& plan = plans_[index];
      if (Holds(plan, field)) return plan;
    }
    return Replan(field, cursor);
  }
  bool LayoutUnchanged(const TQBXCursor& cursor) const {
    return cursor.TableFieldDefs != nullptr && cursor.CursorFieldDefs != nullptr &&
           cursor.TableFieldDefs->Revision() == table_fields_revision_ &&
           cursor.CursorFieldDefs->Revision() == cursor_fields_revision_ &&
           cursor.RecordDataSize == record_data_size_;
  }
  static bool Holds(const Plan& plan, const host::TField& field) {
    return plan.shape_revision == field.ShapeRevision();
  }
  const Plan& Replan(const host::TField& field, const TQBXCursor& cursor);
  void MakePlan(Plan& plan, const host::TField& field, const TQBXCursor& cursor) const;
  // Forgets the plans unless they were made for the cursor and its layout.
  void CheckCursor(const TQBXCursor& cursor);

  std::vector<Plan> plans_;           // by the field's Index
  Plan unlisted_;                     // a field outside the dataset's Fields
  const TQBXCursor* cursor_ = nullptr;  // borrowed: the cursor plans_ were made for
  std::uint64_t table_fields_revision_ = 0;
  std::uint64_t cursor_fields_revision_ = 0;
  std::int32_t record_data_size_ = 0;
};

}  // namespace qbx
