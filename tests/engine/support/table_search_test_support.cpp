// The model indexes of the search tests.
#include "tests/engine/support/table_search_test_support.h"

namespace qbx::search_testing {

// Serves reads, scans and range estimates from a sorted list of record positions, so expected
// results come from plain comparisons. CompareByIndex supplies the order that sorting and
// condition tests both rest on. Reads, scans and estimates fetch the list through Entries(), which
// sorts again when the table's version has moved. Places in that list are plain integers, so an
// insert between two calls of a scan can shift what its saved places refer to.
int CompareByIndex(const TQBXFieldDefs& fields, const TQBXIndexDef& definition,
                   const std::uint8_t* a, const std::uint8_t* b, std::int32_t column_count) {
  const std::int32_t columns = static_cast<std::int32_t>(definition.Columns.size());
  const std::int32_t count = column_count <= 0 ? columns : std::min(column_count, columns);
  for (std::int32_t i = 0; i < count; ++i) {
    const TQBXIndexColumn& column = definition.Columns[static_cast<std::size_t>(i)];
    const std::int32_t n = fields.IndexOfName(column.FieldName);
    const TQBXFieldDef& field = fields.GetFieldDef(n);
    int c = 0;
    if (field.BaseType == kBaseString) {
      // No buffer size is passed, so an indexed text must fit in 64 bytes with its terminator.
      char x[64] = {};
      char y[64] = {};
      const bool has_x = ReadRecordField(n, fields, x, a);
      const bool has_y = ReadRecordField(n, fields, y, b);
      TQBXVariant vx(kBaseString);
      TQBXVariant vy(kBaseString);
      if (has_x) vx.SetAsString(x);
      if (has_y) vy.SetAsString(y);
      if (!has_x || !has_y) {
        c = has_x == has_y ? 0 : (has_x ? 1 : -1);
      } else {
        // Compare answers a code and not a sign, so it is mapped here; a result neither equal nor
        // less counts as greater.
        const std::uint8_t order = vx.Compare(vy, {.case_insensitive = column.CaseInsensitive});
        c = order == kCompareEqual ? 0 : (order == kCompareLess ? -1 : 1);
      }
    } else {
      // Columns of any other base type are read as 32-bit integers, so an indexed field must have
      // that layout.
      std::int32_t x = 0;
      std::int32_t y = 0;
      const bool has_x = ReadRecordField(n, fields, &x, a);
      const bool has_y = ReadRecordField(n, fields, &y, b);
      if (!has_x || !has_y) {
        c = has_x == has_y ? 0 : (has_x ? 1 : -1);
      } else {
        c = x < y ? -1 : (x > y ? 1 : 0);
      }
    }
    // The first column that differs decides. Descending flips the NULL result too: NULL against 5
    // gives -1, then 1, so NULLs come last in such a column.
    if (c != 0) return column.Descending ? -c : c;
  }
  return 0;
}

int ModelIndex::CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::int32_t count) {
  return CompareByIndex(table_.FieldDefs(), definition_, a, b, count);
}

// built_version_ starts at -1 and the table's version at 0, so the first call builds the list.
// Insert raises the version; records changed by another route need it raised as well, or the old
// order stays in use.
const std::vector<TQBXRecordID>& ModelIndex::Entries() {
  if (built_version_ == table_.version) return entries_;
  entries_.clear();
  for (const auto& [page, stored] : table_.Records().records) entries_.push_back(stored.id);
  // The stable sort leaves records with equal keys in the map's order. The unary plus hands at() a
  // copy of PageNo instead of a reference to the member.
  std::stable_sort(entries_.begin(), entries_.end(), [&](const TQBXRecordID& x, const TQBXRecordID& y) {
    return CompareKeys(table_.Records().records.at(+x.PageNo).data.data(),
                       table_.Records().records.at(+y.PageNo).data.data(), 0) < 0;
  });
  built_version_ = table_.version;
  return entries_;
}

// Requires 0 <= n < Entries().size(), which is not checked here. The pointer leads into the stored
// record and is no copy.
const std::uint8_t* ModelIndex::EntryRecord(std::int32_t n) {
  return table_.Records().records.at(+Entries()[static_cast<std::size_t>(n)].PageNo).data.data();
}

std::int32_t ModelIndex::EntryOf(const TQBXRecordID& id) {
  const auto& entries = Entries();
  for (std::size_t n = 0; n < entries.size(); ++n) {
    if (entries[n] == id) return static_cast<std::int32_t>(n);
  }
  return -1;
}

// The sign follows index order, not value order. In a descending column, entry 3 against key 5
// compares as 1 and so meets kGreater. KeyFieldCount limits the test to the leading columns, and
// zero or less takes them all.
bool ModelIndex::Meets(std::int32_t n, const TQBXScanSearchCondition& condition) {
  const int c = CompareKeys(EntryRecord(n), static_cast<const std::uint8_t*>(condition.KeyRecordBuffer),
                            condition.KeyFieldCount);
  switch (condition.ConditionType) {
    case SearchCondition::kEqual: return c == 0;
    case SearchCondition::kLess: return c < 0;
    case SearchCondition::kGreater: return c > 0;
    case SearchCondition::kLessOrEqual: return c <= 0;
    case SearchCondition::kGreaterOrEqual: return c >= 0;
    default: return true;
  }
}

