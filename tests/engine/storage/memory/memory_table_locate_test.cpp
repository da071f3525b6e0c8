// Locate by field values on a memory table: whatever path answers (the key
// built straight from the values, or the general search of the locate
// expression), the record found must be the one the general search finds:
// the same record, or none, for NULL values, case-insensitive and partial
// locates, values the field converts or cannot hold, non-unique and
// two-column keys, with the cursor on no index or on either kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/expressions/expression.h"
#include "engine/core/tables/search/locate_plan.h"
#include "engine/storage/memory/memory_database_data.h"
#include "tests/engine/support/engine_test_cursor.h"

namespace qbx {
namespace {

using engine_testing::AddField;
using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;

// A located value as the test writes it; variants themselves do not copy.
struct Value {
  // The kind tells which one of the members below counts; a default-made Value is NULL.
  enum Kind { kNull, kInteger, kText, kDouble } kind = kNull;
  std::int64_t integer = 0;
  std::string text;
  double real = 0;
};
Value Integer(std::int64_t v) { return {Value::kInteger, v, "", 0}; }
Value Text(const std::string& v) { return {Value::kText, 0, v, 0}; }
Value Double(double v) { return {Value::kDouble, 0, "", v}; }
Value Null() { return {}; }

// The variants of a value list and the pointers Locate takes.
class LocatedValues {
 public:
  // Each variant has its own heap allocation, so the pointers handed out stay valid while the
  // vectors grow. They live only as long as this object, which must therefore outlast the locate
  // that uses them. A NULL value is a variant that was never set.
  explicit LocatedValues(const std::vector<Value>& values) {
    for (const Value& value : values) {
      auto variant = std::make_unique<TQBXVariant>();
      switch (value.kind) {
        case Value::kNull: break;
        case Value::kInteger: variant->SetAsLargeInt(value.integer); break;
        case Value::kText: variant->SetAsString(value.text); break;
        case Value::kDouble: variant->SetAsDouble(value.real); break;
      }
      // The raw pointer has to be taken before the move, which leaves variant empty.
      pointers_.push_back(variant.get());
      variants_.push_back(std::move(variant));
    }
  }
  const std::vector<const TQBXVariant*>& Pointers() const { return pointers_; }

 private:
  std::vector<std::unique_ptr<TQBXVariant>> variants_;
  std::vector<const TQBXVariant*> pointers_;  // into variants_
};

// ID unique; B repeats and is NULL on every fifth row; S texts of up to 6
// characters under a case-sensitive index, T the same under a
// case-insensitive one; (A, B) a two-column key.
class MemoryTableLocateTest : public ::testing::Test {
 protected:
  MemoryTableLocateTest() : session_(MemoryDatabase()) {
    TQBXFieldDefs fields;
    AddField(fields, "ID", kAdvInteger);
    AddField(fields, "A", kAdvSmallInt);
    AddField(fields, "B", kAdvInteger);
    AddField(fields, "S", kAdvVarchar, 6);
    AddField(fields, "T", kAdvVarchar, 6);
    TQBXIndexDefs indexes;
    AddIndex(indexes, "IID", {{"ID", false, false}}, true);
    AddIndex(indexes, "IB", {{"B", true, false}}, false);
    AddIndex(indexes, "IS", {{"S", false, false}}, false);
    AddIndex(indexes, "IT", {{"T", false, true}}, false);
    AddIndex(indexes, "IAB", {{"A", false, false}, {"B", false, false}}, false);
    TQBXConstraintDefs constraints;
    cursor_ = std::make_unique<EngineTestCursor>(session_, "LOCATE_TEST");
    cursor_->InMemory = true;
    cursor_->CreateTable(fields, indexes, constraints);
    cursor_->Open();
    const char* texts[] = {"abc", "ABC", "abd", "b", "bcd", "ab"};
    // Inserted out of key order, so storage order and key orders differ.
    for (int i = 0; i < 60; ++i) {
      // As 37 and 60 have no common factor, the 60 rounds give each ID from 1 to 60 exactly once,
      // starting 1, 38, 15.
      const int id = (i * 37) % 60 + 1;
      cursor_->BeginInsert();
      cursor_->SetInt("ID", id);
      cursor_->SetInt("A", id % 4);
      // A runs from 0 to 3 and B from 0 to 6, with B NULL on IDs 5, 10, 15 and so on. B = 9
      // therefore matches nothing, and A = 2 with B = 3 matches ID 38 alone: ID 10 would fit as
      // well, but its B is NULL.
      if (id % 5 == 0) {
        cursor_->SetNull("B");
      } else {
        cursor_->SetInt("B", id % 7);
      }
      cursor_->SetText("S", texts[id % 6]);
      cursor_->SetText("T", texts[id % 6]);
      cursor_->PostRecord(false);
      EXPECT_EQ(cursor_->Status, kCursorStatusOk);
    }
  }
  ~MemoryTableLocateTest() override {
    // The table is removed with the fixture, since the next test creates one under the same name.
    cursor_->CloseTable();
    cursor_->DeleteTable(true);
  }

