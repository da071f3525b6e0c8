// B-tree index over a table's field definitions: key maintenance, record
// numbers, uniqueness, range estimates and key-range scans in both
// directions, including empty ranges, NULL keys and resumed scans; and
// B-tree indexes run by an index manager: built through a scanning cursor,
// kept current through the cursor operations, counted over record sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/pages/page_temporary_manager.h"
#include "tests/engine/support/index_test_support.h"
#include "tests/engine/support/page_fake_manager.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::testing {
namespace {

using testing_support::RaisedCode;

constexpr std::int32_t kSession = 5;

class BTreeIndexTest : public ::testing::Test {
 protected:
  BTreeIndexTest() {
    TQBXFieldDef& name = fields_.AddFieldDef();
    name.Name = "PlayerName";
    name.SetDataType(kAdvVarchar, 15);
    TQBXFieldDef& kills = fields_.AddFieldDef();
    kills.Name = "Kills";
    kills.SetDataType(kAdvInteger, 0);
    fields_.CalcFieldOffsets();
    definition_.Name = "ByKills";
    definition_.SetColumnCount(1);
    definition_.GetColumn(0).FieldName = "kills";
    index_.OpenIndex(definition_, &fields_);
  }

  std::vector<std::uint8_t> Record(std::optional<std::int32_t> kills) const {
    std::vector<std::uint8_t> record(fields_.RecordDataSize(), 0);
    if (kills) {
      std::memcpy(record.data() + fields_.GetFieldDef(1).DataOffset, &*kills, 4);
    } else {
      SetNullBit(true, 1, record.data());
    }
    return record;
  }
  static TQBXRecordID Id(std::int32_t n) { return TQBXRecordID{n, static_cast<std::uint16_t>(n)}; }
  void Insert(std::optional<std::int32_t> kills, std::int32_t id) {
    index_.InsertKey(kSession, Record(kills).data(), Id(id));
  }
  // Keys 1..20 as records 1..20, plus three NULL keys as records 101..103.
  void InsertSample() {
    for (std::int32_t v = 20; v >= 1; --v) Insert(v, v);
    for (std::int32_t id = 101; id <= 103; ++id) Insert(std::nullopt, id);
  }
  struct Bound {
    SearchCondition type;
    std::int32_t value;
  };
  // The records of a range scan step by step (ScanNext), or all at once
  // (CollectRange) when collect is set.
  std::vector<std::int32_t> Scan(std::optional<Bound> start, std::optional<Bound> end, bool forward,
                                 bool collect = false) {
    std::vector<std::uint8_t> start_record, end_record;
    TQBXScanSearchCondition start_condition, end_condition;
    if (start) {
      start_record = Record(start->value);
      start_condition = {start->type, start_record.data(), 1, -1, nullptr};
    }
    if (end) {
      end_record = Record(end->value);
      end_condition = {end->type, end_record.data(), 1, -1, nullptr};
    }
    const TQBXScanSearchCondition* from = start ? &start_condition : nullptr;
    const TQBXScanSearchCondition* to = end ? &end_condition : nullptr;
    std::vector<std::int32_t> ids;
    if (collect) {
      std::vector<TQBXRecordID> collected;
      index_.CollectRange(kSession, from, to, forward, collected);
      for (const TQBXRecordID& id : collected) ids.push_back(+id.PageNo);
      return ids;
    }
    auto state = index_.CreateScanState();
    TQBXRecordID id;
    for (bool first = true;; first = false) {
      if (!index_.ScanNext(kSession, first, state.get(), id, nullptr, from, to, forward)) break;
      ids.push_back(+id.PageNo);
    }
    return ids;
  }
  static std::vector<std::int32_t> Range(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> ids;
    for (std::int32_t v = from; from <= to ? v <= to : v >= to; v += from <= to ? 1 : -1) ids.push_back(v);
    return ids;
  }

  // A get-record request from one edge, reading into a buffer of its own.
  struct Walk {
    Walk(const TQBXFieldDefs& fields, bool forward) : buffer(fields.RecordDataSize(), 0) {
      request.RecordBuffer = buffer.data();
      request.Direction = forward ? kGetNext : kGetPrior;
      (forward ? request.AtBOF : request.AtEOF) = 1;
    }
    std::vector<std::uint8_t> buffer;
    TQBXGetRecordRequest request;
  };

  FakePageManager pages_{18 + 4 * 11};  // four entries per page
  TQBXFieldDefs fields_;
  TQBXIndexDef definition_;
  TQBXBTreeIndex index_{pages_};
};

// Records by ID in a map; reads copy them into the request's buffer.
class MapRecordManager : public TQBXBaseRecordManager {
 public:
  void EmptyRecords(std::int32_t) override { records.clear(); }
  bool InsertRecord(std::int32_t, const std::uint8_t*, TQBXRecordID&) override { return false; }
  bool RecordExists(std::int32_t, const TQBXRecordID& id) override { return records.count(+id.PageNo) != 0; }
  void GetRecord(TQBXGetRecordRequest& request) override {
    EXPECT_EQ(request.Direction, kGetCurrent);
    auto found = records.find(+request.PageNo);
    if (found == records.end()) {
      request.Result = kGetRecordNone;
      return;
    }
    std::copy(found->second.begin(), found->second.end(), request.RecordBuffer);
    request.Result = kGetRecordOk;
  }
  std::int64_t GetRecNoByPosition(const TQBXRecordID&) override { return -1; }

