// B-tree index over a table's field definitions: key maintenance, record
// numbers, uniqueness, range estimates and key-range scans in both
// directions, including empty ranges, NULL keys and resumed scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "engine/core/cursor.h"
#include "engine/core/exception.h"
#include "engine/core/field_defs.h"
#include "engine/storage/btree_index.h"
#include "tests/engine/storage/page_fake_manager.h"

namespace qbx::testing {
namespace {

// Drives a B-tree index through small in-memory pages and compares what it returns with hand-made
// lists or a simple model. The fixture builds a two-field table layout, opens the index on the
// integer field, and turns integers into record buffers, since index calls take whole records
// rather than bare keys. Record IDs mostly repeat the key value, so a list of IDs also reads as a
// list of keys. Record reads go to a map-backed manager, and failures are checked by native error
// number.
constexpr std::int32_t kSession = 5;

// Gives 0 when the action raises nothing, so a check against a nonzero code also fails if the
// expected exception is missing. Exceptions of other types pass through to the test framework.
int NativeErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQBXException& error) {
    return error.NativeError();
  }
  return 0;
}

// Opens the index in the constructor, but no page exists until a test inserts a key or creates an
// empty index. Each test gets a fresh fixture, so root page and session pages do not carry over.
class BTreeIndexTest : public ::testing::Test {
 protected:
  BTreeIndexTest() {
    TQBXFieldDef& name = fields_.AddFieldDef();
    name.Name = "PlayerName";
    name.SetDataType(kAdvVarchar, 15);
    TQBXFieldDef& kills = fields_.AddFieldDef();
    kills.Name = "Kills";
    kills.SetDataType(kAdvInteger, 0);
    // Record() needs the offsets and the record size, so they are computed once both fields have
    // their types.
    fields_.CalcFieldOffsets();
    definition_.Name = "ByKills";
    definition_.SetColumnCount(1);
    // Written in lower case although the field is "Kills": opening succeeds only if column names
    // are matched to fields without regard to case.
    definition_.GetColumn(0).FieldName = "kills";
    index_.OpenIndex(definition_, &fields_);
  }

  // Builds a zeroed record and sets just the Kills field. PlayerName stays zero because it is no
  // part of the key.
  std::vector<std::uint8_t> Record(std::optional<std::int32_t> kills) const {
    std::vector<std::uint8_t> record(fields_.RecordDataSize(), 0);
    if (kills) {
      std::memcpy(record.data() + fields_.GetFieldDef(1).DataOffset, &*kills, 4);
    } else {
      record[0] |= 2;  // field 1 is NULL
    }
    return record;
  }
  static TQBXRecordID Id(std::int32_t n) { return TQBXRecordID{n, static_cast<std::uint16_t>(n)}; }
  void Insert(std::optional<std::int32_t> kills, std::int32_t id) {
    index_.InsertKey(kSession, Record(kills).data(), Id(id));
  }
  // Keys 1..20 as records 1..20, plus three NULL keys as records 101..103.
  void InsertSample() {
    // Descending inserts put each new key in front of the earlier ones, so page splits happen at
    // the low end of the tree. The NULL keys come last but still sort before 1.
    for (std::int32_t v = 20; v >= 1; --v) Insert(v, v);
    for (std::int32_t id = 101; id <= 103; ++id) Insert(std::nullopt, id);
  }
  struct Bound {
    std::uint8_t type;
    std::int32_t value;
  };
  // Collects the record IDs of a whole scan. A missing bound is passed as a null condition. In a
  // backward scan the start is the upper bound and the end the lower one.
  std::vector<std::int32_t> Scan(std::optional<Bound> start, std::optional<Bound> end, bool forward) {
    // The conditions hold raw pointers into these buffers, so the buffers are declared outside the
    // if blocks and live until the loop is done.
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
    auto state = index_.CreateScanState();
    std::vector<std::int32_t> ids;
    TQBXRecordID id;
    // Only the first call passes true; the later ones continue from the position kept in the state
    // and the ID of the entry returned last.
    for (bool first = true;; first = false) {
      if (!index_.ScanNext(kSession, first, state.get(), id, nullptr, start ? &start_condition : nullptr,
                           end ? &end_condition : nullptr, forward)) {
        break;
      }
      ids.push_back(id.PageNo);
    }
    return ids;
  }
  // Counts up or down depending on which end is larger, both ends included: Range(5, 8) gives 5,
  // 6, 7, 8 and Range(8, 5) gives 8, 7, 6, 5.
  static std::vector<std::int32_t> Range(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> ids;
    for (std::int32_t v = from; from <= to ? v <= to : v >= to; v += from <= to ? 1 : -1) ids.push_back(v);
    return ids;
  }

