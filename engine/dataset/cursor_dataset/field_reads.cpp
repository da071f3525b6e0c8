/*
 * Turns a field's bytes in a record buffer into the host's native value by following a plan cached
 * for that field. Read and ReadText get the plan from PlanFor, which falls back to Replan once the
 * cached one no longer holds; Replan drops outdated plans through CheckCursor, then lets MakePlan
 * choose the kind of read, the offset and the sizes. The reads rely on those limits and only test
 * for a value, then copy or convert. A plan reference must be used before the next lookup, which
 * may move or rewrite the plan.
 */
#include "engine/dataset/cursor_dataset/field_reads.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/bit_functions.h"
#include "engine/dataset/cursor_dataset/field_data_conversion.h"
#include "engine/dataset/cursor_dataset/record_layout.h"

namespace qbx {

namespace {

// A negative field number counts as well, so MakePlan never asks the cursor for one.
bool KeepsValueBehindRecord(const host::TField& field) {
  return field.Calculated() || field.FieldKind() == host::fkInternalCalc || field.FieldNo() < 0;
}

// Units of a stored text before its terminator, at most most of them.
std::size_t StoredTextUnits(const std::uint8_t* stored, std::size_t most, bool wide) {
  std::size_t units = 0;
  if (wide) {
    // Each unit is copied out because a wide text may start at an odd address. With most = 5 and
    // stored units 'A', 'B', 0 the result is 2; without a terminator it is 5.
    for (std::uint16_t code = 0; units < most; ++units) {
      std::memcpy(&code, stored + units * 2, 2);
      if (code == 0) break;
    }
    return units;
  }
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(stored, 0, most));
  return end == nullptr ? most : static_cast<std::size_t>(end - stored);
}

}  // namespace

void TQBXFieldReads::Forget() {
  plans_.clear();
  // Clearing the vector does not reach this separate plan; revision 0 makes it unusable.
  unlisted_.shape_revision = 0;
  cursor_ = nullptr;
}

void TQBXFieldReads::CheckCursor(const TQBXCursor& cursor) {
  // A missing list counts as revision 0 here, but LayoutUnchanged refuses it, so such a cursor
  // comes through Replan on every read.
  const std::uint64_t table_revision = cursor.TableFieldDefs ? cursor.TableFieldDefs->Revision() : 0;
  const std::uint64_t cursor_revision =
      cursor.CursorFieldDefs ? cursor.CursorFieldDefs->Revision() : 0;
  if (&cursor == cursor_ && table_revision == table_fields_revision_ &&
      cursor_revision == cursor_fields_revision_ && cursor.RecordDataSize == record_data_size_) {
    return;
  }
  Forget();
  cursor_ = &cursor;
  table_fields_revision_ = table_revision;
  cursor_fields_revision_ = cursor_revision;
  record_data_size_ = cursor.RecordDataSize;
}

// Out of line: kept apart from the reads it would otherwise crowd.
[[gnu::noinline]] const TQBXFieldReads::Plan& TQBXFieldReads::Replan(const host::TField& field,
                                                   const TQBXCursor& cursor) {
  CheckCursor(cursor);
  const int index = field.Index();
  // A negative index becomes a huge one in PlanFor's cast, so a field outside the list always
  // arrives here. All such fields share this one slot, told apart by shape revision.
  Plan* plan = &unlisted_;
  if (index >= 0) {
    // Growing may move the plans already made. Slots added for skipped indexes start at revision
    // 0, so each is worked out on its own first read.
    if (static_cast<std::size_t>(index) >= plans_.size()) plans_.resize(static_cast<std::size_t>(index) + 1);
    plan = &plans_[static_cast<std::size_t>(index)];
  }
  if (!Holds(*plan, field)) {
    // A plan that fails to be made (a field the cursor does not have) is
    // left unusable, so the next read raises again.
    plan->shape_revision = 0;
    MakePlan(*plan, field, cursor);
    plan->shape_revision = field.ShapeRevision();
  }
  return *plan;
}