  std::map<std::int32_t, std::vector<std::uint8_t>> records;  // record ID page -> record data
};

TEST_F(BTreeIndexTest, GetRecordWalksKeyOrderAndStopsAtBothEnds) {
  MapRecordManager records;
  TQBXGetRecordRequest request;
  std::vector<std::uint8_t> buffer(fields_.RecordDataSize(), 0);
  request.RecordBuffer = buffer.data();
  request.SessionID = kSession;
  request.Direction = kGetNext;
  request.AtBOF = 1;
  index_.GetRecord(kSession, request, records);
  EXPECT_EQ(request.Result, kGetRecordEOF) << "an index without pages is at EOF";

  for (std::int32_t v : {30, 10, 20}) {
    Insert(v, v);
    records.records[v] = Record(v);
  }
  std::vector<std::int32_t> seen;
  for (index_.GetRecord(kSession, request, records); request.Result == kGetRecordOk;
       index_.GetRecord(kSession, request, records)) {
    seen.push_back(+request.PageNo);
    EXPECT_EQ(buffer, Record(+request.PageNo)) << "the record was read";
    EXPECT_EQ(request.Direction, kGetNext) << "the direction is put back";
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{10, 20, 30}));
  EXPECT_EQ(request.Result, kGetRecordEOF);
  EXPECT_EQ(request.AtEOF, 1);

  request.Direction = kGetPrior;
  request.AtEOF = 0;
  request.SetPosition(Id(10));
  const std::vector<std::uint8_t> first = Record(10);
  std::copy(first.begin(), first.end(), buffer.begin());  // the buffer the request points at
  index_.GetRecord(kSession, request, records);
  EXPECT_EQ(request.Result, kGetRecordBOF);
  EXPECT_EQ(request.AtBOF, 1);

  request.AtBOF = 0;
  request.SetPosition(Id(99));  // no such entry
  index_.GetRecord(kSession, request, records);
  EXPECT_EQ(request.Result, kGetRecordNone);
  request.Direction = kGetCurrent;
  EXPECT_EQ(RaisedCode([&] { index_.GetRecord(kSession, request, records); }), 20053);
}

// A walk in key order steps on from where the previous step stopped. Between
// steps a second index object on the same pages (another cursor, session or
// process as far as the walking one can tell) inserts and deletes entries,
// splitting and merging the pages the walk stands on; every step must still
// land on the neighbour a fresh descent would find.
TEST_F(BTreeIndexTest, AWalkSeesChangesMadeBetweenItsSteps) {
  MapRecordManager records;
  std::set<std::pair<std::int32_t, std::int32_t>> model;  // (key, record) in index order
  std::int32_t next_id = 1;
  const auto add = [&](TQBXBTreeIndex& through, std::int32_t key) {
    through.InsertKey(kSession, Record(key).data(), Id(next_id));
    records.records[next_id] = Record(key);
    model.emplace(key, next_id++);
  };
  for (std::int32_t key = 0; key < 60; ++key) add(index_, key % 20);
  definition_.RootPage = index_.GetRootPage();  // the root keeps its page through splits
  TQBXBTreeIndex writer(pages_);
  writer.OpenIndex(definition_, &fields_);

  std::mt19937 random(7);
  for (const bool forward : {true, false}) {
    Walk walk(fields_, forward);
    TQBXGetRecordRequest& request = walk.request;
    std::optional<std::pair<std::int32_t, std::int32_t>> current;
    for (int step = 0;; ++step) {
      index_.GetRecord(kSession, request, records);
      auto expected = model.end();
      if (!current) {
        expected = forward ? model.begin() : std::prev(model.end());
      } else if (forward) {
        expected = model.upper_bound(*current);
      } else {
        auto here = model.lower_bound(*current);
        expected = here == model.begin() ? model.end() : std::prev(here);
      }
      if (expected == model.end()) {
        ASSERT_EQ(request.Result, forward ? kGetRecordEOF : kGetRecordBOF) << "step " << step;
        break;
      }
      ASSERT_EQ(request.Result, kGetRecordOk) << "step " << step;
      ASSERT_EQ(+request.PageNo, expected->second) << "step " << step;
      current = *expected;
      // Changes elsewhere, never to the entry the walk stands on.
      for (int change = 0; change < 3; ++change) {
        if (random() % 2 == 0) {
          add(writer, static_cast<std::int32_t>(random() % 20));
          continue;
        }
        auto victim = model.begin();
        std::advance(victim, random() % model.size());
        if (*victim == *current) continue;
        writer.DeleteKey(kSession, Record(victim->first).data(), Id(victim->second));
        records.records.erase(victim->second);
        model.erase(victim);
      }
      if (step % 7 == 0) pages_.CommitSessionPages(kSession);
    }
  }
}

// The step starts from the entry of the buffer's key and the record's ID:
// a buffer whose key no longer matches the record's entry finds no entry,
// also right after the step that read it.
TEST_F(BTreeIndexTest, AStepFromAChangedBufferFindsNoEntry) {
  MapRecordManager records;
  for (std::int32_t v = 1; v <= 12; ++v) {
    Insert(v, v);
    records.records[v] = Record(v);
  }
  Walk walk(fields_, true);
  TQBXGetRecordRequest& request = walk.request;
  index_.GetRecord(kSession, request, records);
  index_.GetRecord(kSession, request, records);
  ASSERT_EQ(+request.PageNo, 2);
  const std::vector<std::uint8_t> edited = Record(9);
  std::copy(edited.begin(), edited.end(), walk.buffer.begin());  // the buffer the request reads
  index_.GetRecord(kSession, request, records);
  EXPECT_EQ(request.Result, kGetRecordNone);
}

TEST_F(BTreeIndexTest, AnEmptyRootLeafHasNoFirstRecord) {
  MapRecordManager records;
  index_.CreateEmptyIndex(kSession, definition_, &fields_);
  EXPECT_EQ(definition_.RootPage, index_.GetRootPage());
  Walk walk(fields_, true);
  index_.GetRecord(kSession, walk.request, records);
  EXPECT_EQ(walk.request.Result, kGetRecordNone);
}

TEST_F(BTreeIndexTest, TheFirstKeyMakesTheRootPage) {
  EXPECT_EQ(index_.GetRootPage(), -1);
  EXPECT_EQ(RaisedCode([&] { index_.GetRecordByRecNo(kSession, nullptr, 1); }), 20074);
  Insert(7, 1);
  EXPECT_NE(index_.GetRootPage(), -1);
}