  static void AddIndex(TQBXIndexDefs& indexes, const char* name,
                       std::vector<TQBXIndexColumn> columns, bool unique) {
    TQBXIndexDef& index = indexes.AddIndexDef();
    index.Name = name;
    index.Unique = unique;
    index.Columns = std::move(columns);
  }

  // An empty name puts the cursor on no index, with -1 as the object ID. Any other name must be an
  // index of the table, because the result of FindIndexDef is dereferenced unchecked. Name and
  // object ID have to change together.
  void UseIndex(const std::string& name) {
    cursor_->IndexName = name;
    cursor_->IndexObjectID =
        name.empty() ? -1 : cursor_->Table()->IndexDefs().FindIndexDef(name)->ObjectID;
    cursor_->ClearRecordBitmap();
  }

  // The ID the cursor stands on after a locate, -1 when it found nothing
  // (the cursor then stays where it was, on the first record).
  using LocateCall = std::function<bool()>;
  // Going to the first record gives both kinds of search the same start, so their results can be
  // compared. The record is fetched before its ID is read, as the locate only has to place the
  // cursor. IDs begin at 1, so -1 cannot be mistaken for a record.
  std::int64_t IdAfter(const LocateCall& locate) {
    cursor_->First();
    if (!locate()) return -1;
    EXPECT_EQ(cursor_->GetRecord(kGetCurrent), kGetRecordOk);
    return cursor_->Int("ID");
  }
  // Goes through the cursor's own Locate, which also leaves the plan it worked out in LocatePlan;
  // the plan tests below read it from there.
  std::int64_t ThroughLocate(const std::string& fields, const std::vector<Value>& values,
                             bool case_insensitive, bool partial) {
    const LocatedValues located(values);
    return IdAfter([&] {
      return cursor_->Locate(fields, located.Pointers(), case_insensitive, partial);
    });
  }
  // Builds the locate expression itself and hands it directly to the table, without going through
  // the cursor's Locate. This supplies the expected result for the comparisons.
  std::int64_t ThroughGeneralSearch(const std::string& fields, const std::vector<Value>& values,
                                    bool case_insensitive, bool partial) {
    const LocatedValues located(values);
    return IdAfter([&] {
      TQBXExpression condition;
      condition.BuildLocateCondition(cursor_.get(), fields, located.Pointers(), case_insensitive,
                                     partial);
      return cursor_->Table()->LocateRecord(*cursor_, &condition);
    });
  }

