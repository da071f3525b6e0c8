#include "engine/core/cursor/changed_fields.h"

#include <cstring>

#include "engine/core/base/bit_functions.h"
#include "engine/core/schema/field_defs.h"

namespace qbx {
namespace {

// Most fields are four or eight bytes: compared without a call.
bool BytesDiffer(const std::uint8_t* a, const std::uint8_t* b, std::int32_t size) {
  if (size == 4) {
    std::uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x != y;
  }
  if (size == 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x != y;
  }
  return std::memcmp(a, b, static_cast<std::size_t>(size)) != 0;
}

}  // namespace

void TQBXChangedFields::TakeLayout(const TQBXFieldDefs& fields) {
  spans_.clear();
  for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
    const TQBXFieldDef& field = fields.GetFieldDef(n);
    spans_.push_back({field.DataOffset, field.DataSize});
  }
  revision_ = fields.Revision();
}

void TQBXChangedFields::Find(const TQBXFieldDefs& fields, const std::uint8_t* old_record,
                             const std::uint8_t* new_record, std::vector<std::uint8_t>& changed) {
  // Revisions are unique among the lists of the process: another list never matches.
  if (revision_ != fields.Revision()) TakeLayout(fields);
  const std::size_t count = spans_.size();
  changed.assign(count, 0);
  for (std::size_t n = 0; n < count; ++n) {
    const auto number = static_cast<std::int64_t>(n);
    const bool null = IsNullBit(number, old_record);
    if (null != IsNullBit(number, new_record)) {
      changed[n] = 1;
    } else if (!null) {
      const Span span = spans_[n];
      changed[n] = BytesDiffer(old_record + span.offset, new_record + span.offset, span.size) ? 1 : 0;
    }
  }
}

}  // namespace qbx