  // At 62 bytes a page holds so little that the 23 sample entries need at least six leaf pages,
  // which makes scans and counts cross page borders. The pages are declared before the index that
  // refers to them, so they are built first and destroyed last.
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
  bool RecordExists(std::int32_t, const TQBXRecordID& id) override { return records.count(id.PageNo) != 0; }
  void GetRecord(TQBXGetRecordRequest& request) override {
    // The index walks to the entry itself and then asks for exactly that record, so it has to
    // switch the caller's direction for the read and restore it afterwards.
    EXPECT_EQ(request.Direction, kGetCurrent);
    auto found = records.find(request.PageNo);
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

  // Inserted out of order, so that the walk below can give 10, 20, 30 only by following the keys.
  for (std::int32_t v : {30, 10, 20}) {
    Insert(v, v);
    records.records[v] = Record(v);
  }
  std::vector<std::int32_t> seen;
  // The same request goes back in each time: the position and record data left by one call are
  // where the next one starts.
  for (index_.GetRecord(kSession, request, records); request.Result == kGetRecordOk;
       index_.GetRecord(kSession, request, records)) {
    seen.push_back(request.PageNo);
    EXPECT_EQ(buffer, Record(request.PageNo)) << "the record was read";
    EXPECT_EQ(request.Direction, kGetNext) << "the direction is put back";
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{10, 20, 30}));
  EXPECT_EQ(request.Result, kGetRecordEOF);
  EXPECT_EQ(request.AtEOF, 1);

  request.Direction = kGetPrior;
  request.AtEOF = 0;
  // A position is the record ID together with the record's data. The last record read was 30, so
  // the data of record 10 has to be copied in to match the new ID.
  request.SetPosition(Id(10));
  const std::vector<std::uint8_t> first = Record(10);
  std::copy(first.begin(), first.end(), buffer.begin());  // the buffer the request points at
  index_.GetRecord(kSession, request, records);
  EXPECT_EQ(request.Result, kGetRecordBOF);
  EXPECT_EQ(request.AtBOF, 1);

  request.AtBOF = 0;
  // The buffer's key and ID 99 match no entry together. That is reported as a result, not as an
  // exception.
  request.SetPosition(Id(99));  // no such entry
  index_.GetRecord(kSession, request, records);
  EXPECT_EQ(request.Result, kGetRecordNone);
  // The index supports steps relative to a position here; asking it for the current record raises
  // an error instead of setting a result.
  request.Direction = kGetCurrent;
  EXPECT_EQ(NativeErrorOf([&] { index_.GetRecord(kSession, request, records); }), 20053);
}

// A root page without entries differs from no root page: the first gives kGetRecordNone, the
// second kGetRecordEOF as in the test above. Creating the empty index also writes the new root
// page back into the definition.
TEST_F(BTreeIndexTest, AnEmptyRootLeafHasNoFirstRecord) {
  MapRecordManager records;
  index_.CreateEmptyIndex(kSession, definition_, &fields_);
  EXPECT_EQ(definition_.RootPage, index_.GetRootPage());
  TQBXGetRecordRequest request;
  std::vector<std::uint8_t> buffer(fields_.RecordDataSize(), 0);
  request.RecordBuffer = buffer.data();
  request.Direction = kGetNext;
  request.AtBOF = 1;
  index_.GetRecord(kSession, request, records);
  EXPECT_EQ(request.Result, kGetRecordNone);
}