  EngineTestSession session_;
  std::unique_ptr<EngineTestCursor> cursor_;
};

struct LocateCase {
  const char* what;
  std::string fields;
  std::vector<Value> values;
  bool case_insensitive = false;
  bool partial = false;
};

// No case states its result, since the general search provides it; flags left out are false.
// Several values cannot be held by their field as given: 17.5 in an integer, 70000 in a small
// integer that ends at 32767, and 8 characters in a text field of 6.
std::vector<LocateCase> Cases() {
  return {
      {"unique key", "ID", {Integer(17)}},
      {"unique key, absent", "ID", {Integer(999)}},
      {"unique key as text", "ID", {Text("17")}},
      {"unique key as a whole double", "ID", {Double(17.0)}},
      {"unique key as a fraction", "ID", {Double(17.5)}},
      {"unique key, NULL", "ID", {Null()}},
      {"non-unique key", "B", {Integer(3)}},
      {"non-unique key, NULL", "B", {Null()}},
      {"non-unique key, absent", "B", {Integer(9)}},
      {"text key", "S", {Text("abd")}},
      {"text key, other case", "S", {Text("ABD")}},
      {"text key, case-insensitive", "S", {Text("ABD")}, true},
      {"text key, partial", "S", {Text("bc")}, false, true},
      {"text longer than its field", "S", {Text("abcdefgh")}},
      {"case-insensitive index, exact value", "T", {Text("ABC")}},
      {"case-insensitive index, case-insensitive locate", "T", {Text("ABC")}, true},
      {"two-column key", "A;B", {Integer(2), Integer(3)}},
      {"two-column key, named backwards", "B;A", {Integer(3), Integer(2)}},
      {"two-column key, NULL second value", "A;B", {Integer(2), Null()}},
      {"key column out of range of a small integer", "A", {Integer(70000)}},
      {"leading column of a two-column key", "A", {Integer(1)}},
      {"field without index", "ID;S", {Integer(12), Text("abc")}},
  };
}

TEST_F(MemoryTableLocateTest, FindsWhatTheGeneralSearchFinds) {
  for (const std::string index : {"", "IID", "IB", "IS", "IAB"}) {
    UseIndex(index);
    for (const LocateCase& c : Cases()) {
      // The comparison is by record and not just by found or not found. B = 3, for instance, is
      // held by IDs 3, 17, 24, 31, 38, 52 and 59, and both searches must settle on the same one
      // under each index.
      const std::int64_t expected =
          ThroughGeneralSearch(c.fields, c.values, c.case_insensitive, c.partial);
      EXPECT_EQ(ThroughLocate(c.fields, c.values, c.case_insensitive, c.partial), expected)
          << c.what << " on index '" << index << "'";
    }
  }
}

TEST_F(MemoryTableLocateTest, FindsWhatTheGeneralSearchFindsUnderAFilter) {
  UseIndex("IB");
  // The filter shuts out IDs 17 and 12, which some cases ask for, while A = 2 with B = 3 still has
  // ID 38. A key lookup that ignored the filter would return records the general search does not.
  cursor_->SetFilter("ID > 30", false, false);
  for (const LocateCase& c : Cases()) {
    const std::int64_t expected =
        ThroughGeneralSearch(c.fields, c.values, c.case_insensitive, c.partial);
    EXPECT_EQ(ThroughLocate(c.fields, c.values, c.case_insensitive, c.partial), expected)
        << c.what;
  }
}

TEST_F(MemoryTableLocateTest, KeyPlanNamesTheIndexTheFieldsLead) {
  struct Expectation {
    std::string fields;
    std::vector<Value> values;
    const char* index;  // nullptr: no key plan
    bool unique;
  };
  // The order in which fields are named does not matter: B;A is served by IAB, whose columns are A
  // and B. ID;S gets no key plan, because no single index covers both fields, even though IID
  // alone would do for ID.
  const std::vector<Expectation> expectations = {
      {"ID", {Integer(5)}, "IID", true},
      {"B", {Integer(5)}, "IB", false},
      {"B;A", {Integer(3), Integer(2)}, "IAB", false},
      {"T", {Text("abc")}, nullptr, false},  // its index ignores case, Locate does not
      {"ID;S", {Integer(5), Text("abc")}, nullptr, false},
  };
  for (const Expectation& e : expectations) {
    // Run only for the plan it leaves behind; whether a record is found plays no part here.
    ThroughLocate(e.fields, e.values, false, false);
    // A plan is expected even where no index serves the fields. It then has an index_id of -1 and
    // is not unique.
    ASSERT_NE(cursor_->LocatePlan, nullptr) << e.fields;
    const TQBXLocatePlan& plan = *cursor_->LocatePlan;
    const std::int32_t index_id =
        e.index == nullptr ? -1 : cursor_->Table()->IndexDefs().FindIndexDef(e.index)->ObjectID;
    EXPECT_EQ(plan.index_id, index_id) << e.fields;
    EXPECT_EQ(plan.unique, e.unique) << e.fields;
  }
}

TEST_F(MemoryTableLocateTest, PlanFollowsTheIndexesOfTheTable) {
  EXPECT_EQ(ThroughLocate("B", {Integer(3)}, false, false),
            ThroughGeneralSearch("B", {Integer(3)}, false, false));
  // The locate before this used IB. A plan kept from it would now name an index that is gone, and
  // IAB cannot take over because it begins with A.
  cursor_->DeleteIndex("IB");
  EXPECT_EQ(ThroughLocate("B", {Integer(3)}, false, false),
            ThroughGeneralSearch("B", {Integer(3)}, false, false));
  TQBXIndexDef unique_b;
  unique_b.Name = "IBS";
  // B leads this index, so a locate on B alone can use it by its first column.
  unique_b.Columns = {{"B", false, false}, {"S", false, false}};
  cursor_->AddIndex(unique_b);
  EXPECT_EQ(ThroughLocate("B", {Integer(3)}, false, false),
            ThroughGeneralSearch("B", {Integer(3)}, false, false));
  ASSERT_NE(cursor_->LocatePlan, nullptr);
  // The ID is looked up in the table's definitions, as unique_b is only the description that was
  // passed in.
  EXPECT_EQ(cursor_->LocatePlan->index_id,
            cursor_->Table()->IndexDefs().FindIndexDef("IBS")->ObjectID);
}

// Checks that a located record is a full current record for Edit and DeleteRecord, and that the
// key lookup follows the change from 23 to 123. The new ID lies outside 1 to 60, so it cannot
// collide in the unique index.
TEST_F(MemoryTableLocateTest, LocatedRecordCanBeEditedAndLocatedAgain) {
  TQBXVariant id;
  id.SetAsLargeInt(23);
  ASSERT_TRUE(cursor_->Locate("ID", {&id}, false, false));
  cursor_->Edit();
  cursor_->SetInt("ID", 123);
  cursor_->PostRecord(false);
  ASSERT_EQ(cursor_->Status, kCursorStatusOk);
  // The old key must be gone from the index. If its entry had stayed, this locate would still lead
  // to the edited record.
  EXPECT_FALSE(cursor_->Locate("ID", {&id}, false, false));
  id.SetAsLargeInt(123);
  ASSERT_TRUE(cursor_->Locate("ID", {&id}, false, false));
  cursor_->DeleteRecord();
  EXPECT_FALSE(cursor_->Locate("ID", {&id}, false, false));
}

}  // namespace
}  // namespace qbx