void TQBXFieldReads::MakePlan(Plan& plan, const host::TField& field,
                              const TQBXCursor& cursor) const {
  plan.definition = nullptr;
  plan.no_room = false;
  // A negative size would turn into a huge unsigned one, hence the floor of 0.
  const auto native_size = static_cast<std::size_t>(std::max(field.DataSize(), 0));
  plan.native_size = native_size;
  if (KeepsValueBehindRecord(field)) {
    plan.kind = ReadKind::kBehindRecord;
    // With 100 bytes of record data and a field offset of 12, the has-value byte is at 100 + 7 +
    // 12 = 119 and the value starts at 120.
    plan.offset = TQBXRecordLayout(cursor.RecordDataSize).RecordSize() + field.Offset();
    plan.copy_bytes = static_cast<std::uint32_t>(native_size);
    return;
  }
  // Raises for a field number outside the cursor's fields, as a read does.
  const std::int32_t n = cursor.StoredFieldNumber(field.FieldNo() - 1);
  const TQBXFieldDef& definition = cursor.TableFieldDefs->GetFieldDef(n);
  // The NULL bit goes by the table's field number, which may differ from the cursor's.
  plan.table_field_no = n;
  plan.offset = definition.DataOffset;
  if (IsBlobAdvancedType(definition.AdvancedType)) {
    plan.kind = ReadKind::kPresenceOnly;
    return;
  }
  if (IsStringAdvancedType(definition.AdvancedType)) {
    // Up to the terminator, within both the field and the host's buffer.
    const bool wide = IsWideAdvancedType(definition.AdvancedType);
    const std::size_t unit = wide ? 2 : 1;
    const std::size_t room = native_size / unit;
    const std::size_t field_units = static_cast<std::size_t>(definition.DataSize) / unit;
    plan.kind = wide ? ReadKind::kWideText : ReadKind::kNarrowText;
    plan.no_room = room == 0;
    // One unit is held back for the terminator: a 20-byte wide field read into 16 bytes has room
    // for 8 units, so at most 7 are copied. The test for 0 keeps room - 1 from wrapping around.
    plan.text_units = static_cast<std::uint32_t>(room == 0 ? 0 : std::min(room - 1, field_units));
    return;
  }
  const HostFieldShape shape{field.DataType(), native_size};
  if (StoredFormIsNative(definition, shape)) {
    plan.kind = ReadKind::kCopy;
    plan.copy_bytes =
        static_cast<std::uint32_t>(std::min(static_cast<std::size_t>(definition.DataSize), native_size));
    plan.zero_bytes = static_cast<std::uint32_t>(native_size - plan.copy_bytes);
    return;
  }
  plan.kind = ReadKind::kConvert;
  // The pointer outlives this call, so the definition must stay in place for as long as the table
  // list keeps its revision.
  plan.definition = &definition;
}

bool TQBXFieldReads::Read(const host::TField& field, const TQBXCursor& cursor,
                          const std::uint8_t* record, void* buffer) {
  const Plan& plan = PlanFor(field, cursor);
  // Tested before the NULL bit, because MakePlan sets no table field number for these plans.
  if (plan.kind == ReadKind::kBehindRecord) {
    const std::uint8_t* slot = record + plan.offset;
    if (slot[0] != 1) return false;
    if (buffer != nullptr) std::memcpy(buffer, slot + 1, plan.copy_bytes);
    return true;
  }
  if (IsNullBit(plan.table_field_no, record)) return false;
  if (buffer == nullptr) return true;
  const std::uint8_t* stored = record + plan.offset;
  auto* native = static_cast<std::uint8_t*>(buffer);
  switch (plan.kind) {
    case ReadKind::kCopy:
      // The usual widths copied in place rather than through a library call.
      if (plan.zero_bytes == 0 && plan.copy_bytes == 8) {
        std::memcpy(native, stored, 8);
      } else if (plan.zero_bytes == 0 && plan.copy_bytes == 4) {
        std::memcpy(native, stored, 4);
      } else {
        std::memcpy(native, stored, plan.copy_bytes);
        std::memset(native + plan.copy_bytes, 0, plan.zero_bytes);
      }
      return true;
    case ReadKind::kNarrowText:
    case ReadKind::kWideText: {
      // The field still counts as having a value; the buffer is left untouched.
      if (plan.no_room) return true;
      const bool wide = plan.kind == ReadKind::kWideText;
      const std::size_t unit = wide ? 2 : 1;
      const std::size_t units = StoredTextUnits(stored, plan.text_units, wide);
      std::memcpy(native, stored, units * unit);
      // The terminator is one unit wide, two zero bytes for wide text, and fits because text_units
      // left room for it.
      std::memset(native + units * unit, 0, unit);
      return true;
    }
    case ReadKind::kConvert:
      StoredToNative(*plan.definition, stored, {field.DataType(), plan.native_size}, native);
      return true;
    // BLOB fields end here: the value is reported as present and nothing is written to the buffer.
    default:
      return true;
  }
}

bool TQBXFieldReads::ReadText(const host::TField& field, const TQBXCursor& cursor,
                              const std::uint8_t* record, std::size_t max_bytes,
                              std::string& text) {
  const Plan& plan = PlanFor(field, cursor);
  if (plan.kind == ReadKind::kBehindRecord) return false;
  if (IsNullBit(plan.table_field_no, record)) return true;
  if (plan.kind != ReadKind::kNarrowText) return false;
  if (plan.no_room) return true;
  const std::uint8_t* stored = record + plan.offset;
  // text_units already allows for the host's buffer, so a large max_bytes never yields more text
  // than Read would deliver.
  const std::size_t most = std::min(static_cast<std::size_t>(plan.text_units), max_bytes);
  text.assign(reinterpret_cast<const char*>(stored), StoredTextUnits(stored, most, false));
  return true;
}

}  // namespace qbx
