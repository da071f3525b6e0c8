// Two TQBXTable components on one database file through two database
// components (two connections): each sees what the other posts, a record
// one of them edits is refused to the other with the engine's record-lock
// code, and a detail on one connection follows a master on the other.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "dataset_base/data_source.h"
#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

using ::testing::HasSubstr;

// What the engine answers when the record is locked by another session:
// to an edit, and to a delete.
constexpr const char* kRecordLockedCode = "Native error: 10583";
constexpr const char* kDeleteLockedCode = "Native error: 10562";

class TableTwoConnectionsTest : public TableTest {
 protected:
  void SetUp() override {
    ours_ = NewTable("Players");
    ours_->FieldDefs().Add("ID", host::ftInteger);
    ours_->FieldDefs().Add("Name", host::ftString, 10);
    ours_->FieldDefs().Add("Team", host::ftInteger);
    ours_->IndexDefs().Add("ByID", "ID", host::ixPrimary);
    ours_->IndexDefs().Add("ByTeam", "Team;Name", 0);
    ours_->CreateTable();
    ours_->Open();
    ours_->AppendRecord({host::Variant(1), host::Variant("ann"), host::Variant(1)});
    ours_->AppendRecord({host::Variant(2), host::Variant("bob"), host::Variant(1)});
    ours_->AppendRecord({host::Variant(3), host::Variant("cid"), host::Variant(2)});
    ours_->SetIndexName("ByID");
    SecondDatabase();
    theirs_ = NewTable("Players", "DB2");
    theirs_->SetIndexName("ByID");
    theirs_->Open();
  }

  // "id:name:team " for every record, from the first on.
  static std::string Rows(TQBXTable& table) {
    std::string rows;
    for (table.First(); !table.Eof(); table.Next()) {
      rows += table.FieldByName("ID")->AsString() + ":" + table.FieldByName("Name")->AsString() + ":" +
              table.FieldByName("Team")->AsString() + " ";
    }
    return rows;
  }
  static void GoTo(TQBXTable& table, int id) { ASSERT_TRUE(table.FindKey({host::Variant(id)})); }

  std::unique_ptr<TQBXTable> ours_;
  std::unique_ptr<TQBXTable> theirs_;
};

TEST_F(TableTwoConnectionsTest, EachSeesWhatTheOtherPostsAndNothingItCancels) {
  EXPECT_EQ(Rows(*theirs_), "1:ann:1 2:bob:1 3:cid:2 ");

  GoTo(*ours_, 2);
  ours_->Edit();
  ours_->FieldByName("Name")->SetAsString("bea");
  ours_->Post();
  theirs_->Refresh();
  EXPECT_EQ(Rows(*theirs_), "1:ann:1 2:bea:1 3:cid:2 ");

  theirs_->AppendRecord({host::Variant(4), host::Variant("dan"), host::Variant(3)});
  GoTo(*theirs_, 1);
  theirs_->Delete();
  ours_->Refresh();
  EXPECT_EQ(Rows(*ours_), "2:bea:1 3:cid:2 4:dan:3 ");
  EXPECT_EQ(ours_->RecordCount(), 3);

  GoTo(*theirs_, 3);
  theirs_->Edit();
  theirs_->FieldByName("Team")->SetAsInteger(9);
  theirs_->Cancel();
  ours_->Refresh();
  EXPECT_EQ(Rows(*ours_), "2:bea:1 3:cid:2 4:dan:3 ");
  EXPECT_EQ(Rows(*theirs_), "2:bea:1 3:cid:2 4:dan:3 ");
}

