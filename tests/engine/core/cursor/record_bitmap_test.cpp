// Record set of a cursor: the get-record state machine, building by adding
// positions, upkeep after inserts and updates, growth tuning, and lookups
// that stay right while an index-ordered set changes in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/record_bitmap.h"
#include "tests/engine/support/index_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::index_testing {
namespace {

using testing_support::RaisedCode;
using Place = TQBXRecordBitmap::InsertPlace;

// The least a record set needs from its table. Both questions on comparing IDs are answered with
// false, and count stays 0 except where the growth test sets it.
class CountingTable : public TQBXRecordSetTable {
 public:
  bool RecordIDsCompareByPage() const override { return false; }
  bool RecordIDsComparePacked() const override { return false; }
  std::int64_t RecordSetTableRecordCount() override { return count; }
  std::int64_t count = 0;
};

// Item numbers run from 1 to GetCount inclusive. Reading them one by one gives the set's own
// order, which need not be the order of the IDs.
std::vector<std::int32_t> Members(TQBXRecordBitmap& set) {
  std::vector<std::int32_t> pages;
  for (std::int64_t n = 1; n <= set.GetCount(); ++n) pages.push_back(set.GetPosition(n).PageNo);
  return pages;
}

// A built set of the given pages, added in that order.
void Fill(TQBXRecordBitmap& set, const std::vector<std::int32_t>& pages) {
  // Marking the set invalid empties it and opens it for building, so Fill also serves to rebuild a
  // set already in use. Marking it valid ends the building.
  set.SetValid(false);
  for (std::int32_t page : pages) set.AddPosition(Id(page));
  set.SetValid(true);
}

TEST(RecordBitmapTest, NeedsATable) {
  // The constructor itself refuses a null table, so no set without one can exist.
  EXPECT_EQ(RaisedCode([] { TQBXRecordBitmap set(nullptr); }), 10425);
}

struct GetRecordCase {
  const char* name;
  bool valid;
  std::vector<std::int32_t> members;
  bool at_bof;
  bool at_eof;
  std::int32_t position;  // page of the request's position
  std::uint8_t direction;
  std::uint8_t result;
  // When no record is given, this is the page the request came with: the position must not move.
  std::int32_t answer;  // page of the position afterwards
};

TEST(RecordBitmapTest, GetRecordFollowsTheMembers) {
  const std::vector<std::int32_t> three = {7, 3, 9};  // index order, not sorted by ID
  const GetRecordCase cases[] = {
      {"not built", false, three, false, false, 3, kGetNext, kGetRecordNone, 3},
      {"empty", true, {}, true, false, 0, kGetNext, kGetRecordEOF, 0},
      {"BOF next gives the first", true, three, true, false, 0, kGetNext, kGetRecordOk, 7},
      {"BOF prior stays at BOF", true, three, true, false, 0, kGetPrior, kGetRecordBOF, 0},
      {"BOF current has no record", true, three, true, false, 0, kGetCurrent, kGetRecordNone, 0},
      {"EOF prior gives the last", true, three, false, true, 0, kGetPrior, kGetRecordOk, 9},
      {"EOF next stays at EOF", true, three, false, true, 0, kGetNext, kGetRecordEOF, 0},
      {"EOF current has no record", true, three, false, true, 0, kGetCurrent, kGetRecordNone, 0},
      {"current member", true, three, false, false, 3, kGetCurrent, kGetRecordOk, 3},
      {"next member", true, three, false, false, 3, kGetNext, kGetRecordOk, 9},
      {"next after the last", true, three, false, false, 9, kGetNext, kGetRecordEOF, 9},
      {"prior member", true, three, false, false, 3, kGetPrior, kGetRecordOk, 7},
      {"prior before the first", true, three, false, false, 7, kGetPrior, kGetRecordBOF, 7},
      {"not a member", true, three, false, false, 4, kGetNext, kGetRecordNone, 4},
  };
  CountingTable table;
  for (const GetRecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQBXRecordBitmap set(&table);
    Fill(set, c.members);
    // For the "not built" case this empties the set that Fill just made, so even page 3, a member
    // a moment ago, gets no record.
    set.SetValid(c.valid);
    TQBXGetRecordRequest request;
    request.AtBOF = c.at_bof;
    request.AtEOF = c.at_eof;
    request.SetPosition(Id(c.position));
    request.Direction = c.direction;
    set.GetRecord(request);
    EXPECT_EQ(request.Result, c.result);
    // The unary plus passes a plain value to the macro instead of a reference to the field.
    EXPECT_EQ(+request.PageNo, c.answer);
  }
}

TEST(RecordBitmapTest, AddingKeepsTheSortedFlagOnlyWhileIDsAscend) {
  CountingTable table;
  TQBXRecordBitmap set(&table);
  set.SetValid(false);
  for (std::int32_t page : {2, 5, 8}) set.AddPosition(Id(page));
  EXPECT_TRUE(set.IsSorted());
  // While the set is sorted, an ID equal to the last one is refused as a repeat, and the failed
  // call leaves the set as it was: 8 appears once in the members below.
  EXPECT_EQ(RaisedCode([&] { set.AddPosition(Id(8)); }), 11328);
  set.AddPosition(Id(4));  // an index scan offers a smaller ID
  EXPECT_FALSE(set.IsSorted());
  // The smaller ID goes to the end and is not sorted in, since the order of arrival is the order
  // of the index.
  EXPECT_EQ(Members(set), (std::vector<std::int32_t>{2, 5, 8, 4}));
  // Record numbers start at 1, and 0 means the ID is not a member.
  EXPECT_EQ(set.GetRecNo(Id(4)), 4);
  EXPECT_EQ(set.GetRecNo(Id(3)), 0);
  // Going back to invalid drops the members and also the memory of the broken order, so the next
  // build starts as sorted.
  set.SetValid(false);
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_TRUE(set.IsSorted());
}

// Adding a list at once answers as adding its members one by one: order,
// sorted flag, lookups, and the refusal of a repeat in a sorted set.
TEST(RecordBitmapTest, AddingAListAtOnceAnswersAsAddingOneByOne) {
  struct Case {
    std::vector<std::int32_t> before, added;
  };
  // Several lists break off or change state midway. {2, 5, 5, 7} meets its repeat while still
  // sorted; {2, 5} + {5, 6} meets it with the first added ID; in {3, 1, 1} the order is already
  // broken when the repeat comes; {9} + {2, 5} loses the order at once.
  const Case cases[] = {
      {{}, {2, 5, 8}},       {{1}, {2, 5, 8}},         {{}, {5, 2, 8, 3}},
      {{9}, {2, 5}},         {{}, {2, 5, 5, 7}},       {{2, 5}, {5, 6}},
      {{}, {3, 1, 1}},       {{}, {}},                 {{4}, {}},
  };
  for (const Case& c : cases) {
    CountingTable table;
    TQBXRecordBitmap one_by_one(&table);
    TQBXRecordBitmap at_once(&table);
    for (TQBXRecordBitmap* set : {&one_by_one, &at_once}) {
      set->SetValid(false);
      for (std::int32_t page : c.before) set->AddPosition(Id(page));
    }
    int refused_one = 0;
    for (std::int32_t page : c.added) {
      refused_one = RaisedCode([&] { one_by_one.AddPosition(Id(page)); });
      // The single adds stop at the first refusal, which leaves the members before it in the set.
      // AddPositions must therefore keep that same beginning: for {2, 5, 5, 7} both sets end as 2,
      // 5.
      if (refused_one != 0) break;
    }
    std::vector<TQBXRecordID> ids;
    for (std::int32_t page : c.added) ids.push_back(Id(page));
    // RaisedCode gives 0 when nothing is raised, so lists taken whole compare equal here too.
    const int refused_all = RaisedCode([&] { at_once.AddPositions(ids); });
    const std::string label = ::testing::PrintToString(c.before) + " + " +
                              ::testing::PrintToString(c.added);
    EXPECT_EQ(refused_all, refused_one) << label;
    EXPECT_EQ(Members(at_once), Members(one_by_one)) << label;
    EXPECT_EQ(at_once.IsSorted(), one_by_one.IsSorted()) << label;
    // The largest page in the cases is 9, so 0 to 10 looks up every member as well as absent IDs
    // on both sides and in the gaps.
    for (std::int32_t page = 0; page <= 10; ++page) {
      EXPECT_EQ(at_once.GetRecNo(Id(page)), one_by_one.GetRecNo(Id(page))) << label << " " << page;
    }
  }
}

TEST(RecordBitmapTest, CollectModeTakesEveryOfferedPosition) {
  CountingTable table;
  TQBXRecordBitmap set(&table);
  set.SetValid(false);
  set.Collect = true;
  // While the set collects, accepting a position adds it, also out of order as with 6 and then 1.
  EXPECT_TRUE(set.AcceptPosition(Id(6)));
  EXPECT_TRUE(set.AcceptPosition(Id(1)));
  set.SetValid(true);
  // Ending the build turns collecting off. From here AcceptPosition only tests membership: 1 is
  // accepted, 2 is not, and the count stays 2.
  EXPECT_FALSE(set.Collect);
  EXPECT_TRUE(set.AcceptPosition(Id(1)));
  EXPECT_FALSE(set.AcceptPosition(Id(2)));
  EXPECT_EQ(set.GetCount(), 2);
}

TEST(RecordBitmapTest, PositionErrorsNameTheItem) {
  CountingTable table;
  TQBXRecordBitmap set(&table);
  Fill(set, {1, 2});
  // With two members the valid items are 1 and 2, so 0 and 3 lie just outside on either side.
  EXPECT_EQ(RaisedCode([&] { set.GetPosition(0); }), 11326);
  EXPECT_EQ(RaisedCode([&] { set.GetPosition(3); }), 11326);
  EXPECT_EQ(RaisedCode([&] { set.RemovePosition(Id(5)); }), 11327);
  // Inserting after a member needs that member: 5 is not in the set, so there is no place for 6.
  EXPECT_EQ(RaisedCode([&] { set.InsertPosition(Id(6), Id(5), Place::kAfter); }), 11332);
  try {
    set.GetPosition(3);
  } catch (const EQBXException& error) {
    EXPECT_NE(error.Message().find("Invalid item number - ItemNo = 3, ItemCount = 2"),
              std::string::npos);
  }
}

// After an insert the table layer puts the new record right after the
// member that precedes it in index order (or at the front); after an update
// that moves the key it removes the position and inserts it again.
TEST(RecordBitmapTest, UpkeepAfterInsertAndUpdateKeepsIndexOrder) {
  CountingTable table;
  TQBXRecordBitmap set(&table);
  Fill(set, {30, 10, 20});
  set.InsertPosition(Id(40), Id(10), Place::kAfter);  // insert: key between 10 and 20
  EXPECT_EQ(Members(set), (std::vector<std::int32_t>{30, 10, 40, 20}));
  // At the front and at the end the second ID names no member; 0 is only a filler there.
  set.InsertPosition(Id(50), Id(0), Place::kAtFront);  // insert: smallest key
  set.InsertPosition(Id(60), Id(0), Place::kAtEnd);  // storage-order cursor: at the end
  EXPECT_EQ(Members(set), (std::vector<std::int32_t>{50, 30, 10, 40, 20, 60}));
  // Removal has to come first: the ID must leave its old place before it goes in again, or the set
  // would hold it twice.
  set.RemovePosition(Id(30));  // update: record 30's key moves behind 20
  set.InsertPosition(Id(30), Id(20), Place::kAfter);
  EXPECT_EQ(Members(set), (std::vector<std::int32_t>{50, 10, 40, 20, 30, 60}));
  EXPECT_FALSE(set.IsSorted());

  TQBXGetRecordRequest request;
  request.SetPosition(Id(20));
  request.Direction = kGetNext;
  set.GetRecord(request);
  // Stepping follows the set as changed: 30 now stands behind 20, although it was the first member
  // when the set was filled.
  EXPECT_EQ(+request.PageNo, 30);
  EXPECT_EQ(set.GetRecNo(Id(40)), 3);
}

// Random upkeep on a large index-ordered set, checked against a plain list.
TEST(RecordBitmapTest, LookupsMatchALinearModelWhileTheSetChanges) {
  CountingTable table;
  TQBXRecordBitmap set(&table);
  // The fixed seed repeats the same steps on every run, so a reported step number can be reached
  // again.
  std::mt19937 random(42);
  std::vector<std::int32_t> model;
  for (std::int32_t page = 1; page <= 300; ++page) model.push_back(page);
  std::shuffle(model.begin(), model.end(), random);
  Fill(set, model);
  // New pages start above the first 300 and only count up, so no insert can repeat an ID, not even
  // one removed earlier.
  std::int32_t next_page = 1000;
  for (int step = 0; step < 600; ++step) {
    const std::uint32_t what = random() % 4;
    if (what == 0 && !model.empty()) {
      const std::int32_t page = model[random() % model.size()];
      set.RemovePosition(Id(page));
      model.erase(std::find(model.begin(), model.end(), page));
    } else if (what == 1 && !model.empty()) {
      const std::size_t after = random() % model.size();
      set.InsertPosition(Id(next_page), Id(model[after]), Place::kAfter);
      // A vector inserts before the given place, hence the + 1 to land behind the chosen member.
      // The page number moves on only here, after the set was given the same one.
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(after) + 1, next_page++);
    } else if (what == 2) {
      const bool at_end = random() % 2 == 0;
      set.InsertPosition(Id(next_page), Id(0), at_end ? Place::kAtEnd : Place::kAtFront);
      model.insert(at_end ? model.end() : model.begin(), next_page++);
    } else {
      // Probes from 0 to 1199 hit original pages, removed ones, the unused range from 301 to 999
      // and pages inserted later. This branch also takes the steps whose removal or insert found
      // the model empty.
      const std::int32_t probe = static_cast<std::int32_t>(random() % 1200);
      const auto at = std::find(model.begin(), model.end(), probe);
      // Turns the zero-based place in the list into a record number, with 0 for an absent page.
      const std::int64_t expected = at == model.end() ? 0 : (at - model.begin()) + 1;
      ASSERT_EQ(set.GetRecNo(Id(probe)), expected) << "step " << step;
    }
  }
  EXPECT_EQ(Members(set), model);
}

