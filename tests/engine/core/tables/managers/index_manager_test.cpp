// Index manager over model indexes: every key stays current under inserts,
// updates and deletes; an update touches only indexes over changed fields;
// open, build, clear and drop keep the definitions right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/stream.h"
#include "engine/core/cursor/index.h"
#include "engine/core/tables/managers/index_manager.h"
#include "tests/engine/support/index_test_support.h"
#include "tests/engine/support/inert_index.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::index_testing {
namespace {

using testing_support::RaisedCode;

constexpr std::int32_t kSession = 3;

using Key = std::vector<std::int32_t>;
using Entries = std::multiset<std::pair<Key, std::int32_t>>;  // (key, record page)

// Index contents and call counts live in the engine, so that they survive
// the manager closing and reopening index objects.
struct ModelStore {
  Entries entries;
  std::int32_t update_calls = 0;
  std::int32_t drops = 0;
};

class ModelEngine;

// An index that keeps its entries in a sorted multiset.
class ModelIndex : public testing_support::InertIndex {
 public:
  ModelIndex(TQBXBaseIndexManager& manager, ModelEngine& engine)
      : InertIndex(&manager), engine_(engine) {}

  void CreateIndex(TQBXCursor& cursor, TQBXIndexDef& definition) override;
  void DropIndex(std::int32_t) override {
    Store().entries.clear();
    ++Store().drops;
  }
  int CompareKeys(const std::uint8_t* record1, const std::uint8_t* record2,
                  std::int32_t column_count) override {
    Key a = KeyOf(record1), b = KeyOf(record2);
    a.resize(static_cast<std::size_t>(column_count));
    b.resize(static_cast<std::size_t>(column_count));
    return a < b ? -1 : (b < a ? 1 : 0);
  }
  void InsertKey(TQBXCursor& cursor) override {
    if (definition_.RootPage == -1) definition_.RootPage = definition_.ObjectID * 10;
    Store().entries.emplace(KeyOf(cursor.RecordBuffer), +cursor.RecordID.PageNo);
  }
  void DeleteKey(TQBXCursor& cursor) override {
    Erase(KeyOf(cursor.RecordBuffer), cursor.RecordID.PageNo);
  }
  // Steps forward from the entry of the request's record, found by the key
  // its buffer holds, and reads the record stepped onto.
  void GetRecord(std::int32_t, TQBXGetRecordRequest& request) override {
    const Entries& entries = Store().entries;
    auto at = entries.begin();
    if (!request.AtBOF) {
      at = entries.find({KeyOf(request.RecordBuffer), +request.PageNo});
      if (at == entries.end()) {
        request.Result = kGetRecordNone;
        return;
      }
      ++at;
    }
    if (at == entries.end()) {
      request.Result = kGetRecordEOF;
      request.AtEOF = 1;
      return;
    }
    request.SetPosition(Id(at->second));
    request.AtBOF = 0;
    request.Direction = kGetCurrent;
    manager_->RecordManager()->GetRecord(request);
    request.Direction = kGetNext;
  }
  void UpdateKey(TQBXCursor& cursor) override {
    ++Store().update_calls;
    const Key old_key = KeyOf(cursor.OldRecordBuffer), new_key = KeyOf(cursor.RecordBuffer);
    if (old_key == new_key) return;
    Erase(old_key, +cursor.RecordID.PageNo);
    Store().entries.emplace(new_key, +cursor.RecordID.PageNo);
  }

 private:
  ModelStore& Store();
  Key KeyOf(const std::uint8_t* record) {
    Key key;
    const TQBXFieldDefs* fields = manager_->FieldDefs();
    for (const TQBXIndexColumn& column : definition_.Columns) {
      const TQBXFieldDef* field = fields->FindFieldDef(column.FieldName);
      std::int32_t v;
      std::memcpy(&v, record + field->DataOffset, 4);
      key.push_back(v);
    }
    return key;
  }
  void Erase(const Key& key, std::int32_t page) {
    auto found = Store().entries.find({key, page});
    if (found == Store().entries.end()) {
      throw EQBXException::Create(20027, "Index error: cannot delete entry. Entry not found");
    }
    Store().entries.erase(found);
  }

