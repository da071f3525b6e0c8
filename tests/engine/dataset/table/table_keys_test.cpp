// Keys and ranges of TQBXTable against a brute-force model: GotoKey,
// FindKey and FindNearest land where a sorted copy of the rows says, and a
// range shows exactly the model's rows between its bounds, in index order.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

using Key = std::tuple<std::int32_t, std::string>;  // (A, B), the order of index ByAB

class TableKeysTest : public TableTest {
 protected:
  void SetUp() override {
    table_ = NewTable("K");
    table_->FieldDefs().Add("ID", host::ftInteger);
    table_->FieldDefs().Add("A", host::ftInteger);
    table_->FieldDefs().Add("B", host::ftString, 8);
    table_->IndexDefs().Add("ByID", "ID", host::ixPrimary);
    table_->IndexDefs().Add("ByA", "A", 0);
    table_->IndexDefs().Add("ByAB", "A;B", 0);
    table_->CreateTable();
    table_->Open();
    std::mt19937 random(20261214);
    for (std::int32_t id = 1; id <= 120; ++id) {
      const Key key{static_cast<std::int32_t>(random() % 8),
                    std::string(1, static_cast<char>('a' + random() % 5))};
      table_->AppendRecord({host::Variant(id), host::Variant(std::get<0>(key)),
                            host::Variant(std::get<1>(key))});
      model_.push_back(key);
    }
    std::sort(model_.begin(), model_.end());
  }

  Key Current() const {
    return {table_->FieldByName("A")->AsInteger(), table_->FieldByName("B")->AsString()};
  }
  // Enters key as the lookup key.
  void EnterLookupKey(const Key& key) {
    table_->SetKey();
    table_->FieldByName("A")->SetAsInteger(std::get<0>(key));
    table_->FieldByName("B")->SetAsString(std::get<1>(key));
    table_->Post();
  }
  // The keys the table shows from the first record on.
  std::vector<Key> Walk() {
    std::vector<Key> keys;
    for (table_->First(); !table_->Eof(); table_->Next()) keys.push_back(Current());
    return keys;
  }

  std::unique_ptr<TQBXTable> table_;
  std::vector<Key> model_;  // sorted: the order of ByAB
};

TEST_F(TableKeysTest, AnIndexNameTakenFromTheTablesOwnDefinitionsSwitchesToIt) {
  // The switch rebuilds IndexDefs, so the name passed must outlive it.
  table_->IndexDefs().Update();
  for (int i = 0; i < table_->IndexDefs().Count(); ++i) {
    if (table_->IndexDefs()[i].Name != "ByA") continue;
    table_->SetIndexName(table_->IndexDefs()[i].Name);
    break;
  }
  EXPECT_EQ(table_->IndexName(), "ByA");
}

TEST_F(TableKeysTest, GotoKeyFindsExactlyTheKeysTheModelHolds) {
  table_->SetIndexName("ByAB");
  for (std::int32_t a = -1; a <= 8; ++a) {
    for (const std::string b : {"", "a", "c", "e", "f"}) {
      SCOPED_TRACE(testing::Message() << a << " " << b);
      const Key key{a, b};
      table_->SetKey();
      table_->FieldByName("A")->SetAsInteger(a);
      table_->FieldByName("B")->SetAsString(b);
      const bool expected = std::binary_search(model_.begin(), model_.end(), key);
      ASSERT_EQ(table_->GotoKey(), expected);
      if (!expected) continue;
      EXPECT_EQ(Current(), key);
      // The first record of the key: the one before has a smaller key.
      table_->Prior();
      if (!table_->Bof()) { EXPECT_LT(Current(), key); }
    }
  }
}

TEST_F(TableKeysTest, FindNearestLandsOnTheFirstKeyAtOrAfterTheOneAsked) {
  table_->SetIndexName("ByAB");
  for (std::int32_t a = -1; a <= 8; ++a) {
    for (const std::string b : {"", "b", "d", "z"}) {
      SCOPED_TRACE(testing::Message() << a << " " << b);
      table_->FindNearest({host::Variant(a), host::Variant(b)});
      const auto at = std::lower_bound(model_.begin(), model_.end(), Key{a, b});
      // Past the last key the table stands on its last record.
      EXPECT_EQ(Current(), at != model_.end() ? *at : model_.back());
    }
  }
}

TEST_F(TableKeysTest, AKeyEnteredInItsFirstColumnOnlyIsSearchedOnEveryColumn) {
  const std::int32_t a = std::get<0>(model_.front());
  table_->SetIndexName("ByAB");
  // B is left NULL, and no record has a NULL B.
  EXPECT_FALSE(table_->FindKey({host::Variant(a)}));
  table_->SetIndexName("ByA");
  EXPECT_TRUE(table_->FindKey({host::Variant(a)}));
  EXPECT_EQ(table_->FieldByName("A")->AsInteger(), a);
}