TEST_F(BTreeIndexTest, TheFirstKeyMakesTheRootPage) {
  EXPECT_EQ(index_.GetRootPage(), -1);
  // Without a root page the lookup by number has its own code, 20074. A number past the last entry
  // of an existing tree gives 20075.
  EXPECT_EQ(NativeErrorOf([&] { index_.GetRecordByRecNo(kSession, 1); }), 20074);
  Insert(7, 1);
  EXPECT_NE(index_.GetRootPage(), -1);
}

// Record numbers start at 1 and count the three NULL keys first, so key v has number v + 3: key 1
// is number 4 and key 20 is number 23.
TEST_F(BTreeIndexTest, RecordNumbersFollowKeyOrder) {
  InsertSample();
  EXPECT_EQ(index_.GetRecNo(kSession, Id(101), Record(std::nullopt).data()) <= 3, true);
  EXPECT_EQ(index_.GetRecNo(kSession, Id(1), Record(1).data()), 4);
  EXPECT_EQ(index_.GetRecNo(kSession, Id(20), Record(20).data()), 23);
  // Record 20 exists but not under key 19. An entry is found by key and ID together, and a
  // mismatch gives -1.
  EXPECT_EQ(index_.GetRecNo(kSession, Id(20), Record(19).data()), -1);
  EXPECT_EQ(index_.GetRecordByRecNo(kSession, 4).PageNo, 1);
  EXPECT_EQ(index_.GetRecordByRecNo(kSession, 23).PageNo, 20);
  EXPECT_EQ(NativeErrorOf([&] { index_.GetRecordByRecNo(kSession, 24); }), 20075);
}

TEST_F(BTreeIndexTest, RangeScansOfferExactlyTheEntriesInRange) {
  InsertSample();
  const std::uint8_t eq = kConditionEqual, lt = kConditionLess, gt = kConditionGreater,
                     le = kConditionLessOrEqual, ge = kConditionGreaterOrEqual;
  struct Case {
    std::optional<Bound> start, end;
    bool forward;
    std::vector<std::int32_t> expected;
  };
  // Backward cases name the upper bound first. An equality start closes the range on both sides,
  // so it needs no end: {eq, 5} gives just 5 in either direction.
  const Case cases[] = {
      {Bound{ge, 5}, Bound{le, 8}, true, Range(5, 8)},
      {Bound{le, 8}, Bound{ge, 5}, false, Range(8, 5)},
      {Bound{gt, 5}, Bound{lt, 8}, true, Range(6, 7)},
      {Bound{eq, 5}, std::nullopt, true, {5}},
      {Bound{eq, 5}, std::nullopt, false, {5}},
      {Bound{ge, 18}, std::nullopt, true, Range(18, 20)},
      {Bound{lt, 3}, std::nullopt, true, Range(1, 2)},          // no lower bound: no NULLs
      {Bound{le, 3}, std::nullopt, false, Range(3, 1)},
      {Bound{ge, 5}, Bound{le, 3}, true, {}},                   // the first entry is past the end
      {Bound{eq, 100}, std::nullopt, true, {}},                 // no entry in range: empty
      {Bound{gt, 20}, Bound{lt, 30}, true, {}},
      {Bound{lt, 1}, std::nullopt, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scan(c.start, c.end, c.forward), c.expected)
        << "start " << (c.start ? int(c.start->type) : 0) << " " << (c.start ? c.start->value : 0)
        << " forward " << c.forward;
  }
  const std::vector<std::int32_t> all = Scan(std::nullopt, std::nullopt, true);
  ASSERT_EQ(all.size(), 23u);
  // The three NULL entries come first. Their order among themselves is not checked, so the
  // comparison skips them.
  EXPECT_EQ(std::vector<std::int32_t>(all.begin() + 3, all.end()), Range(1, 20));
}