  ModelEngine& engine_;
};

class ModelEngine : public TQBXIndexEngine {
 public:
  std::unique_ptr<TQBXIndex> NewIndex(TQBXBaseIndexManager& manager) override {
    ++indexes_made;
    return std::make_unique<ModelIndex>(manager, *this);
  }
  std::shared_ptr<TQBXPageManager> NewTemporaryPageManager() override { return nullptr; }
  void CommitSessionPages(TQBXPageManager&, std::int32_t) override {}
  void LoadPages(TQBXPageManager&, TQBXStream&) override {}
  void SavePages(TQBXPageManager&, TQBXStream&) override {}

  std::map<std::int32_t, ModelStore> stores;  // by index ID
  std::int32_t indexes_made = 0;
  std::int32_t fail_build_after = -1;  // records a build takes before it fails
};

ModelStore& ModelIndex::Store() { return engine_.stores[definition_.ObjectID]; }

void ModelIndex::CreateIndex(TQBXCursor& cursor, TQBXIndexDef& definition) {
  TQBXIndex::CreateIndex(cursor, definition);
  definition_.RootPage = definition.RootPage = definition_.ObjectID * 10;
  auto scan = manager_->Table().NewScanCursor(cursor);
  QBXMemPtr buffer = scan->AllocRecordBuffer();
  scan->RecordBuffer = buffer.get();
  std::int32_t taken = 0;
  while (scan->GetRecord(kGetNext) == kGetRecordOk) {
    if (taken++ == engine_.fail_build_after) {
      scan->RecordBuffer = nullptr;
      throw EQBXException::Create(20043, "broken build");
    }
    InsertKey(*scan);
  }
  scan->RecordBuffer = nullptr;
}

class IndexManagerTest : public ::testing::Test {
 protected:
  IndexManagerTest() : table_({"A", "B", "C", "D", "E", "F"}, engine_), manager_(table_) {
    AddDefinition(1, {"A"});
    AddDefinition(2, {"B", "C"});
    AddDefinition(3, {"C"});
    AddDefinition(4, {"E", "A"});
    cursor_.OwnBuffers();
  }

  TQBXIndexDef& AddDefinition(std::int32_t id, const std::vector<std::string>& columns) {
    TQBXIndexDef& definition = manager_.IndexDefs().AddIndexDef();
    definition.ObjectID = id;
    definition.Name = "I" + std::to_string(id);
    for (const std::string& name : columns) definition.Columns.push_back({name, false, false});
    return definition;
  }

  // The table installs its fields anew, in reverse order, as new objects.
  void InstallFieldsReversed() {
    table_.fields.Clear();
    for (const char* name : {"F", "E", "D", "C", "B", "A"}) {
      TQBXFieldDef& field = table_.fields.AddFieldDef();
      field.Name = name;
      field.SetDataType(kAdvInteger, 0);
      field.ObjectID = 20 + table_.fields.GetCount();
    }
    table_.fields.CalcFieldOffsets();
  }

  // Stores a record and inserts its keys, as the table layer does.
  TQBXRecordID Insert(const std::vector<std::int32_t>& values) { return changes_.Insert(values); }
  void Update(const TQBXRecordID& id, std::int32_t field, std::int32_t value) {
    changes_.Update(id, field, value);
  }
  void Delete(const TQBXRecordID& id) { changes_.Delete(id); }
  // What index id must hold for the records stored now.
  Entries Expected(std::int32_t id) {
    const TQBXIndexDef* definition =
        static_cast<TQBXIndexDef*>(manager_.IndexDefs().FindByObjectID(id));
    Entries entries;
    for (const auto& [page, stored] : table_.records->records) {
      Key key;
      for (const TQBXIndexColumn& column : definition->Columns) {
        key.push_back(table_.Value(stored.data.data(), table_.fields.IndexOfName(column.FieldName)));
      }
      entries.emplace(key, page);
    }
    return entries;
  }