TEST_F(TableKeysTest, ARangeShowsExactlyTheModelsRowsBetweenItsBounds) {
  std::mt19937 random(7);
  for (int round = 0; round < 25; ++round) {
    const std::int32_t low = static_cast<std::int32_t>(random() % 10) - 1;
    const std::int32_t high = low + static_cast<std::int32_t>(random() % 4);
    const std::string low_b(1, static_cast<char>('a' + random() % 5));
    const std::string high_b(1, static_cast<char>('a' + random() % 5));
    SCOPED_TRACE(testing::Message() << low << low_b << " .. " << high << high_b);

    // One column: every row whose A lies between the bounds.
    table_->SetIndexName("ByA");
    table_->SetRange({host::Variant(low)}, {host::Variant(high)});
    std::vector<std::int32_t> expected_a;
    for (const Key& key : model_) {
      if (std::get<0>(key) >= low && std::get<0>(key) <= high) expected_a.push_back(std::get<0>(key));
    }
    std::vector<std::int32_t> shown_a;
    for (const Key& key : Walk()) shown_a.push_back(std::get<0>(key));
    EXPECT_EQ(shown_a, expected_a);
    EXPECT_EQ(table_->RecordCount(), static_cast<int>(expected_a.size()));

    // Two columns: the keys between the two pairs, in key order.
    table_->SetIndexName("ByAB");
    table_->SetRange({host::Variant(low), host::Variant(low_b)},
                     {host::Variant(high), host::Variant(high_b)});
    std::vector<Key> expected;
    std::copy_if(model_.begin(), model_.end(), std::back_inserter(expected), [&](const Key& key) {
      return key >= Key{low, low_b} && key <= Key{high, high_b};
    });
    EXPECT_EQ(Walk(), expected);
  }
  table_->CancelRange();
  EXPECT_EQ(Walk(), model_);
}

TEST_F(TableKeysTest, ARangeEndNeverEnteredIsOpen) {
  table_->SetIndexName("ByA");
  table_->SetRangeStart();
  table_->FieldByName("A")->SetAsInteger(5);
  table_->ApplyRange();
  std::vector<Key> expected;
  std::copy_if(model_.begin(), model_.end(), std::back_inserter(expected),
               [](const Key& key) { return std::get<0>(key) >= 5; });
  std::vector<std::int32_t> shown;
  for (const Key& key : Walk()) shown.push_back(std::get<0>(key));
  std::vector<std::int32_t> wanted;
  for (const Key& key : expected) wanted.push_back(std::get<0>(key));
  EXPECT_EQ(shown, wanted);
}

TEST_F(TableKeysTest, ApplyingTheSameRangeAgainKeepsThePosition) {
  table_->SetIndexName("ByA");
  table_->SetRange({host::Variant(2)}, {host::Variant(5)});
  table_->Next();
  table_->Next();
  const int at = table_->RecNo();
  table_->ApplyRange();
  EXPECT_EQ(table_->RecNo(), at);
}

TEST_F(TableKeysTest, ChangingTheIndexDropsTheRange) {
  table_->SetIndexName("ByA");
  table_->SetRange({host::Variant(3)}, {host::Variant(3)});
  ASSERT_LT(table_->RecordCount(), static_cast<int>(model_.size()));
  table_->SetIndexName("ByAB");
  EXPECT_EQ(Walk(), model_);
}

TEST_F(TableKeysTest, AReopenedTableKeepsNoKeyOrRangeEnteredBefore) {
  table_->SetIndexName("ByAB");
  const Key first = model_.front();
  EnterLookupKey(first);
  ASSERT_TRUE(table_->GotoKey());
  table_->SetRange({host::Variant(3), host::Variant("a")}, {host::Variant(4), host::Variant("z")});
  ASSERT_LT(table_->RecordCount(), static_cast<int>(model_.size()));

  table_->Close();
  table_->Open();
  table_->SetIndexName("ByAB");
  EXPECT_EQ(Walk(), model_);
  // Keys taken up again without entering anything hold no value: no row
  // has a NULL key, and a range of two open ends shows every row.
  table_->EditKey();
  table_->Post();
  table_->Last();
  EXPECT_FALSE(table_->GotoKey());
  table_->EditRangeStart();
  table_->EditRangeEnd();
  table_->ApplyRange();
  EXPECT_EQ(Walk(), model_);
}

TEST_F(TableKeysTest, CancellingKeyEntryKeepsTheKeyThatWasThere) {
  table_->SetIndexName("ByAB");
  const Key first = model_.front();
  EnterLookupKey(first);
  // Entry that is cancelled leaves the lookup key as it was posted.
  table_->EditKey();
  table_->FieldByName("A")->SetAsInteger(99);
  table_->Cancel();
  EXPECT_EQ(table_->State(), host::dsBrowse);
  table_->Last();
  ASSERT_TRUE(table_->GotoKey());
  EXPECT_EQ(Current(), first);
}

TEST_F(TableKeysTest, AFieldOutsideTheIndexCannotTakeAKey) {
  table_->SetIndexName("ByA");
  table_->SetKey();
  testing_support::ExpectRaises(20019, [&] { table_->FieldByName("B")->SetAsString("x"); });
  table_->Cancel();
  EXPECT_THROW(table_->GetIndexField(1), host::DatabaseError);
  EXPECT_EQ(table_->GetIndexField(0), table_->FieldByName("A"));
}

}  // namespace
}  // namespace qbx::table_testing
