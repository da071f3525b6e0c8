// Record set of a cursor: membership, positions, upkeep and get-record answers.
#include "engine/core/cursor/record_bitmap.h"

#include <algorithm>
#include <limits>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"

namespace qbx {
namespace {

constexpr std::int32_t kInitialGrowthStep = 10;
constexpr std::int32_t kInitialMaximumGrowthStep = 100;
// Below this many members a sorted set is searched through the lookup map,
// as the array's binary search is used only above it.
constexpr std::int32_t kBinarySearchThreshold = 10;

}  // namespace

TQBXRecordBitmap::TQBXRecordBitmap(TQBXRecordSetTable* table) : table_(table) {
  if (table_ == nullptr) throw EQBXException::Create(10425, "Nil pointer occured");
  items_ = std::make_unique<TQBXRecordIDArray>(0, kInitialMaximumGrowthStep, kInitialGrowthStep);
  // The table decides how record IDs compare, so both flags are set before the first member is
  // added, and TuneGrowth carries them to each array it makes.
  items_->page_only_compare = table_->RecordIDsCompareByPage();
  items_->packed_compare = table_->RecordIDsComparePacked();
}

// Turning the set invalid also empties it and puts it back to sorted with an empty, valid map.
// Turning it valid keeps the members collected so far. Either way collecting ends.
void TQBXRecordBitmap::SetValid(bool valid) {
  if (!valid) {
    items_->SetCount(0);
    items_->sorted = true;
    lookup_.clear();
    lookup_valid_ = true;
  }
  valid_ = valid;
  Collect = false;
}

std::int32_t TQBXRecordBitmap::Find(const TQBXRecordID& id) const {
  // A walk asks next for the member it was last given. A sorted set holds
  // each id once, so that member's index is the answer.
  if (items_->sorted && last_given_ < items_->Count() && (*items_)[last_given_] == id) {
    // last_given_ is only a hint, tested for range and ID first, so a value left from before a
    // removal or rebuild cannot give a wrong index.
    return last_given_;
  }
  if (items_->sorted && items_->Count() > kBinarySearchThreshold) return items_->BinarySearch(id);
  if (!lookup_valid_) {
    lookup_.clear();
    lookup_.reserve(static_cast<std::size_t>(items_->Count()));
    // emplace keeps an entry already there, so an ID held twice in an unsorted set is found at its
    // lowest index.
    for (std::int32_t n = 0; n < items_->Count(); ++n) lookup_.emplace(LookupKey((*items_)[n]), n);
    lookup_valid_ = true;
  }
  const auto found = lookup_.find(LookupKey(id));
  return found == lookup_.end() ? -1 : found->second;
}

// Runs before id is stored, with before as the number of members ahead of it. While the set is
// sorted, last_added is its highest ID: adding IDs that compare as 3, 7, 5 moves it to 7, then 5
// clears sorted. Only an ID equal to last_added raises 11328.
void TQBXRecordBitmap::NoteOrder(const TQBXRecordID& id, std::int32_t before) {
  if (before == 0) {
    items_->last_added = id;
    return;
  }
  if (!items_->sorted) return;
  const int order = items_->CompareItems(id, items_->last_added);
  if (order == 0) {
    throw EQBXException::CreateFmt(
        11328, "Error adding record to record map - duplicate record ID = %d %d",
        {id.PageNo, static_cast<std::int32_t>(id.PageItemNo)});
  }
  if (order > 0) {
    items_->last_added = id;
  } else {
    items_->sorted = false;
  }
}

void TQBXRecordBitmap::NoteLookup(const TQBXRecordID& id, std::int32_t n) {
  // A sorted set may still grow past the bisection threshold, so its map is
  // built only when a lookup needs it; an unsorted one keeps its map current.
  if (lookup_valid_ && !items_->sorted) {
    lookup_.emplace(LookupKey(id), n);
  } else {
    ForgetLookups();
  }
}

// Find's -1 for an ID outside the set becomes 0 here, and index 0 becomes record number 1.
std::int64_t TQBXRecordBitmap::GetRecNo(const TQBXRecordID& id) const { return Find(id) + 1; }

TQBXRecordID TQBXRecordBitmap::GetPosition(std::int64_t n) const {
  if (n < 1 || n > items_->Count()) {
    throw EQBXException::CreateFmt(11326, "Invalid item number - ItemNo = %d, ItemCount = %d",
                                   {n, static_cast<std::int64_t>(items_->Count())});
  }
  return (*items_)[static_cast<std::int32_t>(n - 1)];
}

bool TQBXRecordBitmap::AcceptPosition(const TQBXRecordID& id) {
  if (Collect) {
    AddPosition(id);
    return true;
  }
  return Find(id) >= 0;
}

void TQBXRecordBitmap::AddPosition(const TQBXRecordID& id) {
  // NoteOrder must come first: it needs the count without id, and when it raises, the array is
  // still unchanged. NoteLookup needs the index id was stored at.
  NoteOrder(id, items_->Count());
  items_->Add(id);
  NoteLookup(id, items_->Count() - 1);
}

void TQBXRecordBitmap::AddPositions(const std::vector<TQBXRecordID>& ids) {
  const std::int32_t first = items_->Count();
  // The array grows once for them all instead of every few members.
  items_->SetCount(first + static_cast<std::int32_t>(ids.size()));
  std::int32_t n = first;
  try {
    for (const TQBXRecordID& id : ids) {
      // Count() already includes the slots still to be filled, so n is passed instead. With 3
      // members and 4 new IDs, Count() is 7 at once while n runs from 3 to 6.
      NoteOrder(id, n);
      (*items_)[n] = id;
      NoteLookup(id, n);
      ++n;
    }
  } catch (...) {
    items_->SetCount(n);  // the members added before the refused one stay
    throw;
  }
}

void TQBXRecordBitmap::InsertPosition(const TQBXRecordID& id, const TQBXRecordID& after,
                                      InsertPlace place) {
  // The caller chooses the place, so ID order can no longer be relied on. Clearing the flag first
  // makes the Find and NoteLookup below work by the map.
  items_->sorted = false;
  if (place == InsertPlace::kAtEnd) {
    items_->Add(id);
    NoteLookup(id, items_->Count() - 1);
    return;
  }
  std::int32_t n = 0;
  if (place == InsertPlace::kAfter) {
    const std::int32_t found = Find(after);
    if (found < 0) {
      throw EQBXException::CreateFmt(11332, "Record does not exist, ID = %d, %d",
                                     {after.PageNo, static_cast<std::int32_t>(after.PageItemNo)});
    }
    n = found + 1;
  }
  items_->Insert(n, id);
  // Members behind the new one move up by one index, so the map survives only an insert at the
  // end. With 5 members, inserting after index 4 adds entry 5; inserting after index 1 shifts
  // indexes 2 to 4 and drops the map.
  if (n == items_->Count() - 1 && lookup_valid_) {
    lookup_.emplace(LookupKey(id), n);
  } else {
    ForgetLookups();
  }
}

void TQBXRecordBitmap::RemovePosition(const TQBXRecordID& id) {
  const std::int32_t n = Find(id);
  if (n < 0) {
    throw EQBXException::CreateFmt(11327, "Record does not exist, ID = %d, %d",
                                   {id.PageNo, static_cast<std::int32_t>(id.PageItemNo)});
  }
  // Taken before Delete changes the count. Removing the last member moves no other, so one map
  // entry goes; any other removal shifts the indexes behind it.
  const bool last = n == items_->Count() - 1;
  items_->Delete(n);
  if (last && lookup_valid_) {
    const auto entry = lookup_.find(LookupKey(id));
    if (entry != lookup_.end() && entry->second == n) lookup_.erase(entry);
  } else {
    ForgetLookups();
  }
}

void TQBXRecordBitmap::GetRecord(TQBXGetRecordRequest& request) const {
  if (!valid_) {
    request.Result = kGetRecordNone;
    return;
  }
  const std::int32_t count = items_->Count();
  if (count == 0) {
    // An empty set answers EOF in every direction, prior included.
    request.Result = kGetRecordEOF;
    return;
  }
  if (request.AtBOF) {
    if (request.Direction == kGetNext) {
      Give(request, 0);
    } else {
      request.Result = request.Direction == kGetPrior ? kGetRecordBOF : kGetRecordNone;
    }
    return;
  }
  if (request.AtEOF) {
    if (request.Direction == kGetPrior) {
      Give(request, count - 1);
    } else {
      request.Result = request.Direction == kGetNext ? kGetRecordEOF : kGetRecordNone;
    }
    return;
  }
  const std::int32_t n = Find(request.Position());
  if (n < 0) {
    request.Result = kGetRecordNone;
    return;
  }
  switch (request.Direction) {
    case kGetCurrent:
      request.Result = kGetRecordOk;
      break;
    case kGetNext:
      if (n + 1 < count) {
        Give(request, n + 1);
      } else {
        request.Result = kGetRecordEOF;
      }
      break;
    case kGetPrior:
      if (n > 0) {
        Give(request, n - 1);
      } else {
        request.Result = kGetRecordBOF;
      }
      break;
    default:
      request.Result = kGetRecordNone;
      break;
  }
}

void TQBXRecordBitmap::Give(TQBXGetRecordRequest& request, std::int32_t n) const {
  request.SetPosition((*items_)[n]);
  request.Result = kGetRecordOk;
  last_given_ = n;
}

void TQBXRecordBitmap::TuneGrowth() {
  // A table of 250000 records gives a maximum step of 25000 and a step of 250. Under 10 records
  // the division gives 0, which becomes 1000, with a step of 10.
  std::int64_t m = table_->RecordSetTableRecordCount() / 10;
  if (m < 1) m = 1000;
  m = std::min<std::int64_t>(m, std::numeric_limits<std::int32_t>::max());
  const auto maximum_step = static_cast<std::int32_t>(m);
  const auto step = static_cast<std::int32_t>(std::max<std::int64_t>(m / 100, 10));
  // Each rebuild of the set tunes it again: mostly to the steps it has.
  if (maximum_step == maximum_growth_step_ && step == growth_step_) return;
  maximum_growth_step_ = maximum_step;
  growth_step_ = step;
  // The array takes its steps when made: carry the members over to a new one.
  auto tuned = std::make_unique<TQBXRecordIDArray>(0, maximum_growth_step_, growth_step_);
  tuned->page_only_compare = items_->page_only_compare;
  tuned->packed_compare = items_->packed_compare;
  for (std::int32_t n = 0; n < items_->Count(); ++n) tuned->Add((*items_)[n]);
  tuned->sorted = items_->sorted;
  tuned->last_added = items_->last_added;
  // Members keep their indexes in the new array, so lookup_ and last_given_ stay right.
  items_ = std::move(tuned);
}

}  // namespace qbx