TEST_F(BTreeIndexTest, RecordNumbersFollowKeyOrder) {
  InsertSample();
  EXPECT_EQ(index_.GetRecNo(kSession, Id(101), nullptr, Record(std::nullopt).data()) <= 3, true);
  EXPECT_EQ(index_.GetRecNo(kSession, Id(1), nullptr, Record(1).data()), 4);
  EXPECT_EQ(index_.GetRecNo(kSession, Id(20), nullptr, Record(20).data()), 23);
  EXPECT_EQ(index_.GetRecNo(kSession, Id(20), nullptr, Record(19).data()), -1);
  EXPECT_EQ(index_.GetRecordByRecNo(kSession, nullptr, 4).PageNo, 1);
  EXPECT_EQ(index_.GetRecordByRecNo(kSession, nullptr, 23).PageNo, 20);
  EXPECT_EQ(RaisedCode([&] { index_.GetRecordByRecNo(kSession, nullptr, 24); }), 20075);
}

TEST_F(BTreeIndexTest, RangeScansOfferExactlyTheEntriesInRange) {
  InsertSample();
  const SearchCondition eq = SearchCondition::kEqual, lt = SearchCondition::kLess,
                        gt = SearchCondition::kGreater, le = SearchCondition::kLessOrEqual,
                        ge = SearchCondition::kGreaterOrEqual;
  struct Case {
    std::optional<Bound> start, end;
    bool forward;
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      {Bound{ge, 5}, Bound{le, 8}, true, Range(5, 8)},
      {Bound{le, 8}, Bound{ge, 5}, false, Range(8, 5)},
      {Bound{gt, 5}, Bound{lt, 8}, true, Range(6, 7)},
      {Bound{eq, 5}, std::nullopt, true, {5}},
      {Bound{eq, 5}, std::nullopt, false, {5}},
      {Bound{ge, 18}, std::nullopt, true, Range(18, 20)},
      {Bound{lt, 3}, std::nullopt, true, {0, 0, 0, 1, 2}},       // NULLs sort below every value
      {Bound{le, 3}, std::nullopt, false, {3, 2, 1, 0, 0, 0}},
      {Bound{ge, 5}, Bound{le, 3}, true, {}},                   // the first entry is past the end
      {Bound{eq, 100}, std::nullopt, true, {}},                 // no entry in range: empty
      {Bound{gt, 20}, Bound{lt, 30}, true, {}},
      {Bound{lt, 1}, std::nullopt, true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A collected range holds what the scan offers, in the same order.
    EXPECT_EQ(Scan(c.start, c.end, c.forward, true), Scan(c.start, c.end, c.forward));
    // The three NULL keys (records 101..103) come in any order among themselves: 0 stands for each.
    std::vector<std::int32_t> scanned = Scan(c.start, c.end, c.forward);
    for (std::int32_t& id : scanned) {
      if (id > 100) id = 0;
    }
    EXPECT_EQ(scanned, c.expected)
        << "start " << (c.start ? static_cast<int>(c.start->type) : 0) << " " << (c.start ? c.start->value : 0)
        << " forward " << c.forward;
  }
  const std::vector<std::int32_t> all = Scan(std::nullopt, std::nullopt, true);
  ASSERT_EQ(all.size(), 23u);
  EXPECT_EQ(std::vector<std::int32_t>(all.begin() + 3, all.end()), Range(1, 20));
}

TEST_F(BTreeIndexTest, RandomRangeScansMatchAModel) {
  std::mt19937 random(99);
  std::map<std::int32_t, std::optional<std::int32_t>> model;  // record -> key
  auto meets = [](std::optional<std::int32_t> key, const Bound& bound) {
    // NULL sorts below every value.
    if (!key) {
      return bound.type == SearchCondition::kLess || bound.type == SearchCondition::kLessOrEqual;
    }
    switch (bound.type) {
      case SearchCondition::kEqual: return *key == bound.value;
      case SearchCondition::kLess: return *key < bound.value;
      case SearchCondition::kGreater: return *key > bound.value;
      case SearchCondition::kLessOrEqual: return *key <= bound.value;
      default: return *key >= bound.value;
    }
  };
  std::int32_t next_id = 1;
  for (int round = 0; round < 400; ++round) {
    if (model.empty() || random() % 3 != 0) {
      std::optional<std::int32_t> key;
      if (random() % 8 != 0) key = static_cast<std::int32_t>(random() % 16);
      Insert(key, next_id);
      model[next_id++] = key;
    } else {
      auto victim = model.begin();
      std::advance(victim, random() % model.size());
      index_.DeleteKey(kSession, Record(victim->second).data(), Id(victim->first));
      model.erase(victim);
    }
    const bool forward = random() % 2 == 0;
    const SearchCondition open_types[] = {SearchCondition::kEqual, SearchCondition::kLess,
                                          SearchCondition::kLessOrEqual, SearchCondition::kGreater,
                                          SearchCondition::kGreaterOrEqual};
    Bound start{open_types[random() % 5], static_cast<std::int32_t>(random() % 18) - 1};
    std::optional<Bound> end;
    // An end bound closes a range that the start opens towards it.
    const bool start_is_lower =
        start.type == SearchCondition::kGreater || start.type == SearchCondition::kGreaterOrEqual;
    const bool start_is_upper =
        start.type == SearchCondition::kLess || start.type == SearchCondition::kLessOrEqual;
    if (random() % 2 == 0 && ((forward && start_is_lower) || (!forward && start_is_upper))) {
      const SearchCondition type =
          forward ? (random() % 2 ? SearchCondition::kLess : SearchCondition::kLessOrEqual)
                  : (random() % 2 ? SearchCondition::kGreater : SearchCondition::kGreaterOrEqual);
      end = Bound{type, static_cast<std::int32_t>(random() % 18) - 1};
    }
    std::vector<std::pair<std::optional<std::int32_t>, std::int32_t>> expected;  // (key, record)
    for (const auto& [id, key] : model) {
      if (meets(key, start) && (!end || meets(key, *end))) expected.emplace_back(key, id);
    }
    std::sort(expected.begin(), expected.end());
    if (!forward) std::reverse(expected.begin(), expected.end());
    const std::vector<std::int32_t> ids = Scan(start, end, forward);
    ASSERT_EQ(Scan(start, end, forward, true), ids) << "round " << round;
    ASSERT_EQ(ids.size(), expected.size()) << "round " << round;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      ASSERT_EQ(model.at(ids[i]), expected[i].first) << "round " << round << " position " << i;
    }
    std::vector<std::int32_t> expected_ids;
    for (const auto& entry : expected) expected_ids.push_back(entry.second);
    std::vector<std::int32_t> sorted_ids = ids;
    std::sort(sorted_ids.begin(), sorted_ids.end());
    std::sort(expected_ids.begin(), expected_ids.end());
    ASSERT_EQ(sorted_ids, expected_ids) << "round " << round;
    if (round % 10 == 0) pages_.CommitSessionPages(kSession);
  }
}

