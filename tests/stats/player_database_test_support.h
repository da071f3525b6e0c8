// A player database in a scratch folder, made through PlayerDatabase as the
// main window makes it, with helpers that add players and read or write
// their fields on the browser connection (QBXTable2), which the jobs under
// test never use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dataset/components/engine_startup.h"
#include "dataset_base/variant.h"
#include "stats/player_database.h"
#include "stats/player_fields.h"
#include "tests/engine/support/scratch_folder.h"

namespace stats::testing {

class PlayerDatabaseTest : public ::testing::Test {
 protected:
  PlayerDatabaseTest() {
    qbx::StartEngine();
    database_ = std::make_unique<PlayerDatabase>(folder_.path());
    // A lock that stays taken fails at once instead of after five seconds.
    for (qbx::TQBXDatabase* db :
         {&database_->QBXDatabase1, &database_->QBXDatabase2, &database_->QBXDatabase3}) {
      db->LockParams().SetRetryCount(1);
      db->LockParams().SetDelay(1);
    }
  }

  PlayerDatabase& Db() { return *database_; }
  std::string Path() const { return folder_.path() + "/Player.qbd"; }

  // Creates Player.qbd with the empty table, all three connections open.
  void CreateDatabase() {
    ASSERT_EQ(Db().CreatePlayerDatabase(kPlayerDatabaseStem), CreateOutcome::kCreated);
  }

  // Adds a new player, then writes the given fields into the record.
  void AddPlayer(const std::string& name, const std::map<std::string, host::Variant>& fields = {}) {
    Db().QBXTable1.SetFiltered(false);
    Db().InsertNewPlayer({name, "10.1.2.3", "acc", 1'700'000'000});
    if (!fields.empty()) SetFields(name, fields);
  }
  // Writes the fields of the named player's record; a null variant clears one.
  void SetFields(const std::string& name, const std::map<std::string, host::Variant>& fields) {
    qbx::TQBXTable& table = Browser(name);
    table.Edit();
    for (const auto& [field, value] : fields) table.FieldByName(field)->SetAsVariant(value);
    table.Post();
  }
  std::int32_t Integer(const std::string& name, const std::string& field) {
    return Browser(name).FieldByName(field)->AsInteger();
  }
  std::string Text(const std::string& name, const std::string& field) {
    return Browser(name).FieldByName(field)->AsString();
  }
  double Float(const std::string& name, const std::string& field) {
    return Browser(name).FieldByName(field)->AsFloat();
  }
  bool IsNull(const std::string& name, const std::string& field) {
    return Browser(name).FieldByName(field)->IsNull();
  }
  // The six weekly slots of a family, slot 1 first.
  std::vector<std::int32_t> Weeks(const std::string& name, WeeklyFamily family) {
    std::vector<std::int32_t> weeks;
    for (int slot = 1; slot <= kWeekSlotCount; ++slot) {
      weeks.push_back(Integer(name, WeekFieldName(slot, family)));
    }
    return weeks;
  }
  // Fills the six weekly slots of a family.
  void SetWeeks(const std::string& name, WeeklyFamily family, const std::vector<std::int32_t>& weeks) {
    std::map<std::string, host::Variant> fields;
    for (int slot = 1; slot <= kWeekSlotCount; ++slot) {
      fields[WeekFieldName(slot, family)] = host::Variant(weeks[slot - 1]);
    }
    SetFields(name, fields);
  }

 private:
  // QBXTable2 on the named player's record, read afresh.
  qbx::TQBXTable& Browser(const std::string& name) {
    qbx::TQBXTable& table = Db().QBXTable2;
    table.SetFiltered(false);
    table.Refresh();
    EXPECT_TRUE(table.Locate(player_fields::PlayerName, {host::Variant(name)}, 0)) << name;
    return table;
  }

  qbx::test::ScratchFolder folder_;
  std::unique_ptr<PlayerDatabase> database_;
};

}  // namespace stats::testing