TEST_F(BTreeIndexTest, RandomRangeScansMatchAModel) {
  // The fixed seed repeats the same sequence of operations on each run, so a round number in a
  // failure message can be reproduced.
  std::mt19937 random(99);
  std::map<std::int32_t, std::optional<std::int32_t>> model;  // record -> key
  auto meets = [](std::optional<std::int32_t> key, const Bound& bound) {
    if (!key) return false;  // NULL meets no comparison with a value
    switch (bound.type) {
      case kConditionEqual: return *key == bound.value;
      case kConditionLess: return *key < bound.value;
      case kConditionGreater: return *key > bound.value;
      case kConditionLessOrEqual: return *key <= bound.value;
      default: return *key >= bound.value;
    }
  };
  std::int32_t next_id = 1;
  for (int round = 0; round < 400; ++round) {
    // Inserts in about two rounds of three. The empty check comes first, which also keeps the
    // modulo by model.size() below from dividing by zero.
    if (model.empty() || random() % 3 != 0) {
      std::optional<std::int32_t> key;
      // About one key in eight is NULL. The others fall in 0 to 15, so duplicates soon appear and
      // runs of equal keys can span pages.
      if (random() % 8 != 0) key = static_cast<std::int32_t>(random() % 16);
      Insert(key, next_id);
      model[next_id++] = key;
    } else {
      auto victim = model.begin();
      std::advance(victim, random() % model.size());
      // Deletion needs the key the record was inserted with, which is why the model keeps the key
      // for each record.
      index_.DeleteKey(kSession, Record(victim->second).data(), Id(victim->first));
      model.erase(victim);
    }
    const bool forward = random() % 2 == 0;
    const std::uint8_t open_types[] = {kConditionEqual, kConditionLess, kConditionLessOrEqual,
                                       kConditionGreater, kConditionGreaterOrEqual};
    // Bounds run from -1 to 16, one step beyond the keys on both sides, so ranges that miss all
    // keys or cover all non-NULL keys occur too.
    Bound start{open_types[random() % 5], static_cast<std::int32_t>(random() % 18) - 1};
    std::optional<Bound> end;
    // An end bound closes a range that the start opens towards it.
    const bool start_is_lower = start.type == kConditionGreater || start.type == kConditionGreaterOrEqual;
    const bool start_is_upper = start.type == kConditionLess || start.type == kConditionLessOrEqual;
    // A forward scan can take an end only if its start is a lower bound, and a backward scan only
    // if its start is an upper bound. An equality start never gets one.
    if (random() % 2 == 0 && ((forward && start_is_lower) || (!forward && start_is_upper))) {
      const std::uint8_t type = forward ? (random() % 2 ? kConditionLess : kConditionLessOrEqual)
                                        : (random() % 2 ? kConditionGreater : kConditionGreaterOrEqual);
      end = Bound{type, static_cast<std::int32_t>(random() % 18) - 1};
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;  // (key, record)
    for (const auto& [id, key] : model) {
      if (meets(key, start) && (!end || meets(key, *end))) expected.emplace_back(*key, id);
    }
    // Pairs sort by key first and then by record, and the reversal turns this into the order of a
    // backward scan.
    std::sort(expected.begin(), expected.end());
    if (!forward) std::reverse(expected.begin(), expected.end());
    const std::vector<std::int32_t> ids = Scan(start, end, forward);
    ASSERT_EQ(ids.size(), expected.size()) << "round " << round;
    // Checks the key at each position, not the ID, because the order of records with equal keys is
    // left open. The sorted comparison further down then proves that the right records came back,
    // without repeats or gaps.
    for (std::size_t i = 0; i < ids.size(); ++i) {
      ASSERT_EQ(model.at(ids[i]), expected[i].first) << "round " << round << " position " << i;
    }
    std::vector<std::int32_t> expected_ids;
    for (const auto& entry : expected) expected_ids.push_back(entry.second);
    std::vector<std::int32_t> sorted_ids = ids;
    std::sort(sorted_ids.begin(), sorted_ids.end());
    std::sort(expected_ids.begin(), expected_ids.end());
    ASSERT_EQ(sorted_ids, expected_ids) << "round " << round;
    // Commits in rounds 0, 10, 20 and so on, so the rounds in between change a tree that has both
    // committed pages and pages still held by the session.
    if (round % 10 == 0) pages_.CommitSessionPages(kSession);
  }
}

TEST_F(BTreeIndexTest, AResumedScanContinuesBehindTheGivenRecord) {
  InsertSample();
  std::vector<std::uint8_t> start_record = Record(5);
  TQBXScanSearchCondition start{kConditionGreaterOrEqual, start_record.data(), 1, -1, nullptr};
  std::vector<std::uint8_t> end_record = Record(9);
  TQBXScanSearchCondition end{kConditionLessOrEqual, end_record.data(), 1, -1, nullptr};
  auto state = index_.CreateScanState();
  TQBXRecordID id = Id(7);
  // A new state with first set to false resumes from the given ID and record data. Entry 7 itself
  // is not offered again, so the next one is 8.
  ASSERT_TRUE(index_.ScanNext(kSession, false, state.get(), id, Record(7).data(), &start, &end, true));
  EXPECT_EQ(id.PageNo, 8);
  // A record before the range resumes at the range's start.
  auto again = index_.CreateScanState();
  id = Id(2);
  ASSERT_TRUE(index_.ScanNext(kSession, false, again.get(), id, Record(2).data(), &start, &end, true));
  EXPECT_EQ(id.PageNo, 5);
  // This state has already served a call, so starting a first scan on it raises 20078. A null
  // state gives 20077.
  EXPECT_EQ(NativeErrorOf([&] { index_.ScanNext(kSession, true, again.get(), id, nullptr, &start, &end, true); }),
            20078);
  EXPECT_EQ(NativeErrorOf([&] { index_.ScanNext(kSession, true, nullptr, id, nullptr, &start, &end, true); }),
            20077);
}

TEST_F(BTreeIndexTest, ResumingBeforeTheVeryFirstEntryStillOffersIt) {
  for (std::int32_t v = 1; v <= 6; ++v) Insert(v, v);
  std::vector<std::uint8_t> start_record = Record(1);
  TQBXScanSearchCondition start{kConditionGreaterOrEqual, start_record.data(), 1, -1, nullptr};
  // Key 0 lands in front of all the others, so the resume position is the first entry of the tree
  // and has no predecessor. The scan must still skip it and offer key 1, the first one in range.
  Insert(0, 50);  // a record below the range that is itself the first entry
  std::vector<std::uint8_t> below = Record(0);
  auto state = index_.CreateScanState();
  TQBXRecordID id = Id(50);
  ASSERT_TRUE(index_.ScanNext(kSession, false, state.get(), id, below.data(), &start, nullptr, true));
  EXPECT_EQ(id.PageNo, 1);
}

TEST_F(BTreeIndexTest, RangeEstimatesStayWithinTheTotal) {
  InsertSample();
  std::vector<std::uint8_t> low = Record(5), high = Record(15), far = Record(100);
  TQBXScanSearchCondition ge5{kConditionGreaterOrEqual, low.data(), 1, -1, nullptr};
  TQBXScanSearchCondition le15{kConditionLessOrEqual, high.data(), 1, -1, nullptr};
  TQBXScanSearchCondition ge100{kConditionGreaterOrEqual, far.data(), 1, -1, nullptr};
  TQBXScanSearchCondition le5{kConditionLessOrEqual, low.data(), 1, -1, nullptr};
  // The range 5 to 15 really holds 11 entries. The estimate may differ, but has to be above 0 and
  // no higher than the total passed in.
  const std::int64_t estimate = index_.EstimateRangeCount(kSession, le15, ge5, 23);
  EXPECT_GT(estimate, 0);
  EXPECT_LE(estimate, 23);
  // No key reaches 100, so both of these ranges are empty and must give exactly 0, also when the
  // caller claims a total of 1000.
  EXPECT_EQ(index_.EstimateRangeCount(kSession, ge100, le15, 23), 0);
  EXPECT_EQ(index_.EstimateRangeCount(kSession, ge100, le5, 1000), 0);
  EXPECT_EQ(TQBXBTreeIndex::GetConditionDirection(ge5), -1);
  EXPECT_EQ(TQBXBTreeIndex::GetConditionDirection(le5), 1);
}

TEST_F(BTreeIndexTest, UniquenessTreatsNullsAsEqualAndIgnoresUnchangedKeys) {
  // An index that has no root page yet reports any key as absent.
  EXPECT_TRUE(index_.IsKeyAbsent(kSession, Record(1).data()));
  definition_.Unique = true;
  TQBXBTreeIndex unique(pages_);
  unique.OpenIndex(definition_, &fields_);
  unique.InsertKey(kSession, Record(3).data(), Id(1));
  unique.InsertKey(kSession, Record(std::nullopt).data(), Id(2));
  EXPECT_FALSE(unique.IsKeyAbsent(kSession, Record(3).data()));
  EXPECT_TRUE(unique.IsKeyAbsent(kSession, Record(4).data()));
  EXPECT_FALSE(unique.IsKeyAbsent(kSession, Record(std::nullopt).data()));
  // The old record comes first and the new one second. Key 3 is in the index, but an update that
  // leaves it unchanged does not collide with itself.
  EXPECT_TRUE(unique.IsKeyUniqueOnUpdate(kSession, Record(3).data(), Record(3).data()));
  // Changing 4 to 3 would duplicate the existing key 3, so this is not unique.
  EXPECT_FALSE(unique.IsKeyUniqueOnUpdate(kSession, Record(4).data(), Record(3).data()));
}

TEST_F(BTreeIndexTest, UpdateMovesTheEntryAndKeepsItsRecord) {
  InsertSample();
  // Committing empties the session's page set, so the count below shows only what the update
  // itself touched.
  pages_.CommitSessionPages(kSession);
  index_.UpdateKey(kSession, Record(4).data(), Record(4).data(), Id(4));
  EXPECT_EQ(pages_.SessionPageCount(kSession), 0u) << "an unchanged key touches no page";
  index_.UpdateKey(kSession, Record(4).data(), Record(40).data(), Id(4));
  // Key 40 is now the largest and the total is still 23, so the moved entry takes the last number.
  EXPECT_EQ(index_.GetRecNo(kSession, Id(4), Record(40).data()), 23);
  // The entry under the old key is gone, so deleting or updating by key 4 raises 20027 even though
  // record 4 is still indexed under 40.
  EXPECT_EQ(NativeErrorOf([&] { index_.DeleteKey(kSession, Record(4).data(), Id(4)); }), 20027);
  EXPECT_EQ(NativeErrorOf([&] { index_.UpdateKey(kSession, Record(4).data(), Record(5).data(), Id(4)); }),
            20027);
  index_.DeleteKey(kSession, Record(40).data(), Id(4));
  EXPECT_EQ(index_.GetRecNo(kSession, Id(4), Record(40).data()), -1);
}

TEST_F(BTreeIndexTest, OpeningNeedsEveryColumnAsAField) {
  TQBXIndexDef broken;
  broken.SetColumnCount(1);
  broken.GetColumn(0).FieldName = "Deaths";
  TQBXBTreeIndex index(pages_);
  EXPECT_EQ(NativeErrorOf([&] { index.OpenIndex(broken, &fields_); }), 20043);
  // A missing field list has its own code, apart from the one for a column that no field matches.
  EXPECT_EQ(NativeErrorOf([&] { index.OpenIndex(broken, nullptr); }), 20045);
  TQBXKeyPath path;
  EXPECT_EQ(NativeErrorOf([&] { index_.CompareKeyPaths(nullptr, &path); }), 10384);
  EXPECT_EQ(NativeErrorOf([&] { index_.CompareKeyPaths(&path, nullptr); }), 10385);
}

}  // namespace
}  // namespace qbx::testing