TEST_F(BTreeIndexTest, AResumedScanContinuesBehindTheGivenRecord) {
  InsertSample();
  std::vector<std::uint8_t> start_record = Record(5);
  TQBXScanSearchCondition start{SearchCondition::kGreaterOrEqual, start_record.data(), 1, -1, nullptr};
  std::vector<std::uint8_t> end_record = Record(9);
  TQBXScanSearchCondition end{SearchCondition::kLessOrEqual, end_record.data(), 1, -1, nullptr};
  auto state = index_.CreateScanState();
  TQBXRecordID id = Id(7);
  ASSERT_TRUE(index_.ScanNext(kSession, false, state.get(), id, Record(7).data(), &start, &end, true));
  EXPECT_EQ(+id.PageNo, 8);
  // A record before the range resumes at the range's start.
  auto again = index_.CreateScanState();
  id = Id(2);
  ASSERT_TRUE(index_.ScanNext(kSession, false, again.get(), id, Record(2).data(), &start, &end, true));
  EXPECT_EQ(+id.PageNo, 5);
  EXPECT_EQ(RaisedCode([&] { index_.ScanNext(kSession, true, again.get(), id, nullptr, &start, &end, true); }),
            20078);
  EXPECT_EQ(RaisedCode([&] { index_.ScanNext(kSession, true, nullptr, id, nullptr, &start, &end, true); }),
            20077);
}

TEST_F(BTreeIndexTest, ResumingBeforeTheVeryFirstEntryStillOffersIt) {
  for (std::int32_t v = 1; v <= 6; ++v) Insert(v, v);
  std::vector<std::uint8_t> start_record = Record(1);
  TQBXScanSearchCondition start{SearchCondition::kGreaterOrEqual, start_record.data(), 1, -1, nullptr};
  Insert(0, 50);  // a record below the range that is itself the first entry
  std::vector<std::uint8_t> below = Record(0);
  auto state = index_.CreateScanState();
  TQBXRecordID id = Id(50);
  ASSERT_TRUE(index_.ScanNext(kSession, false, state.get(), id, below.data(), &start, nullptr, true));
  EXPECT_EQ(+id.PageNo, 1);
}

TEST_F(BTreeIndexTest, RangeEstimatesStayWithinTheTotal) {
  InsertSample();
  std::vector<std::uint8_t> low = Record(5), high = Record(15), far = Record(100);
  TQBXScanSearchCondition ge5{SearchCondition::kGreaterOrEqual, low.data(), 1, -1, nullptr};
  TQBXScanSearchCondition le15{SearchCondition::kLessOrEqual, high.data(), 1, -1, nullptr};
  TQBXScanSearchCondition ge100{SearchCondition::kGreaterOrEqual, far.data(), 1, -1, nullptr};
  TQBXScanSearchCondition le5{SearchCondition::kLessOrEqual, low.data(), 1, -1, nullptr};
  const std::int64_t estimate = index_.EstimateRangeCount(kSession, le15, ge5, 23);
  EXPECT_GT(estimate, 0);
  EXPECT_LE(estimate, 23);
  EXPECT_EQ(index_.EstimateRangeCount(kSession, ge100, le15, 23), 0);
  EXPECT_EQ(index_.EstimateRangeCount(kSession, ge100, le5, 1000), 0);
  EXPECT_EQ(index_.GetConditionDirection(ge5), -1);
  EXPECT_EQ(index_.GetConditionDirection(le5), 1);
}

TEST_F(BTreeIndexTest, UniquenessTreatsNullsAsEqualAndIgnoresUnchangedKeys) {
  EXPECT_TRUE(index_.IsKeyAbsent(kSession, Record(1).data()));
  definition_.Unique = true;
  TQBXBTreeIndex unique(pages_);
  unique.OpenIndex(definition_, &fields_);
  unique.InsertKey(kSession, Record(3).data(), Id(1));
  unique.InsertKey(kSession, Record(std::nullopt).data(), Id(2));
  EXPECT_FALSE(unique.IsKeyAbsent(kSession, Record(3).data()));
  EXPECT_TRUE(unique.IsKeyAbsent(kSession, Record(4).data()));
  EXPECT_FALSE(unique.IsKeyAbsent(kSession, Record(std::nullopt).data()));
  EXPECT_TRUE(unique.IsKeyUniqueOnUpdate(kSession, Record(3).data(), Record(3).data()));
  EXPECT_FALSE(unique.IsKeyUniqueOnUpdate(kSession, Record(4).data(), Record(3).data()));
}

TEST_F(BTreeIndexTest, UpdateMovesTheEntryAndKeepsItsRecord) {
  InsertSample();
  pages_.CommitSessionPages(kSession);
  index_.UpdateKey(kSession, Record(4).data(), Record(4).data(), Id(4));
  EXPECT_EQ(pages_.SessionPageCount(kSession), 0u) << "an unchanged key touches no page";
  index_.UpdateKey(kSession, Record(4).data(), Record(40).data(), Id(4));
  EXPECT_EQ(index_.GetRecNo(kSession, Id(4), nullptr, Record(40).data()), 23);
  EXPECT_EQ(RaisedCode([&] { index_.DeleteKey(kSession, Record(4).data(), Id(4)); }), 20027);
  EXPECT_EQ(RaisedCode([&] { index_.UpdateKey(kSession, Record(4).data(), Record(5).data(), Id(4)); }),
            20027);
  index_.DeleteKey(kSession, Record(40).data(), Id(4));
  EXPECT_EQ(index_.GetRecNo(kSession, Id(4), nullptr, Record(40).data()), -1);
}

