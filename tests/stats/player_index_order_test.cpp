// Every index of the player table, walked in its order after players were
// added, changed and a duplicate refused, agrees with a scan of the table.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/stats/player_table_test_support.h"

namespace stats::testing {
namespace {

// Names that collide when case is ignored, accents included.
const std::vector<NewPlayerInputs> kPlayers = {
    {"bob", "10.0.0.1", "acc-1", 1'700'000'000}, {"Bob", "10.0.0.2", "acc-2", 1'700'000'050},
    {"ALICE", "10.0.0.3", "acc-3", 1'700'000'010}, {"\xC3\x89mile", "10.0.0.4", "acc-4", 1'700'000'070},
    {"\xC3\xA9mile", "10.0.0.5", "acc-5", 1'700'000'030}, {"Zed", "10.0.0.6", "acc-6", 1'699'999'990},
    {"alice_b", "10.0.0.7", "acc-7", 1'700'000'020},
};
const std::vector<std::string> kTexts = {"apr", "APR", "UFLL", "ufll", "\xC3\xA9t\xC3\xA9", "Zulu",
                                         "", "m"};

// A value for every field but ID and PlayerName that differs from field to
// field and from player to player, with ties, NULLs, negatives and texts that
// differ only in case, so that each index has an order of its own.
std::vector<PlayerFieldValue> PlayedValues(int player) {
  std::vector<PlayerFieldValue> values;
  const std::vector<PlayerFieldRow>& rows = PlayerFieldRows();
  for (int k = 2; k < static_cast<int>(rows.size()); ++k) {
    const PlayerFieldRow& row = rows[k];
    const int mix = player * 7 + k * 5;
    host::Variant value = host::Variant::Null();
    if (mix % 9 != 4) {
      switch (row.Type) {
        case host::ftString: value = kTexts[static_cast<std::size_t>(mix) % kTexts.size()]; break;
        case host::ftInteger: value = std::int64_t{mix % 11 - 5}; break;
        case host::ftLargeint: value = std::int64_t{(mix % 13 - 6)} * 10'000'000'000; break;
        case host::ftBoolean: value = (mix % 3) == 0; break;
        case host::ftFloat: value = (mix % 7) * 0.75 - 2.0; break;
        default: break;
      }
    }
    values.push_back({row.Name, value});
  }
  return values;
}

class PlayerIndexOrderTest : public PlayerTableTest {
 protected:
  // The players inserted as new, then each changed to its played values,
  // then one name inserted again (refused).
  void FillTable() {
    CreateFileAndTable();
    auto session = Connect(PlayerConnection::kEvents);
    auto cursor = OpenTable(*session);
    for (const NewPlayerInputs& player : kPlayers) {
      InsertRecord(*cursor, NewPlayerValues(player));
      ASSERT_EQ(cursor->Status, qbx::kCursorStatusOk) << player.PlayerName << ": " << cursor->ErrorText;
    }
    const std::vector<std::int64_t> ids = cursor->IDs();
    ASSERT_EQ(ids.size(), kPlayers.size());
    for (std::size_t p = 0; p < ids.size(); ++p) {
      ASSERT_TRUE(cursor->Find(ids[p]));
      cursor->Edit();
      SetValues(*cursor, PlayedValues(static_cast<int>(p)));
      cursor->PostRecord(false);
      ASSERT_EQ(cursor->Status, qbx::kCursorStatusOk) << "player " << p << ": " << cursor->ErrorText;
    }
    InsertRecord(*cursor, NewPlayerValues(kPlayers[3]));
    ASSERT_EQ(cursor->Status, qbx::kCursorStatusConstraintFailed);
  }
};

struct KeyedRow {
  std::int64_t id;
  std::unique_ptr<qbx::TQBXVariant> key;
};

// The rows in the cursor's current order with the value of the field.
std::vector<KeyedRow> Walk(PlayerCursor& cursor, const std::string& field) {
  std::vector<KeyedRow> rows;
  cursor.SetBOF();
  while (cursor.GetRecord(qbx::kGetNext) == qbx::kGetRecordOk) {
    KeyedRow row{cursor.Int(player_fields::ID), std::make_unique<qbx::TQBXVariant>()};
    cursor.GetFieldValue(*row.key, cursor.FieldNo(field), true, false);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string Shown(const qbx::TQBXVariant& value) {
  return value.IsNull() ? std::string("NULL") : value.GetAsString();
}

std::vector<std::int64_t> SortedIds(const std::vector<KeyedRow>& rows) {
  std::vector<std::int64_t> ids;
  for (const KeyedRow& row : rows) ids.push_back(row.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST_F(PlayerIndexOrderTest, EveryIndexWalksTheScannedRowsInItsOrder) {
  FillTable();
  if (HasFatalFailure()) return;

  auto session = Connect(PlayerConnection::kWalks);
  auto cursor = OpenTable(*session);
  cursor->SetIndexName("");
  const std::vector<std::int64_t> scanned = SortedIds(Walk(*cursor, player_fields::ID));
  ASSERT_EQ(scanned.size(), kPlayers.size());

  ASSERT_EQ(cursor->CursorIndexDefs->GetCount(), kPlayerIndexCount);
  for (int i = 0; i < kPlayerIndexCount; ++i) {
    const qbx::TQBXIndexDef& def = cursor->CursorIndexDefs->GetIndexDef(i);
    const qbx::TQBXIndexColumn& column = def.Columns.at(0);
    cursor->SetIndexName(def.Name);
    ASSERT_EQ(cursor->IndexName, def.Name);
    const std::vector<KeyedRow> walked = Walk(*cursor, column.FieldName);
    EXPECT_EQ(SortedIds(walked), scanned) << def.Name;
    // Ties may come in any order; a step against the index's direction may not.
    const std::uint8_t backwards = column.Descending ? qbx::kCompareLess : qbx::kCompareGreater;
    for (std::size_t r = 1; r < walked.size(); ++r) {
      EXPECT_NE(
          walked[r - 1].key->Compare(*walked[r].key, {.case_insensitive = column.CaseInsensitive}),
          backwards)
          << def.Name << " at row " << r << ": " << Shown(*walked[r - 1].key) << " then "
          << Shown(*walked[r].key);
    }
  }
}

}  // namespace
}  // namespace stats::testing