  ModelEngine engine_;
  IndexedTestTable table_;
  TQBXBaseIndexManager manager_;
  TestSession session_{kSession};
  TableCursor cursor_{table_.fields, table_.records.get(), &session_};
  RecordChanges changes_{table_, manager_, cursor_, kSession};
};

TEST_F(IndexManagerTest, EveryIndexFollowsInsertsUpdatesAndDeletes) {
  std::mt19937 random(7);
  std::vector<TQBXRecordID> live;
  for (int step = 0; step < 400; ++step) {
    const std::uint32_t what = random() % 3;
    if (what == 0 || live.size() < 3) {
      std::vector<std::int32_t> values;
      for (int n = 0; n < 6; ++n) values.push_back(static_cast<std::int32_t>(random() % 5));
      live.push_back(Insert(values));
    } else if (what == 1) {
      Update(live[random() % live.size()], static_cast<std::int32_t>(random() % 6),
             static_cast<std::int32_t>(random() % 5));
    } else {
      const std::size_t n = random() % live.size();
      Delete(live[n]);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(n));
    }
    for (std::int32_t id = 1; id <= 4; ++id) {
      ASSERT_EQ(engine_.stores[id].entries, Expected(id)) << "index " << id << ", step " << step;
    }
  }
}

TEST_F(IndexManagerTest, AnUpdateTouchesOnlyIndexesOverChangedFields) {
  const TQBXRecordID id = Insert({1, 2, 3, 4, 5, 6});
  Update(id, 3, 40);  // D is in no index
  Update(id, 5, 60);  // nor F
  for (std::int32_t index = 1; index <= 4; ++index) EXPECT_EQ(engine_.stores[index].update_calls, 0);
  Update(id, 2, 30);  // C: indexes 2 and 3
  EXPECT_EQ(engine_.stores[1].update_calls, 0);
  EXPECT_EQ(engine_.stores[2].update_calls, 1);
  EXPECT_EQ(engine_.stores[3].update_calls, 1);
  EXPECT_EQ(engine_.stores[4].update_calls, 0);
  // A NULL bit alone is a change too.
  std::memcpy(cursor_.OldRecordBuffer, cursor_.RecordBuffer, static_cast<std::size_t>(cursor_.RecordDataSize));
  SetNullBit(true, 0, cursor_.RecordBuffer);  // A becomes NULL
  manager_.UpdateRecordKeys(cursor_);
  EXPECT_EQ(engine_.stores[1].update_calls, 1);
  EXPECT_EQ(engine_.stores[4].update_calls, 1);
  // The bytes behind a NULL in both buffers are no value: other bytes there
  // (a new record leaves them unset) move no key.
  std::memcpy(cursor_.OldRecordBuffer, cursor_.RecordBuffer, static_cast<std::size_t>(cursor_.RecordDataSize));
  const TQBXFieldDef& a = table_.fields.GetFieldDef(0);
  cursor_.RecordBuffer[a.DataOffset] ^= 0x5A;
  manager_.UpdateRecordKeys(cursor_);
  EXPECT_EQ(engine_.stores[1].update_calls, 1);
  EXPECT_EQ(engine_.stores[4].update_calls, 1);
}

TEST_F(IndexManagerTest, SkippingFollowsNewFieldDefinitions) {
  for (std::int32_t n = 0; n < 6; ++n) table_.fields.GetFieldDef(n).ObjectID = n + 1;
  manager_.UpdateRecordKeys(cursor_);  // equal buffers: learns the index fields, moves nothing
  InstallFieldsReversed();
  const TQBXRecordID id = Insert({1, 2, 3, 4, 5, 6});
  Update(id, 5, 60);  // A, now the last field
  EXPECT_EQ(engine_.stores[1].update_calls, 1);
  EXPECT_EQ(engine_.stores[4].update_calls, 1);
  EXPECT_EQ(engine_.stores[2].update_calls, 0);
  EXPECT_EQ(engine_.stores[1].entries, Expected(1));
}

TEST_F(IndexManagerTest, AnIndexReplacedBehindTheManagersBackFollowsItsOwnFields) {
  const TQBXRecordID id = Insert({1, 2, 3, 4, 5, 6});
  Update(id, 2, 30);  // the manager has learnt which indexes are over C
  // Index 4 (E, A) gives its position to index 5 over D.
  manager_.IndexDefs().Delete(3);
  AddDefinition(5, {"D"});
  engine_.stores[5].entries = Expected(5);
  Update(id, 3, 40);
  EXPECT_EQ(engine_.stores[5].update_calls, 1);
  EXPECT_EQ(engine_.stores[5].entries, Expected(5));
  Update(id, 4, 50);  // E is in no index now
  EXPECT_EQ(engine_.stores[4].update_calls, 0);
  EXPECT_EQ(engine_.stores[5].update_calls, 1);
}