// A key move holds the cache's lock from its first page to its last, and
// its page takes nest inside; a session on a second thread reading another
// tree of the same cache meanwhile takes its pages between the moves. Each
// tree ends as its own session left it, and (under ThreadSanitizer) no
// access goes unguarded while pages are evicted and read again.
TEST_F(BTreeIndexTest, KeyMovesOnOneThreadAndReadsOnAnotherShareTheCache) {
  constexpr std::int32_t kReader = kSession + 1;
  constexpr std::int32_t kKeys = 20;
  constexpr std::int32_t kMovedBy = 100;
  constexpr int kRounds = 25;
  TQBXBTreeIndex read_index{pages_};
  read_index.OpenIndex(definition_, &fields_);
  for (std::int32_t v = 1; v <= kKeys; ++v) read_index.InsertKey(kReader, Record(v).data(), Id(v));
  pages_.CommitSessionPages(kReader);
  InsertSample();
  pages_.CommitSessionPages(kSession);
  std::thread mover([&] {
    for (int round = 0; round < kRounds; ++round) {
      for (std::int32_t v = 1; v <= kKeys; ++v) {
        index_.UpdateKey(kSession, Record(v).data(), Record(v + kMovedBy).data(), Id(v));
      }
      for (std::int32_t v = 1; v <= kKeys; ++v) {
        index_.UpdateKey(kSession, Record(v + kMovedBy).data(), Record(v).data(), Id(v));
      }
      pages_.CommitSessionPages(kSession);
    }
  });
  int misplaced_reads = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (std::int32_t v = 1; v <= kKeys; ++v) {
      if (read_index.GetRecNo(kReader, Id(v), nullptr, Record(v).data()) != v) ++misplaced_reads;
    }
  }
  mover.join();
  EXPECT_EQ(misplaced_reads, 0);
  constexpr std::int32_t kNullKeys = 3;  // sorted first
  for (std::int32_t v = 1; v <= kKeys; ++v) {
    EXPECT_EQ(index_.GetRecNo(kSession, Id(v), nullptr, Record(v).data()), v + kNullKeys) << v;
  }
}

TEST_F(BTreeIndexTest, OpeningNeedsEveryColumnAsAField) {
  TQBXIndexDef broken;
  broken.SetColumnCount(1);
  broken.GetColumn(0).FieldName = "Deaths";
  TQBXBTreeIndex index(pages_);
  EXPECT_EQ(RaisedCode([&] { index.OpenIndex(broken, &fields_); }), 20043);
  EXPECT_EQ(RaisedCode([&] { index.OpenIndex(broken, nullptr); }), 20045);
  auto path = index_.CreateKeyPath();
  EXPECT_EQ(RaisedCode([&] { index_.CompareKeyPaths(nullptr, path.get()); }), 10384);
  EXPECT_EQ(RaisedCode([&] { index_.CompareKeyPaths(path.get(), nullptr); }), 10385);
}

// --- B-tree indexes under an index manager ------------------------------------

class ManagedBTreeTest : public ::testing::Test {
 protected:
  ManagedBTreeTest() : table_({"A", "B", "C", "D"}, BTreeIndexEngine(), &pages_), manager_(table_) {
    Define(1, {{"A", false}});
    Define(2, {{"B", true}, {"C", false}});  // B descending
    Define(3, {{"C", false}});
    cursor_.OwnBuffers();
  }

  void Define(std::int32_t id, const std::vector<std::pair<std::string, bool>>& columns) {
    TQBXIndexDef& definition = manager_.IndexDefs().AddIndexDef();
    definition.ObjectID = id;
    definition.Name = "I" + std::to_string(id);
    for (const auto& [name, descending] : columns) definition.Columns.push_back({name, descending, false});
  }
  TQBXRecordID Insert(const std::vector<std::int32_t>& values) { return changes_.Insert(values); }
  void Update(const TQBXRecordID& id, std::int32_t field, std::int32_t value) {
    changes_.Update(id, field, value);
  }
  void Delete(const TQBXRecordID& id) { changes_.Delete(id); }
  // Record pages in the order of index id, read through the manager.
  std::vector<std::int32_t> Walk(std::int32_t id) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(cursor_.RecordBufferSize), 0);
    TQBXGetRecordRequest request;
    request.SessionID = kSession;
    request.IndexID = id;
    request.Direction = kGetNext;
    request.AtBOF = 1;
    request.RecordBuffer = buffer.data();
    std::vector<std::int32_t> pages;
    for (manager_.GetRecordByIndex(kSession, request); request.Result == kGetRecordOk;
         manager_.GetRecordByIndex(kSession, request)) {
      pages.push_back(+request.PageNo);
    }
    return pages;
  }
  // The key of a stored record as index id orders it (descending columns negated).
  std::vector<std::int64_t> SortKey(std::int32_t id, std::int32_t page) {
    const auto* definition = static_cast<TQBXIndexDef*>(manager_.IndexDefs().FindByObjectID(id));
    const auto& data = table_.records->records.at(page).data;
    std::vector<std::int64_t> key;
    for (const TQBXIndexColumn& column : definition->Columns) {
      const std::int64_t v = table_.Value(data.data(), table_.fields.IndexOfName(column.FieldName));
      key.push_back(column.Descending ? -v : v);
    }
    return key;
  }
  void ExpectIndexMatchesRecords(std::int32_t id) {
    const std::vector<std::int32_t> walked = Walk(id);
    std::vector<std::int32_t> stored;
    for (const auto& entry : table_.records->records) stored.push_back(entry.first);
    std::vector<std::int32_t> sorted_walk = walked;
    std::sort(sorted_walk.begin(), sorted_walk.end());
    ASSERT_EQ(sorted_walk, stored) << "index " << id << " holds every record once";
    for (std::size_t n = 1; n < walked.size(); ++n) {
      ASSERT_LE(SortKey(id, walked[n - 1]), SortKey(id, walked[n])) << "index " << id << " order";
    }
  }

  FakePageManager pages_{256};
  index_testing::IndexedTestTable table_;
  TQBXBaseIndexManager manager_;
  index_testing::TestSession session_{kSession};
  index_testing::TableCursor cursor_{table_.fields, table_.records.get(), &session_};
  index_testing::RecordChanges changes_{table_, manager_, cursor_, kSession};
};