TEST_F(TableTwoConnectionsTest, ARecordEditedInOneIsRefusedToTheOtherUntilPostedOrCancelled) {
  GoTo(*ours_, 2);
  ours_->Edit();
  GoTo(*theirs_, 2);
  const std::string refused = RaisedDatabaseError([&] { theirs_->Edit(); });
  EXPECT_THAT(refused, HasSubstr(kRecordLockedCode));
  EXPECT_EQ(theirs_->State(), host::dsBrowse);
  EXPECT_THAT(RaisedDatabaseError([&] { theirs_->Delete(); }), HasSubstr(kDeleteLockedCode));
  EXPECT_EQ(theirs_->RecordCount(), 3) << "the locked record is still there";

  // Another record is free.
  GoTo(*theirs_, 3);
  theirs_->Edit();
  theirs_->Cancel();

  ours_->Cancel();
  GoTo(*theirs_, 2);
  theirs_->Edit();
  theirs_->FieldByName("Name")->SetAsString("bo");
  GoTo(*ours_, 2);
  EXPECT_THAT(RaisedDatabaseError([&] { ours_->Edit(); }), HasSubstr(kRecordLockedCode));
  theirs_->Post();
  ours_->Refresh();
  ours_->Edit();
  EXPECT_EQ(ours_->FieldByName("Name")->AsString(), "bo") << "editing starts from the posted record";
  ours_->Post();
}

// Steps forward may be served from records read ahead; what the other
// connection commits meanwhile still shows at the very next step.
TEST_F(TableTwoConnectionsTest, AWalkSeesWhatTheOtherCommitsAtItsNextStep) {
  for (int id = 10; id < 700; ++id) {
    ours_->AppendRecord({host::Variant(id), host::Variant("p" + std::to_string(id)), host::Variant(5)});
  }
  ours_->First();
  for (int step = 0; step < 300; ++step) ours_->Next();
  const int at = ours_->FieldByName("ID")->AsInteger();
  ASSERT_EQ(at, 307);

  GoTo(*theirs_, at + 1);
  theirs_->Edit();
  theirs_->FieldByName("Name")->SetAsString("changed");
  theirs_->Post();
  ours_->Next();
  EXPECT_EQ(ours_->FieldByName("ID")->AsInteger(), at + 1);
  EXPECT_EQ(ours_->FieldByName("Name")->AsString(), "changed");

  GoTo(*theirs_, at + 2);
  theirs_->Delete();
  ours_->Next();
  EXPECT_EQ(ours_->FieldByName("ID")->AsInteger(), at + 3) << "the deleted record is passed over";

  // A change through another component of our own connection shows as well.
  auto same_connection = NewTable("Players");
  same_connection->SetIndexName("ByID");
  same_connection->Open();
  GoTo(*same_connection, at + 4);
  same_connection->Edit();
  same_connection->FieldByName("Team")->SetAsInteger(42);
  same_connection->Post();
  ours_->Next();
  EXPECT_EQ(ours_->FieldByName("Team")->AsInteger(), 42);

  int rest = 0;
  for (ours_->Next(); !ours_->Eof(); ours_->Next()) ++rest;
  EXPECT_EQ(rest, 699 - (at + 4));
}

// The open reads the first record and those after it ahead; the reader's
// First after it must still show what the other connection committed in
// between, and one at the start of a walk too, whether the walk stands
// inside the records read ahead or past them.
TEST_F(TableTwoConnectionsTest, AFirstAfterTheOpenOrAWalkSeesWhatTheOtherCommittedMeanwhile) {
  for (int id = 10; id < 60; ++id) {
    ours_->AppendRecord({host::Variant(id), host::Variant("p" + std::to_string(id)), host::Variant(5)});
  }
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  int added = 0;
  const std::vector<Change> changes = {
      {"nothing", [] {}},
      {"the first record edited",
       [&] {
         theirs_->First();
         theirs_->Edit();
         theirs_->FieldByName("Name")->SetAsString("first" + std::to_string(++added));
         theirs_->Post();
       }},
      {"the first record deleted", [&] { theirs_->First(), theirs_->Delete(); }},
      {"a record put before the first",
       [&] { theirs_->AppendRecord({host::Variant(-(++added)), host::Variant("new"), host::Variant(0)}); }},
      {"a record put last",
       [&] { theirs_->AppendRecord({host::Variant(1000 + (++added)), host::Variant("end"), host::Variant(0)}); }},
  };
  // Where our table stands when the other connection changes the table.
  struct Start {
    const char* what;
    int steps;  // -1: opened afresh
  };
  for (const Start start : {Start{"opened", -1}, Start{"a few steps in", 3}, Start{"past the records read ahead", 40}}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(start.what) + ", then " + change.what);
      if (start.steps < 0) {
        ours_->Close();
        ours_->Open();
      } else {
        ours_->First();
        for (int step = 0; step < start.steps; ++step) ours_->Next();
      }
      change.make();
      auto fresh = NewTable("Players", "DB2");
      fresh->SetIndexName("ByID");
      fresh->Open();
      EXPECT_EQ(Rows(*ours_), Rows(*fresh));
    }
  }
}

