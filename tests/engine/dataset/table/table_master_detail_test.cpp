// A detail TQBXTable follows its master: it shows the records of the
// master's current key, new records take that key, and closing the master
// releases the detail.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataset_base/data_source.h"
#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

// Builds a three-team master and a four-player detail joined through source_, then moves, closes
// or relinks the master and checks what the detail shows. SetUp fills both tables before linking
// them, so the detail's rows go in with explicit Team values. From then on the tests position
// master_ and read the detail back through Names().
class TableMasterDetailTest : public TableTest {
 protected:
  void SetUp() override {
    master_ = NewTable("Teams");
    master_->FieldDefs().Add("ID", host::ftLargeint);
    master_->IndexDefs().Add("ByID", "ID", host::ixPrimary);
    master_->CreateTable();
    master_->Open();
    for (std::int64_t team : {1, 2, 3}) master_->AppendRecord({host::Variant(team)});

    detail_ = NewTable("Players");
    detail_->FieldDefs().Add("Name", host::ftString, 10);
    detail_->FieldDefs().Add("Team", host::ftInteger);
    detail_->IndexDefs().Add("ByTeam", "Team;Name", 0);
    detail_->CreateTable();
    detail_->Open();
    // Appended out of name and team order, so an expected list such as ann, bob for team 1 can
    // only match if the walk follows ByTeam.
    detail_->AppendRecord({host::Variant("ann"), host::Variant(1)});
    detail_->AppendRecord({host::Variant("cid"), host::Variant(2)});
    detail_->AppendRecord({host::Variant("bob"), host::Variant(1)});
    detail_->AppendRecord({host::Variant("dan"), host::Variant(3)});
    detail_->Close();

    source_.SetDataSet(master_.get());
    detail_->SetIndexName("ByTeam");
    // The master's ID pairs with Team, the leading field of ByTeam, despite the different name and
    // integer width (ftLargeint against ftInteger).
    detail_->SetMasterFields("ID");
    detail_->SetMasterSource(&source_);
    detail_->Open();
  }
  // Members are destroyed in reverse order, source_ before detail_, so the link is cut while both
  // still exist.
  void TearDown() override { detail_->SetMasterSource(nullptr); }

  // Moves the detail's cursor and leaves it at Eof; the master stays where it is.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (detail_->First(); !detail_->Eof(); detail_->Next()) {
      names.push_back(detail_->FieldByName("Name")->AsString());
    }
    return names;
  }

  std::unique_ptr<TQBXTable> master_;
  std::unique_ptr<TQBXTable> detail_;
  host::TDataSource source_;
};

TEST_F(TableMasterDetailTest, TheDetailShowsTheRecordsOfTheMastersCurrentKey) {
  master_->First();
  EXPECT_EQ(Names(), (std::vector<std::string>{"ann", "bob"}));
  master_->Next();
  EXPECT_EQ(Names(), (std::vector<std::string>{"cid"}));
  master_->Last();
  EXPECT_EQ(Names(), (std::vector<std::string>{"dan"}));
  // The count covers the current key alone: 1 for team 3, not the table's 4.
  EXPECT_EQ(detail_->RecordCount(), 1);
}

TEST_F(TableMasterDetailTest, ANewDetailRecordTakesTheMastersKey) {
  master_->First();
  master_->Next();
  detail_->Append();
  // Team is already 2, the second master row's ID, before the test assigns any field.
  EXPECT_EQ(detail_->FieldByName("Team")->AsInteger(), 2);
  detail_->FieldByName("Name")->SetAsString("eve");
  detail_->Post();
  EXPECT_EQ(Names(), (std::vector<std::string>{"cid", "eve"}));
}

TEST_F(TableMasterDetailTest, ClosingTheMasterReleasesTheDetail) {
  master_->Close();
  // With no master key to limit it, the walk covers all four rows, still in Team;Name order.
  EXPECT_EQ(Names(), (std::vector<std::string>{"ann", "bob", "cid", "dan"}));
}

TEST_F(TableMasterDetailTest, AMasterCannotFollowItsOwnDetailOrItself) {
  host::TDataSource own_source;
  own_source.SetDataSet(master_.get());
  EXPECT_EQ(RaisedDatabaseError([&] { master_->SetMasterSource(&own_source); }),
            "Circular datalinks are not allowed");
  host::TDataSource detail_source;
  detail_source.SetDataSet(detail_.get());
  // detail_ already follows master_ through source_, so this link would close a loop of two
  // tables.
  EXPECT_EQ(RaisedDatabaseError([&] { master_->SetMasterSource(&detail_source); }),
            "Circular datalinks are not allowed");
  // Neither refused source stays attached; both are locals that end before master_ does.
  EXPECT_EQ(master_->MasterSource(), nullptr);
}

}  // namespace
}  // namespace qbx::table_testing