TEST_F(ManagedBTreeTest, EveryIndexFollowsInsertsUpdatesAndDeletes) {
  std::mt19937 random(11);
  std::vector<TQBXRecordID> live;
  for (int step = 1; step <= 500; ++step) {
    const std::uint32_t what = random() % 3;
    if (what == 0 || live.size() < 5) {
      std::vector<std::int32_t> values;
      for (int n = 0; n < 4; ++n) values.push_back(static_cast<std::int32_t>(random() % 20));
      live.push_back(Insert(values));
    } else if (what == 1) {
      Update(live[random() % live.size()], static_cast<std::int32_t>(random() % 4),
             static_cast<std::int32_t>(random() % 20));
    } else {
      const std::size_t n = random() % live.size();
      Delete(live[n]);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (step % 50 == 0) {
      for (std::int32_t id = 1; id <= 3; ++id) ExpectIndexMatchesRecords(id);
    }
  }
  for (std::int32_t id = 1; id <= 3; ++id) {
    EXPECT_NE(static_cast<TQBXIndexDef*>(manager_.IndexDefs().FindByObjectID(id))->RootPage, -1);
  }
}

// A walk along index 1 whose steps start from the held buffer, a stretch at
// a time as a read-ahead run takes them, checked at every step against the
// records stored. Within a stretch a step goes on from the place the step
// before kept, unchecked; whatever may come between two steps (a new stretch
// after another process changed the pages, the manager's own changes within
// one) must make the next step find its place in the pages as they are.
TEST_F(ManagedBTreeTest, AHeldStretchTrustsItsKeptPlaceOnlyWhileNothingCanChange) {
  std::map<std::int32_t, TQBXRecordID> stored;  // by A, index 1's order
  for (std::int32_t a = 0; a < 600; a += 5) stored[a] = Insert({a, 0, 0, 0});
  TQBXBTreeIndex other_process(pages_);
  other_process.OpenIndex(*static_cast<TQBXIndexDef*>(manager_.IndexDefs().FindByObjectID(1)),
                          &table_.fields);
  // Keys below at, added or removed behind the manager's back (another
  // process) or through it (this session): the place's leaf entries move.
  const auto add_below = [&](std::int32_t at, bool through_manager) {
    for (std::int32_t a = at - 1; a > at - 40 && a >= 0; --a) {
      if (stored.count(a) != 0) continue;
      if (through_manager) {
        stored[a] = Insert({a, 0, 0, 0});
        continue;
      }
      const auto record = table_.Record({a, 0, 0, 0});
      table_.records->InsertRecord(kSession, record.data(), stored[a]);
      other_process.InsertKey(kSession, record.data(), stored[a]);
    }
  };
  const auto remove_below = [&](std::int32_t at, bool through_manager) {
    for (auto it = stored.begin(); it != stored.end() && it->first < at - 5;) {
      if (through_manager) {
        Delete(it->second);
      } else {
        other_process.DeleteKey(kSession, table_.Record({it->first, 0, 0, 0}).data(), it->second);
        table_.records->DeleteRecord(kSession, it->second);
      }
      it = stored.erase(it);
    }
  };
  struct Case {
    const char* what;
    bool new_stretch;  // the change comes between two stretches
    std::function<void(std::int32_t)> change;  // given the A the walk stands on
  };
  const std::vector<Case> cases = {
      {"a new stretch, nothing changed", true, [](std::int32_t) {}},
      {"this session adds keys within the stretch", false, [&](std::int32_t at) { add_below(at, true); }},
      {"this session removes keys within the stretch", false,
       [&](std::int32_t at) { remove_below(at, true); }},
      // Keys of index 1 alone from here on: the manager deletes no more.
      {"another process adds keys before the place", true, [&](std::int32_t at) { add_below(at, false); }},
      {"another process removes keys before the place", true,
       [&](std::int32_t at) { remove_below(at, false); }},
  };
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(cursor_.RecordBufferSize), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQBXGetRecordRequest request;
    request.IndexID = 1;
    request.Direction = kGetNext;
    request.RecordBuffer = buffer.data();
    request.AtBOF = 1;
    manager_.SetStepStartHeldIn(buffer.data());
    std::int32_t at = -1;  // the A the walk stands on
    for (int step = 0;; ++step) {
      if (step == 40) {
        if (c.new_stretch) manager_.SetStepStartHeldIn(nullptr);
        c.change(at);
        manager_.SetStepStartHeldIn(buffer.data());
      }
      manager_.GetRecordByIndex(kSession, request);
      const auto expected = stored.upper_bound(at);
      if (expected == stored.end()) {
        ASSERT_EQ(request.Result, kGetRecordEOF) << "step " << step;
        break;
      }
      ASSERT_EQ(request.Result, kGetRecordOk) << "step " << step;
      ASSERT_EQ(table_.Value(buffer.data(), 0), expected->first) << "step " << step;
      ASSERT_TRUE(request.Position() == expected->second) << "step " << step;
      at = expected->first;
    }
    manager_.SetStepStartHeldIn(nullptr);
  }
}