// A filter led by a comparison of an integer field, read in storage order
// (no index serves it), counts the rows the other connection's commits
// leave it: rows that enter it, leave it and are deleted between one count
// and the next.
TEST_F(TableTwoConnectionsTest, AFilterCountsWhatTheOtherCommittedBeforeIt) {
  auto scores = NewTable("Scores");
  scores->FieldDefs().Add("ID", host::ftInteger);
  scores->FieldDefs().Add("Name", host::ftString, 10);
  scores->FieldDefs().Add("Score", host::ftInteger);
  scores->CreateTable();
  scores->Open();
  std::map<int, std::pair<std::string, int>> model;
  for (int id = 0; id < 700; ++id) {
    const std::string name = "p" + std::to_string(id % 50);
    scores->AppendRecord({host::Variant(id), host::Variant(name), host::Variant(id % 9)});
    model[id] = {name, id % 9};
  }
  auto theirs = NewTable("Scores", "DB2");
  theirs->Open();
  const auto counted = [&] {
    scores->SetFilterText("Score > 4 AND Name <> 'p20'");
    scores->SetFiltered(true);
    int rows = 0;
    for (scores->First(); !scores->Eof(); scores->Next()) ++rows;
    scores->SetFiltered(false);
    return rows;
  };
  const auto expected = [&] {
    return static_cast<int>(std::count_if(model.begin(), model.end(), [](const auto& row) {
      return row.second.second > 4 && row.second.first != "p20";
    }));
  };
  ASSERT_EQ(counted(), expected());
  for (int round = 0; round < 3; ++round) {
    for (theirs->First(); !theirs->Eof();) {
      const int id = theirs->FieldByName("ID")->AsInteger();
      if (id % 37 != round) {
        theirs->Next();
      } else if (id % 3 == 0) {
        theirs->Delete();  // on to the next record
        model.erase(id);
      } else {
        const int score = model[id].second > 4 ? 0 : 8;  // leaves or enters the filter
        theirs->Edit();
        theirs->FieldByName("Score")->SetAsInteger(score);
        theirs->Post();
        model[id].second = score;
        theirs->Next();
      }
    }
    EXPECT_EQ(counted(), expected()) << "round " << round;
  }
}