// A walk through a sorted set (as a storage-order scan builds it), small
// and large, while members are removed and the set is rebuilt under it:
// each step answers as the plain list does.
TEST(RecordBitmapTest, WalksThroughASortedSetFollowItsChanges) {
  CountingTable table;
  for (const std::int32_t size : {4, 30}) {
    SCOPED_TRACE(size);
    TQBXRecordBitmap set(&table);
    std::vector<std::int32_t> model;
    // Only even pages are members, so each odd number is a gap where a lookup must answer 0.
    for (std::int32_t n = 1; n <= size; ++n) model.push_back(2 * n);
    Fill(set, model);
    ASSERT_TRUE(set.IsSorted());
    for (std::int32_t page = 0; page <= 2 * size + 1; ++page) {
      const auto at = std::find(model.begin(), model.end(), page);
      ASSERT_EQ(set.GetRecNo(Id(page)), at == model.end() ? 0 : (at - model.begin()) + 1);
    }
    TQBXGetRecordRequest request;
    request.Direction = kGetNext;
    request.AtBOF = 1;
    set.GetRecord(request);
    // The start flag is dropped once the first member is given, so that further requests go on
    // from their position.
    request.AtBOF = 0;
    for (int step = 0; step < 2 * size && request.Result == kGetRecordOk; ++step) {
      // For size 4 the walk runs: 2, then 4; 4 is removed and 2 leads to 6; the rebuild keeps 2,
      // 6, 8 and gives 8; back to 6; 6 is removed and 2 leads to 8; then EOF ends it.
      if (step % 3 == 1 && model.size() > 2) {
        // The member given goes: the walk goes on from the one before it.
        const auto given = std::find(model.begin(), model.end(), +request.PageNo);
        ASSERT_NE(given, model.end());
        // The first member has none before it, so the one after it is taken; the size check above
        // ensures that it exists.
        const std::int32_t before = given == model.begin() ? *(given + 1) : *(given - 1);
        set.RemovePosition(Id(request.PageNo));
        model.erase(given);
        // A request from an ID that is no longer a member gets no record, so the walk must stand
        // on a remaining one before it goes on.
        request.SetPosition(Id(before));
      }
      if (step == size / 2) {  // rebuilt with every other member, the walk's one kept
        std::vector<std::int32_t> kept;
        for (std::size_t n = 0; n < model.size(); ++n) {
          // The list is filtered in order, so the rebuilt set is again ascending. The walk's own
          // page stays even at an odd place, or the next request would start from a non-member.
          if (n % 2 == 0 || model[n] == request.PageNo) kept.push_back(model[n]);
        }
        model = kept;
        Fill(set, model);
      }
      const auto at = std::find(model.begin(), model.end(), +request.PageNo);
      ASSERT_NE(at, model.end()) << "step " << step;
      // Each fourth step goes back, so the walk also turns round amid the changes.
      request.Direction = step % 4 == 3 ? kGetPrior : kGetNext;
      const bool forward = request.Direction == kGetNext;
      const bool edge = forward ? at + 1 == model.end() : at == model.begin();
      // At either edge the position stays on the member it had, and only the result reports EOF or
      // BOF.
      const std::int32_t neighbour = edge ? *at : (forward ? *(at + 1) : *(at - 1));
      set.GetRecord(request);
      ASSERT_EQ(request.Result, edge ? (forward ? kGetRecordEOF : kGetRecordBOF) : kGetRecordOk)
          << "step " << step;
      ASSERT_EQ(+request.PageNo, neighbour) << "step " << step;
    }
    EXPECT_EQ(Members(set), model);
  }
}

TEST(RecordBitmapTest, GrowthFollowsTheTableSize) {
  struct Case {
    std::int64_t records;
    std::int32_t maximum_step;
    std::int32_t step;
  };
  // For 200000 records the maximum step is a tenth of them, 20000, and the step a hundredth of
  // that, 200. With 5 records or none, the values expected are 1000 and 10.
  for (const Case& c : {Case{5, 1000, 10}, Case{200000, 20000, 200}, Case{0, 1000, 10}}) {
    CountingTable table;
    table.count = c.records;
    TQBXRecordBitmap set(&table);
    Fill(set, {4, 2});
    // Tuning happens on a set that already has members, in descending order, so the checks below
    // also show that it keeps both the members and the cleared sorted flag.
    set.TuneGrowth();
    EXPECT_EQ(set.MaximumGrowthStep(), c.maximum_step) << c.records;
    EXPECT_EQ(set.GrowthStep(), c.step) << c.records;
    EXPECT_EQ(Members(set), (std::vector<std::int32_t>{4, 2}));
    EXPECT_FALSE(set.IsSorted());
  }
}

}  // namespace
}  // namespace qbx::index_testing
