#include "engine/core/cursor/changed_fields.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/bit_functions.h"
#include "engine/core/schema/field_defs.h"

namespace qbx {
namespace {

// Bytes compared at once while the two buffers agree.
constexpr std::size_t kStretch = 32;

// The first position from pos on, before end, where a and b differ; end when
// none does. An update changes a few fields of many: most of the buffer is
// passed over in stretches.
std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t pos,
                            std::size_t end) {
  while (end - pos >= kStretch && std::memcmp(a + pos, b + pos, kStretch) == 0) pos += kStretch;
  while (end - pos >= sizeof(std::uint64_t)) {
    std::uint64_t x, y;
    std::memcpy(&x, a + pos, sizeof x);
    std::memcpy(&y, b + pos, sizeof y);
    if (x != y) break;
    pos += sizeof x;
  }
  while (pos < end && a[pos] == b[pos]) ++pos;
  return pos;
}

}  // namespace

void TQBXChangedFields::TakeLayout(const TQBXFieldDefs& fields) {
  spans_.clear();
  in_order_ = true;
  std::int32_t end = 0;
  for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
    const TQBXFieldDef& field = fields.GetFieldDef(n);
    in_order_ = in_order_ && field.DataOffset >= end && field.DataSize >= 0;
    end = field.DataOffset + field.DataSize;
    spans_.push_back({field.DataOffset, end});
  }
  revision_ = fields.Revision();
}

void TQBXChangedFields::Find(const TQBXFieldDefs& fields, const std::uint8_t* old_record,
                             const std::uint8_t* new_record, std::vector<std::int32_t>& changed) {
  // Revisions are unique among the lists of the process: another list never matches.
  if (revision_ != fields.Revision()) TakeLayout(fields);
  const std::size_t count = spans_.size();
  changed.clear();
  if (count == 0) return;
  for (std::size_t at = 0; at < (count + 7) / 8; ++at) {
    const unsigned other_bits = old_record[at] ^ new_record[at];
    if (other_bits == 0) continue;
    for (std::size_t bit = 0; bit < 8 && at * 8 + bit < count; ++bit) {
      if ((other_bits >> bit) & 1U) changed.push_back(static_cast<std::int32_t>(at * 8 + bit));
    }
  }
  const auto by_null_bit = static_cast<std::ptrdiff_t>(changed.size());
  // A field NULL in both buffers holds no value to compare; one NULL in
  // just one is listed above.
  const auto both_hold_values = [&](std::size_t n) {
    return !IsNullBit(static_cast<std::int64_t>(n), old_record) &&
           !IsNullBit(static_cast<std::int64_t>(n), new_record);
  };
  if (!in_order_) {
    for (std::size_t n = 0; n < count; ++n) {
      const Span span = spans_[n];
      if (both_hold_values(n) && std::memcmp(old_record + span.offset, new_record + span.offset,
                                    static_cast<std::size_t>(span.end - span.offset)) != 0) {
        changed.push_back(static_cast<std::int32_t>(n));
      }
    }
  } else {
    // The fields lie in list order: each difference is the field found next.
    const auto end = static_cast<std::size_t>(spans_.back().end);
    std::size_t n = 0;
    std::size_t pos = static_cast<std::size_t>(spans_.front().offset);
    while ((pos = FirstDifference(old_record, new_record, pos, end)) < end) {
      while (static_cast<std::size_t>(spans_[n].end) <= pos) ++n;
      if (static_cast<std::size_t>(spans_[n].offset) > pos) {
        pos = static_cast<std::size_t>(spans_[n].offset);  // a byte between fields
        continue;
      }
      if (both_hold_values(n)) changed.push_back(static_cast<std::int32_t>(n));
      pos = static_cast<std::size_t>(spans_[n].end);
    }
  }
  // Both walks list ascending; a field is listed by one of them only, since
  // the second passes over a field whose NULL bit differs.
  if (by_null_bit > 0) {
    std::inplace_merge(changed.begin(), changed.begin() + by_null_bit, changed.end());
  }
}

}  // namespace qbx