// A way the definitions change after an update has taken the indexes over
// each field: the next update of C must move the keys of exactly the
// indexes over C as the definitions stand then.
class DefinitionChangeTest;
struct DefinitionChange {
  const char* what;
  std::function<void(DefinitionChangeTest&)> prepare;  // before any record; may be empty
  std::function<void(DefinitionChangeTest&)> change;
  std::set<std::int32_t> moved;  // IDs of the indexes whose keys an update of C moves
};

void PrintTo(const DefinitionChange& change, std::ostream* out) { *out << change.what; }

class DefinitionChangeTest : public IndexManagerTest,
                             public ::testing::WithParamInterface<DefinitionChange> {
 public:
  using IndexManagerTest::AddDefinition;
  using IndexManagerTest::engine_;
  using IndexManagerTest::Expected;
  using IndexManagerTest::manager_;

  // Index 100 over C, built from the stored records.
  void CreateIndexOverC(bool temporary) {
    TQBXIndexDef definition;
    definition.Name = "OverC";
    definition.Temporary = temporary;
    definition.Columns.push_back({"C", false, false});
    manager_.CreateIndex(cursor_, definition);
  }
  // Copies the listed definitions of those IDs, in that order, into copies.
  void CopyListed(const std::vector<std::int32_t>& ids, TQBXIndexDefs& copies) {
    for (const std::int32_t id : ids) copies.AddIndexDef().Assign(*manager_.IndexDefs().FindByObjectID(id));
  }
};

// Indexes 1 (A), 2 (B, C), 3 (C), 4 (E, A); positions shift so that the
// indexes over C taken before the change stand elsewhere.
const DefinitionChange kDefinitionChanges[] = {
    {"an index added", nullptr, [](DefinitionChangeTest& t) { t.CreateIndexOverC(false); }, {2, 3, 100}},
    {"a temporary index added", nullptr, [](DefinitionChangeTest& t) { t.CreateIndexOverC(true); },
     {2, 3, 100}},
    {"an index dropped", nullptr, [](DefinitionChangeTest& t) { t.manager_.DropIndex(kSession, 1); }, {2, 3}},
    {"a temporary index dropped",
     [](DefinitionChangeTest& t) { t.manager_.IndexDefs().GetIndexDef(0).Temporary = true; },
     [](DefinitionChangeTest& t) { t.manager_.DropTemporaryIndexes(kSession); }, {2, 3}},
    {"a definition moved", nullptr, [](DefinitionChangeTest& t) { t.manager_.IndexDefs().Move(0, 3); }, {2, 3}},
    {"a definition replaced by one over C", nullptr,
     [](DefinitionChangeTest& t) {
       auto over_c = std::make_unique<TQBXIndexDef>();
       over_c->ObjectID = 5;
       over_c->Name = "I5";
       over_c->Columns.push_back({"C", false, false});
       t.manager_.IndexDefs().SetIndexDef(0, std::move(over_c));
       t.engine_.stores[5].entries = t.Expected(5);
     },
     {2, 3, 5}},
    {"the definitions assigned anew", nullptr,
     [](DefinitionChangeTest& t) {
       TQBXIndexDefs reordered;
       t.CopyListed({3, 4, 1, 2}, reordered);
       t.manager_.AssignIndexDefs(reordered);
     },
     {2, 3}},
    // As another process's change of the definitions reaches them.
    {"the definitions reloaded", nullptr,
     [](DefinitionChangeTest& t) {
       TQBXIndexDefs reordered;
       t.CopyListed({3, 4, 1, 2}, reordered);
       TQBXMemoryStream stream;
       reordered.SaveToStream(stream);
       stream.SetPosition(0);
       t.manager_.LoadFromStream(stream);
     },
     {2, 3}},
};