// A walk along an index whose keys repeat: the steps read ahead start from
// the record read before them, and none may be skipped, repeated or given
// in part.
TEST_F(TableTwoConnectionsTest, AWalkAlongRepeatedKeysGivesEveryRecordWholeInKeyOrder) {
  std::vector<std::string> expected = {"1:ann:1", "1:bob:2", "2:cid:3"};
  for (int id = 10; id < 410; ++id) {
    const std::string name = "p" + std::to_string(id % 7);
    ours_->AppendRecord({host::Variant(id), host::Variant(name), host::Variant(id % 5)});
    expected.push_back(std::to_string(id % 5) + ":" + name + ":" + std::to_string(id));
  }
  ours_->SetIndexName("ByTeam");
  std::vector<std::string> walked;
  std::pair<int, std::string> last_key{-1, ""};
  for (ours_->First(); !ours_->Eof(); ours_->Next()) {
    const std::pair<int, std::string> key{ours_->FieldByName("Team")->AsInteger(),
                                          ours_->FieldByName("Name")->AsString()};
    EXPECT_LE(last_key, key) << "after " << walked.size() << " records";
    last_key = key;
    walked.push_back(ours_->FieldByName("Team")->AsString() + ":" + key.second + ":" +
                     ours_->FieldByName("ID")->AsString());
  }
  std::sort(walked.begin(), walked.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(walked, expected);
}

// A walk along an index, read ahead a run at a time, while the other
// connection commits keys just before the walk's place between its steps:
// the leaf the walk stands on splits under it, and every step must still
// give the record after the one before, none skipped or repeated.
TEST_F(TableTwoConnectionsTest, AWalkAlongAnIndexKeepsItsOrderWhileTheOtherSplitsItsLeaf) {
  char name[16];
  std::vector<std::string> expected = {"1:ann", "1:bob", "2:cid"};
  for (int id = 10; id < 410; ++id) {
    std::snprintf(name, sizeof name, "p%04d", id);
    ours_->AppendRecord({host::Variant(id), host::Variant(name), host::Variant(id % 3)});
    expected.push_back(std::to_string(id % 3) + ":" + name);
  }
  std::sort(expected.begin(), expected.end());
  ours_->SetIndexName("ByTeam");
  int added = 1000;
  std::vector<std::string> walked;
  for (ours_->First(); !ours_->Eof(); ours_->Next()) {
    const std::string team = ours_->FieldByName("Team")->AsString();
    const std::string at = ours_->FieldByName("Name")->AsString();
    walked.push_back(team + ":" + at);
    if (walked.size() % 37 != 0 || at.size() < 2) continue;
    // Names between the one before this and this one, on this one's team.
    const std::string before = at.substr(0, at.size() - 1) + static_cast<char>(at.back() - 1);
    for (int k = 0; k < 30; ++k) {
      theirs_->AppendRecord({host::Variant(added++),
                             host::Variant(before + static_cast<char>('a' + k / 26) +
                                           static_cast<char>('a' + k % 26)),
                             host::Variant(std::stoi(team))});
    }
  }
  EXPECT_EQ(walked, expected);
}

// A walk along an index read ahead a run at a time gives what a walk of
// single steps gives (inside a transaction no step is read ahead): names
// NULL, empty, full-size and multi-byte, keys repeated, rows deleted.
TEST_F(TableTwoConnectionsTest, AWalkReadAheadGivesWhatSingleStepsGive) {
  const std::vector<host::Variant> names = {host::Variant::Null(), host::Variant(""),
                                            host::Variant("abcdefghij"), host::Variant("\xc3\xa9t\xc3\xa9"),
                                            host::Variant("z"), host::Variant("m\xe2\x82\xacm")};
  for (int id = 10; id < 610; ++id) {
    ours_->AppendRecord({host::Variant(id), names[static_cast<std::size_t>(id * 7 % 6)],
                         host::Variant(id % 4)});
  }
  for (int id = 10; id < 610; id += 9) {
    GoTo(*theirs_, id);
    theirs_->Delete();
  }
  for (const char* index : {"ByTeam", "ByID"}) {
    SCOPED_TRACE(index);
    ours_->SetIndexName(index);
    const std::string read_ahead = Rows(*ours_);
    Database().StartTransaction();
    const std::string single_steps = Rows(*ours_);
    Database().Rollback();
    EXPECT_EQ(read_ahead, single_steps);
    EXPECT_EQ(std::count(read_ahead.begin(), read_ahead.end(), ' '), 3 + 600 - 67);
  }
}

TEST_F(TableTwoConnectionsTest, ADetailFollowsAMasterOnTheOtherConnection) {
  auto teams = NewTable("Teams");
  teams->FieldDefs().Add("ID", host::ftInteger);
  teams->IndexDefs().Add("ByID", "ID", host::ixPrimary);
  teams->CreateTable();
  teams->Open();
  for (int team : {1, 2, 3}) teams->AppendRecord({host::Variant(team)});

  host::TDataSource source;
  source.SetDataSet(teams.get());
  theirs_->Close();
  theirs_->SetIndexName("ByTeam");
  theirs_->SetMasterFields("ID");
  theirs_->SetMasterSource(&source);
  theirs_->Open();

  teams->First();
  EXPECT_EQ(Rows(*theirs_), "1:ann:1 2:bob:1 ");
  teams->Next();
  EXPECT_EQ(Rows(*theirs_), "3:cid:2 ");
  // A record posted on the master's connection shows when the master moves to its key.
  ours_->AppendRecord({host::Variant(5), host::Variant("eve"), host::Variant(3)});
  teams->Next();
  EXPECT_EQ(Rows(*theirs_), "5:eve:3 ");
  teams->First();
  EXPECT_EQ(Rows(*theirs_), "1:ann:1 2:bob:1 ");
  theirs_->SetMasterSource(nullptr);
}

}  // namespace
}  // namespace qbx::table_testing