// Random walks back and forth along index 2 (duplicate keys over many
// leaves), taken once as one held stretch and once as plain steps, each
// reading its start again: both must land on the same records.
TEST_F(ManagedBTreeTest, AHeldStretchStepsWhereAPlainWalkDoes) {
  std::mt19937 random(23);
  for (int n = 0; n < 300; ++n) {
    Insert({n, static_cast<std::int32_t>(random() % 40), static_cast<std::int32_t>(random() % 7), 0});
  }
  struct Landing {
    std::uint8_t result;
    TQBXRecordID position;
    std::vector<std::uint8_t> record;
  };
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(cursor_.RecordBufferSize), 0);
  const auto walk = [&](const std::vector<std::uint8_t>& directions, bool from_first, bool held) {
    TQBXGetRecordRequest request;
    request.IndexID = 2;
    request.RecordBuffer = buffer.data();
    request.AtBOF = from_first ? 1 : 0;
    request.AtEOF = from_first ? 0 : 1;
    manager_.SetStepStartHeldIn(held ? buffer.data() : nullptr);
    std::vector<Landing> landings;
    for (const std::uint8_t direction : directions) {
      request.Direction = direction;
      manager_.GetRecordByIndex(kSession, request);
      landings.push_back({request.Result, request.Position(), buffer});
    }
    manager_.SetStepStartHeldIn(nullptr);
    return landings;
  };
  for (int n = 0; n < 20; ++n) {
    SCOPED_TRACE(n);
    const bool from_first = n % 2 == 0;
    // Mostly onwards, as a reader goes, with turns back now and then.
    std::vector<std::uint8_t> directions;
    for (int step = 0; step < 400; ++step) {
      directions.push_back(from_first == (random() % 5 != 0) ? kGetNext : kGetPrior);
    }
    const std::vector<Landing> held = walk(directions, from_first, true);
    const std::vector<Landing> plain = walk(directions, from_first, false);
    for (std::size_t step = 0; step < directions.size(); ++step) {
      ASSERT_EQ(held[step].result, plain[step].result) << "step " << step;
      ASSERT_TRUE(held[step].position == plain[step].position) << "step " << step;
      ASSERT_EQ(held[step].record, plain[step].record) << "step " << step;
    }
  }
}

// Plain steps along index 2 (descending B, duplicate keys over several
// leaves), each from a buffer that does not hold the record it starts from:
// while the place the step before kept still holds that record's entry, the
// index starts there with the entry's key and only the record landed on is
// read; once a change moved the entry, the step reads its start and finds
// it by the record's key. Either way it lands where a fresh descent does.
TEST_F(ManagedBTreeTest, APlainStepReadsItsStartOnlyWhenTheKeptPlaceMoved) {
  std::mt19937 random(5);
  std::map<std::pair<std::int64_t, std::int32_t>, std::int32_t> order;  // (-B, page) -> B
  std::map<std::int32_t, TQBXRecordID> ids;                             // by page
  for (int n = 0; n < 200; ++n) {
    const auto b = static_cast<std::int32_t>(random() % 30);
    const TQBXRecordID id = Insert({n, b, 0, 0});
    order[{-b, +id.PageNo}] = b;
    ids[+id.PageNo] = id;
  }
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(cursor_.RecordBufferSize), 0);
  TQBXGetRecordRequest request;
  request.IndexID = 2;
  request.Direction = kGetNext;
  request.RecordBuffer = buffer.data();
  request.AtBOF = 1;
  std::optional<std::pair<std::int64_t, std::int32_t>> at;
  int moved_entries = 0;
  for (int step = 0;; ++step) {
    bool moved_entry = false;
    if (at && step % 25 == 0) {
      // This session moves the entry of the record the walk stands on
      // further along the walk, past other entries.
      const auto rank = [&] { return std::distance(order.begin(), order.find(*at)); };
      const std::ptrdiff_t rank_before = rank();
      const TQBXRecordID id = ids.at(at->second);
      const std::int32_t b = order.at(*at) - 7;
      order.erase(*at);
      Update(id, 1, b);
      at = std::make_pair(std::int64_t{-b}, +id.PageNo);
      order[*at] = b;
      moved_entry = rank() != rank_before;
      moved_entries += moved_entry ? 1 : 0;
    }
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xEE});  // holds no record
    const std::int64_t reads_before = table_.records->reads;
    manager_.GetRecordByIndex(kSession, request);
    const auto expected = at ? order.upper_bound(*at) : order.begin();
    if (expected == order.end()) {
      ASSERT_EQ(request.Result, kGetRecordEOF) << "step " << step;
      break;
    }
    ASSERT_EQ(request.Result, kGetRecordOk) << "step " << step;
    ASSERT_EQ(+request.PageNo, expected->first.second) << "step " << step;
    ASSERT_EQ(table_.Value(buffer.data(), 1), expected->second) << "step " << step;
    const std::int64_t reads = table_.records->reads - reads_before;
    EXPECT_EQ(reads, moved_entry ? 2 : 1) << "step " << step;
    at = expected->first;
  }
  EXPECT_GE(moved_entries, 3);  // the walk met the moved entries it was meant to
}

TEST_F(ManagedBTreeTest, AnUnchangedKeyTouchesNoPage) {
  const TQBXRecordID id = Insert({1, 2, 3, 4});
  pages_.CommitSessionPages(kSession);
  const std::size_t held = pages_.SessionPageCount(kSession);
  Update(id, 3, 40);  // D is in no index
  EXPECT_EQ(pages_.SessionPageCount(kSession), held);
  Update(id, 0, 10);  // A: index 1 moves its entry
  EXPECT_GT(pages_.SessionPageCount(kSession), held);
  ExpectIndexMatchesRecords(1);
}

TEST_F(ManagedBTreeTest, BuildingReadsEveryStoredRecordThroughAScanCursor) {
  std::mt19937 random(5);
  for (int n = 0; n < 120; ++n) {
    TQBXRecordID id;
    const auto record = table_.Record({static_cast<std::int32_t>(random() % 50), 0, 0, n});
    table_.records->InsertRecord(kSession, record.data(), id);
  }
  TQBXIndexDef definition;
  definition.Name = "ByD";
  definition.Columns.push_back({"D", true, false});
  const std::int32_t id = manager_.CreateIndex(cursor_, definition);
  EXPECT_EQ(table_.scan_cursors, 1);
  EXPECT_NE(definition.RootPage, -1);
  EXPECT_EQ(static_cast<TQBXIndexDef*>(manager_.IndexDefs().FindByObjectID(id))->RootPage,
            definition.RootPage);
  ExpectIndexMatchesRecords(id);
  EXPECT_EQ(Walk(id).front(), 120) << "D descending: the last record first";
  // The caller's cursor was not moved.
  EXPECT_TRUE(cursor_.AtBOF);
}