TEST_P(DefinitionChangeTest, AnUpdateMovesTheKeysOfTheIndexesOverItsFieldsAsTheyStandNow) {
  const DefinitionChange& change = GetParam();
  if (change.prepare) change.prepare(*this);
  const TQBXRecordID id = Insert({1, 2, 3, 4, 5, 6});
  Update(id, 2, 30);  // the manager takes the indexes over each field
  change.change(*this);
  std::map<std::int32_t, std::int32_t> calls_before;
  for (const auto& [index, store] : engine_.stores) calls_before[index] = store.update_calls;
  Update(id, 2, 31);
  std::set<std::int32_t> moved;
  for (const auto& [index, store] : engine_.stores) {
    if (store.update_calls != calls_before[index]) moved.insert(index);
  }
  EXPECT_EQ(moved, change.moved);
  for (std::int32_t n = 0; n < manager_.IndexDefs().GetCount(); ++n) {
    const std::int32_t index = manager_.IndexDefs().GetIndexDef(n).ObjectID;
    EXPECT_EQ(engine_.stores[index].entries, Expected(index)) << "index " << index;
  }
  std::vector<std::uint8_t> needed;
  EXPECT_EQ(manager_.MarkKeyFieldsOf({0, 0, 1, 0, 0, 0}, needed), static_cast<std::int32_t>(change.moved.size()));
}

INSTANTIATE_TEST_SUITE_P(EachChange, DefinitionChangeTest, ::testing::ValuesIn(kDefinitionChanges),
                         [](const ::testing::TestParamInfo<DefinitionChange>& info) {
                           // "an index added" -> AnIndexAdded
                           std::string name;
                           bool word_start = true;
                           for (const char* c = info.param.what; *c != 0; ++c) {
                             const auto letter = static_cast<unsigned char>(*c);
                             if (std::isalnum(letter)) {
                               name += static_cast<char>(word_start ? std::toupper(letter) : letter);
                             }
                             word_start = letter == ' ';
                           }
                           return name;
                         });

TEST_F(IndexManagerTest, KeyFieldsToReadFollowNewFieldDefinitions) {
  for (std::int32_t n = 0; n < 6; ++n) table_.fields.GetFieldDef(n).ObjectID = n + 1;
  std::vector<std::uint8_t> needed;
  // C changes: indexes 2 (B, C) and 3 (C) need B and C.
  EXPECT_EQ(manager_.MarkKeyFieldsOf({0, 0, 1, 0, 0, 0}, needed), 2);
  EXPECT_EQ(needed, (std::vector<std::uint8_t>{0, 1, 1}));
  // C is now field 3, B field 4.
  InstallFieldsReversed();
  needed.clear();
  EXPECT_EQ(manager_.MarkKeyFieldsOf({0, 0, 0, 1, 0, 0}, needed), 2);
  EXPECT_EQ(needed, (std::vector<std::uint8_t>{0, 0, 0, 1, 1}));
  // An index added behind the manager's back is looked up too.
  AddDefinition(5, {"D"});
  needed.clear();
  EXPECT_EQ(manager_.MarkKeyFieldsOf({0, 0, 1, 0, 0, 0}, needed), 1);
  EXPECT_EQ(needed, (std::vector<std::uint8_t>{0, 0, 1}));
}

TEST_F(IndexManagerTest, TheFirstKeyGivesTheDefinitionItsRootPage) {
  EXPECT_EQ(manager_.IndexDefs().GetIndexDef(0).RootPage, -1);
  Insert({1, 1, 1, 1, 1, 1});
  EXPECT_EQ(manager_.IndexDefs().GetIndexDef(0).RootPage, 10);
  EXPECT_EQ(manager_.IndexDefs().GetIndexDef(3).RootPage, 40);
}

TEST_F(IndexManagerTest, DeletingKeysOfARecordAlreadyGoneChangesNothing) {
  const TQBXRecordID id = Insert({1, 2, 3, 4, 5, 6});
  table_.records->DeleteRecord(kSession, id);  // another session's delete
  cursor_.RecordID = id;
  manager_.DeleteRecordKeys(cursor_);
  EXPECT_EQ(engine_.stores[1].entries.size(), 1u);
}

TEST_F(IndexManagerTest, CreatingAnIndexBuildsItFromTheStoredRecords) {
  Insert({5, 0, 0, 0, 0, 0});
  Insert({2, 0, 0, 0, 0, 0});
  TQBXIndexDef definition;
  definition.Name = "ByF";
  definition.Columns.push_back({"F", false, false});
  const std::int32_t id = manager_.CreateIndex(cursor_, definition);
  EXPECT_EQ(id, 100);
  EXPECT_EQ(definition.ObjectID, 100);
  EXPECT_EQ(engine_.stores[id].entries, Expected(id));
  EXPECT_EQ(table_.scan_cursors, 1);
  const auto* listed = static_cast<TQBXIndexDef*>(manager_.IndexDefs().FindByObjectID(id));
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->RootPage, 1000);
  EXPECT_EQ(manager_.FindOpenIndex(id), nullptr);  // the building object is not kept
}