// Turns the request into a place in the sorted list and then checks it against both ends. With no
// entries, kGetNext from BOF gives place 0, which is already count, and answers EOF.
void ModelIndex::GetRecord(std::int32_t, TQBXGetRecordRequest& request) {
  const std::int32_t count = static_cast<std::int32_t>(Entries().size());
  const bool next = request.Direction == kGetNext;
  std::int32_t at;
  if (request.AtBOF) {
    at = next ? 0 : -1;
  } else if (request.AtEOF) {
    at = next ? count : count - 1;
  } else {
    const std::int32_t current = EntryOf(request.Position());
    // A position that is not in the index has no neighbours to step to; the buffer and flags stay
    // as they were.
    if (current < 0) {
      request.Result = kGetRecordNone;
      return;
    }
    at = next ? current + 1 : current - 1;
  }
  if (at < 0) {
    request.Result = kGetRecordBOF;
    request.AtBOF = 1;
    return;
  }
  if (at >= count) {
    request.Result = kGetRecordEOF;
    request.AtEOF = 1;
    return;
  }
  // The position goes in first because the copy below takes its size from the record at
  // request.PageNo.
  request.SetPosition(Entries()[static_cast<std::size_t>(at)]);
  request.AtBOF = request.AtEOF = 0;
  std::memcpy(request.RecordBuffer, EntryRecord(at),
              table_.Records().records.at(+request.PageNo).data.size());
  request.Result = kGetRecordOk;
}

// The first call on a state fixes the starting place and the bound; later calls only step. For
// keys 1, 2, 2, 3 and an equal-2 condition, a forward scan runs from place 1 to 2 and a backward
// one from 2 to 1.
bool ModelIndex::ScanNext(std::int32_t, bool first, TQBXIndexScanState* scan_state, TQBXRecordID& id,
                          const std::uint8_t*, const TQBXScanSearchCondition* start,
                          const TQBXScanSearchCondition* end, bool forward) {
  auto& state = static_cast<ModelScanState&>(*scan_state);
  const std::int32_t count = static_cast<std::int32_t>(Entries().size());
  const std::int32_t step = forward ? 1 : -1;
  const std::int32_t edge = forward ? 0 : count - 1;
  if (!state.started) {
    state.started = true;
    // -2 means no place at all; the range check further down then ends the scan.
    state.current = -2;
    if (first) {
      for (std::int32_t n = edge; n >= 0 && n < count; n += step) {
        if (start == nullptr || Meets(n, *start)) {
          state.current = n;
          break;
        }
      }
    } else {
      // Resuming starts one step beyond id, which is not offered again. An id that is not found
      // leaves -2 and the scan yields nothing.
      const std::int32_t at = EntryOf(id);
      if (at >= 0) state.current = at + step;
    }
    if (start != nullptr) {
      // Without an end condition the start condition bounds both sides. An end condition is looked
      // at only when there is a start.
      const TQBXScanSearchCondition& bound = end != nullptr ? *end : *start;
      state.bounded = true;
      state.last = -2;
      for (std::int32_t n = forward ? count - 1 : 0; n >= 0 && n < count; n -= step) {
        if (Meets(n, bound)) {
          state.last = n;
          break;
        }
      }
      // Without this, a backward scan whose bound nothing meets would run on to place 0, since no
      // place is below -2.
      if (state.last == -2) state.current = -2;
    }
  } else if (state.current >= 0 && state.current < count) {
    state.current += step;
  }
  if (state.current < 0 || state.current >= count) return false;
  // Also catches a start beyond the bound: keys 1, 2, 5 with start >= 3 and end <= 4 give current
  // 2 and last 1, so nothing is offered.
  if (state.bounded && (forward ? state.current > state.last : state.current < state.last)) return false;
  id = Entries()[static_cast<std::size_t>(state.current)];
  return true;
}

// Only kExact looks at the conditions, counting entries that meet both; the other two modes answer
// total or 0 whatever the range is.
std::int64_t ModelIndex::EstimateRangeCount(std::int32_t, const TQBXScanSearchCondition& c1,
                                            const TQBXScanSearchCondition& c2, std::int64_t total) {
  if (table_.estimate_mode == EstimateMode::kWholeTable) return total;
  if (table_.estimate_mode == EstimateMode::kNothing) return 0;
  std::int64_t count = 0;
  for (std::int32_t n = 0; n < static_cast<std::int32_t>(Entries().size()); ++n) {
    if (Meets(n, c1) && Meets(n, c2)) ++count;
  }
  return count;
}

}  // namespace qbx::search_testing
