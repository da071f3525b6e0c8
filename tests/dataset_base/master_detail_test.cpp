/*
 * Links a detail dataset to a master through a data source and checks that the detail follows.
 * Moving the master gives the detail a new key, which narrows the visible rows and is copied into
 * new records; closing the master lifts the restriction.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dataset_base/data_source.h"
#include "tests/dataset_base/vector_dataset.h"

namespace host::testing {
namespace {

// Teams (ID) and players (ID, TEAM); the players follow the current team.
struct MasterDetail {
  MasterDetail() {
    teams.AddRow({1});
    teams.AddRow({2});
    teams.AddRow({3});
    // Team 1 gets players 10 and 11, team 2 gets player 12, and team 3 stays empty.
    for (std::int64_t id : {10, 11, 12}) players.AddRow({id, id == 12 ? 2 : 1});
    source.SetDataSet(&teams);
    players.DetailField = "TEAM";
    players.SetMasterSource(&source);
    players.SetMasterFields("ID");
  }
  // Walks the visible rows, so it leaves the players' cursor at the end.
  std::vector<std::int32_t> PlayerIds() {
    std::vector<std::int32_t> ids;
    for (players.First(); !players.Eof(); players.Next()) {
      ids.push_back(players.FieldByName("ID")->AsInteger());
    }
    return ids;
  }

  VectorDataSet teams{{{"ID", ftInteger}}};
  VectorDataSet players{{{"ID", ftInteger}, {"TEAM", ftInteger}}};
  // Declared last and therefore destroyed first, while the dataset it points to still exists.
  TDataSource source;
};

TEST(MasterDetail, DetailShowsTheRecordsOfTheCurrentMaster) {
  MasterDetail md;
  md.players.Open();
  md.teams.Open();
  EXPECT_EQ(md.PlayerIds(), (std::vector<std::int32_t>{10, 11}));
  md.teams.Next();
  EXPECT_EQ(md.PlayerIds(), (std::vector<std::int32_t>{12}));
  md.teams.Next();
  EXPECT_TRUE(md.players.IsEmpty());
  EXPECT_EQ(md.players.RecordCount(), 0);
}

TEST(MasterDetail, ClosingTheMasterReleasesTheDetail) {
  MasterDetail md;
  md.players.Open();
  md.teams.Open();
  md.teams.Next();
  md.teams.Close();
  EXPECT_EQ(md.PlayerIds(), (std::vector<std::int32_t>{10, 11, 12}));
}

TEST(MasterDetail, NewDetailRecordTakesTheMasterKey) {
  MasterDetail md;
  md.players.Open();
  md.teams.Open();
  md.teams.Last();
  md.players.Append();
  md.players.FieldByName("ID")->SetAsInteger(13);
  md.players.Post();
  EXPECT_EQ(md.PlayerIds(), (std::vector<std::int32_t>{13}));
  // IntColumn reads the stored rows regardless of the range. The 3 at the end was not set by the
  // test; it came from the current team.
  EXPECT_EQ(md.players.IntColumn(1), (std::vector<std::int32_t>{1, 1, 2, 3}));
}

TEST(MasterDetail, MovingTheMasterPostsThePendingDetailEdit) {
  MasterDetail md;
  md.players.Open();
  md.teams.Open();
  md.players.Edit();
  md.players.FieldByName("ID")->SetAsInteger(20);
  md.teams.Next();
  EXPECT_EQ(md.players.State(), dsBrowse);
  // The edit must be stored before the range moves to team 2, where player 20 is no longer
  // visible.
  EXPECT_EQ(md.players.IntColumn(0), (std::vector<std::int32_t>{20, 11, 12}));
}

TEST(MasterDetail, LinkChainIsSeenFromTheMaster) {
  MasterDetail md;
  EXPECT_TRUE(md.teams.IsLinkedTo(&md.players));
  EXPECT_FALSE(md.players.IsLinkedTo(&md.teams));
}

}  // namespace
}  // namespace host::testing