TEST_F(IndexManagerTest, AFailedBuildLeavesNoDefinitionAndNoPages) {
  Insert({5, 0, 0, 0, 0, 0});
  Insert({2, 0, 0, 0, 0, 0});
  engine_.fail_build_after = 1;
  TQBXIndexDef definition;
  definition.Name = "ByF";
  definition.Columns.push_back({"F", false, false});
  EXPECT_EQ(RaisedCode([&] { manager_.CreateIndex(cursor_, definition); }), 20043);
  EXPECT_EQ(manager_.IndexDefs().GetCount(), 4);
  EXPECT_EQ(manager_.IndexDefs().FindByObjectID(definition.ObjectID), nullptr);
  EXPECT_EQ(engine_.stores[definition.ObjectID].drops, 1);
  EXPECT_EQ(definition.RootPage, -1);
  EXPECT_TRUE(engine_.stores[definition.ObjectID].entries.empty());
}

TEST_F(IndexManagerTest, ClearingAndDroppingFreeThePagesAndTheDefinition) {
  Insert({1, 2, 3, 4, 5, 6});
  manager_.ClearIndex(kSession, 2);
  EXPECT_EQ(manager_.IndexDefs().GetIndexDef(1).RootPage, -1);
  EXPECT_EQ(manager_.FindOpenIndex(2), nullptr);
  EXPECT_TRUE(engine_.stores[2].entries.empty());
  manager_.DropIndex(kSession, 3);
  EXPECT_EQ(manager_.IndexDefs().FindByObjectID(3), nullptr);
  EXPECT_EQ(RaisedCode([&] { manager_.GetIndex(3); }), 20018);
  manager_.IndexDefs().GetIndexDef(0).Temporary = true;
  manager_.DropTemporaryIndexes(kSession);
  EXPECT_EQ(manager_.IndexDefs().GetCount(), 2);
  manager_.DropAllIndexes(kSession);
  EXPECT_EQ(manager_.IndexDefs().GetCount(), 0);
  EXPECT_EQ(manager_.OpenIndexCount(), 0u);
}

TEST_F(IndexManagerTest, OpenIndexesAreReusedUntilClosed) {
  TQBXIndex& index = manager_.GetIndex(2);
  EXPECT_EQ(&manager_.GetIndex(2), &index);
  EXPECT_EQ(manager_.FindOpenIndex(2), &index);
  EXPECT_EQ(engine_.indexes_made, 1);
  manager_.CloseIndex(2);
  EXPECT_EQ(manager_.FindOpenIndex(2), nullptr);
}

TEST_F(IndexManagerTest, ComparingKeysUsesTheLeadingColumns) {
  const auto a = table_.Record({0, 1, 5, 0, 0, 0});
  const auto b = table_.Record({0, 1, 7, 0, 0, 0});
  EXPECT_EQ(manager_.CompareRecordKeys(2, a.data(), 1, b.data()), 0);
  EXPECT_EQ(manager_.CompareRecordKeys(2, a.data(), 0, b.data()), -1);
  EXPECT_EQ(manager_.FindOpenIndex(2), nullptr);
  EXPECT_EQ(RaisedCode([&] { manager_.CompareRecordKeys(99, a.data(), 0, b.data()); }), 11497);
}

TEST_F(IndexManagerTest, UnsupportedOperationsSaySo) {
  EXPECT_EQ(RaisedCode([&] { manager_.CreateIndexForFields({"A"}); }), 11389);
  EXPECT_EQ(RaisedCode([&] { manager_.EnsureIndexForFields({"A"}); }), 11390);
  const std::vector<std::string> names = {"B"};
  const std::vector<std::string> empty_orders = {""}, empty_cases = {""};
  EXPECT_EQ(manager_.FindIndexByFields(&names, &empty_orders, &empty_cases), 2);
}