TEST_F(ManagedBTreeTest, RecordNumbersCountOnlyMembersOfAValidRecordSet) {
  std::vector<TQBXRecordID> ids;
  for (std::int32_t v = 1; v <= 40; ++v) ids.push_back(Insert({v % 10, v, 0, 0}));
  TQBXIndex& index = manager_.GetIndex(1);  // by A = v mod 10
  TQBXRecordBitmap set(&table_);
  set.SetValid(false);
  for (std::int32_t v = 2; v <= 40; v += 2) set.AddPosition(ids[static_cast<std::size_t>(v - 1)]);
  set.SetValid(true);
  // Members in key order: A = 0 (v 10, 20, 30, 40), A = 2 (v 2, 12, 22, 32), ...
  std::vector<std::int32_t> order;
  for (std::int64_t n = 1; n <= set.GetCount(); ++n) {
    order.push_back(index.GetRecordByRecNo(kSession, &set, n).PageNo);
  }
  ASSERT_EQ(order.size(), 20u);
  EXPECT_EQ(order.front() % 10 == 0 && order.back() % 10 == 8, true);
  for (std::size_t n = 0; n < order.size(); ++n) {
    const auto record = table_.Record({order[n] % 10, order[n], 0, 0});
    EXPECT_EQ(index.GetRecNo(kSession, ids[static_cast<std::size_t>(order[n] - 1)], &set, record.data()),
              static_cast<std::int64_t>(n) + 1);
  }
  EXPECT_EQ(RaisedCode([&] { index.GetRecordByRecNo(kSession, &set, 21); }), 20075);
  set.SetValid(false);  // not built: every entry counts
  EXPECT_EQ(index.GetRecordByRecNo(kSession, &set, 40).PageNo % 10, 9);
}

TEST_F(ManagedBTreeTest, DuplicateRemovalKeepsTheFirstMemberOfEachKey) {
  std::vector<TQBXRecordID> ids;
  for (std::int32_t v = 1; v <= 30; ++v) ids.push_back(Insert({v % 3, v, 0, 0}));
  TQBXIndex& index = manager_.GetIndex(1);
  TQBXRecordBitmap set(&table_);
  set.SetValid(false);
  for (std::int32_t v = 4; v <= 30; ++v) set.AddPosition(ids[static_cast<std::size_t>(v - 1)]);
  set.SetValid(true);
  EXPECT_EQ(RaisedCode([&] { index.RemoveDuplicateKeys(kSession, nullptr); }), 20076);
  const std::vector<std::int32_t> walked = Walk(1);
  index.RemoveDuplicateKeys(kSession, &set);
  ASSERT_EQ(set.GetCount(), 3);
  // The survivor of each key is the first member in index order.
  for (std::int32_t key = 0; key < 3; ++key) {
    const auto first = std::find_if(walked.begin(), walked.end(), [&](std::int32_t page) {
      return page >= 4 && page % 3 == key;
    });
    EXPECT_GT(set.GetRecNo(ids[static_cast<std::size_t>(*first - 1)]), 0) << "key " << key;
  }
}

TEST_F(ManagedBTreeTest, SavingWritesTheDefinitionsWithoutTemporaryOnes) {
  Insert({1, 2, 3, 4});
  manager_.IndexDefs().GetIndexDef(2).Temporary = true;
  TQBXMemoryStream saved, definitions_only;
  manager_.SaveToStream(saved);
  manager_.IndexDefs().SaveToStream(definitions_only);
  EXPECT_EQ(saved.GetSize(), definitions_only.GetSize()) << "the page set stays in the store";
  saved.SetPosition(0);
  TQBXBaseIndexManager loaded(table_);
  loaded.LoadFromStream(saved);
  ASSERT_EQ(loaded.IndexDefs().GetCount(), 2);
  EXPECT_EQ(loaded.IndexDefs().GetIndexDef(1).Name, "I2");
  EXPECT_EQ(loaded.IndexDefs().GetIndexDef(0).RootPage, manager_.IndexDefs().GetIndexDef(0).RootPage);
}

TEST_F(ManagedBTreeTest, TemporaryIndexPagesAreCommittedOutsideATransaction) {
  manager_.IndexDefs().GetIndexDef(2).Temporary = true;
  Insert({1, 2, 3, 4});
  auto* temporary = manager_.GetTemporaryPageManager();
  ASSERT_NE(temporary, nullptr);
  EXPECT_NE(temporary, static_cast<TQBXPageManager*>(&pages_));
  EXPECT_EQ(temporary->SessionPageCount(kSession), 0u);
  EXPECT_GT(pages_.SessionPageCount(kSession), 0u) << "persistent pages wait for the table";
  session_.in_transaction = true;
  Insert({5, 6, 7, 8});
  EXPECT_GT(temporary->SessionPageCount(kSession), 0u);
  temporary->RollbackSessionPages(kSession);
  pages_.RollbackSessionPages(kSession);
}

TEST_F(ManagedBTreeTest, ATemporaryIndexAddedAfterAnUpdateIsKeptAndItsPagesCommitted) {
  const TQBXRecordID id = Insert({1, 2, 3, 4});
  Update(id, 3, 40);  // D is in no index yet; the manager takes the indexes over each field
  TQBXIndexDef over_d;
  over_d.Name = "OverD";
  over_d.Temporary = true;
  over_d.Columns.push_back({"D", false, false});
  const std::int32_t added = manager_.CreateIndex(cursor_, over_d);
  Update(id, 3, 41);
  ExpectIndexMatchesRecords(added);
  EXPECT_EQ(manager_.GetTemporaryPageManager()->SessionPageCount(kSession), 0u)
      << "outside a transaction the update commits the temporary pages it changed";
  manager_.DropTemporaryIndexes(kSession);
  Update(id, 3, 42);
  Update(id, 2, 30);
  ExpectIndexMatchesRecords(3);
}

}  // namespace
}  // namespace qbx::testing