TEST_F(IndexManagerTest, ARecordThatVanishedLeavesTheRequestUnanswered) {
  TQBXGetRecordRequest request;
  request.IndexID = 1;
  request.SetPosition(Id(42));
  request.Direction = kGetNext;
  request.Result = 7;
  request.RecordBuffer = cursor_.RecordBuffer;
  manager_.GetRecordByIndex(kSession, request);
  EXPECT_EQ(request.Result, 7);
  request.AtBOF = 1;  // from BOF the index answers
  manager_.GetRecordByIndex(kSession, request);
  EXPECT_EQ(request.Result, kGetRecordEOF);
}

// A walk along index 1 (on A) whose steps start from the record the last
// step stopped on, held in the step's buffer.
class IndexStepStartTest : public IndexManagerTest {
 protected:
  IndexStepStartTest() {
    for (std::int32_t a : {5, 1, 4, 1, 3}) ids_.push_back(Insert({a, 0, 0, 0, 0, 0}));
    buffer_.resize(static_cast<std::size_t>(cursor_.RecordBufferSize));
    request_.IndexID = 1;
    request_.Direction = kGetNext;
    request_.RecordBuffer = buffer_.data();
    request_.AtBOF = 1;
  }

  // One step from where the request stands; the A of the record reached,
  // -1 at the end.
  std::int32_t Step(std::int32_t session = kSession) {
    manager_.GetRecordByIndex(session, request_);
    if (request_.Result != kGetRecordOk) return -1;
    return table_.Value(buffer_.data(), 0);
  }

  std::vector<TQBXRecordID> ids_;  // the records of A = 5, 1, 4, 1, 3
  std::vector<std::uint8_t> buffer_;
  TQBXGetRecordRequest request_;
};

TEST_F(IndexStepStartTest, AHeldStartIsNotReadAgain) {
  manager_.SetStepStartHeldIn(buffer_.data());
  std::vector<std::int32_t> walked;
  const std::int64_t reads = table_.records->reads;
  for (std::int32_t a = Step(); a != -1; a = Step()) walked.push_back(a);
  EXPECT_EQ(walked, (std::vector<std::int32_t>{1, 1, 3, 4, 5}));
  EXPECT_EQ(table_.records->reads - reads, 5) << "only the records stepped onto are read";
  // Without the setting every step reads its start too.
  manager_.SetStepStartHeldIn(nullptr);
  request_.AtBOF = 1;
  request_.AtEOF = 0;
  EXPECT_EQ(Step(), 1);
  const std::int64_t before = table_.records->reads;
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(table_.records->reads - before, 2);
}

// The buffer is taken as the start only for the record the manager's last
// step stopped on, unchanged since: else the start is read, and a buffer
// that no longer holds it cannot lead the step astray.
TEST_F(IndexStepStartTest, AStartNoLongerHeldIsReadAgain) {
  struct Case {
    const char* what;
    std::function<void()> between;  // after the first step
    std::int32_t session;
    std::int32_t next_a;  // the A the second step reaches
  };
  const std::vector<Case> cases = {
      {"a record updated", [this] { Update(ids_[4], 1, 9); }, kSession, 1},
      {"a record inserted", [this] { Insert({9, 0, 0, 0, 0, 0}); }, kSession, 1},
      {"another session steps", [] {}, kSession + 1, 1},
      {"another buffer held", [this] { manager_.SetStepStartHeldIn(cursor_.RecordBuffer); }, kSession, 1},
      {"the request moved", [this] { request_.SetPosition(ids_[3]); }, kSession, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    request_.AtBOF = 1;
    request_.AtEOF = 0;
    manager_.SetStepStartHeldIn(buffer_.data());
    ASSERT_EQ(Step(), 1);  // the first of the two records of A = 1
    const TQBXRecordID first = request_.Position();
    c.between();
    // A buffer that says nothing true of the start: a start taken from it
    // would not be found in the index.
    std::memset(buffer_.data() + table_.fields.GetFieldDef(0).DataOffset, 0x7f, 4);
    const std::int64_t reads = table_.records->reads;
    EXPECT_EQ(Step(c.session), c.next_a);
    EXPECT_EQ(table_.records->reads - reads, 2);
    EXPECT_FALSE(request_.Position() == first);
  }
}

}  // namespace
}  // namespace qbx::index_testing
