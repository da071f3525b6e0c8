// The record copy: progress in whole steps with an abort at any of them, the
// count of records stored, AutoInc sequences that end past the values
// copied and never behind where they stood, and byte strings copied as bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/dataset/restructure/record_copy.h"
#include "dataset_base/binary_fields.h"
#include "tests/engine/dataset/restructure/restructure_test_support.h"
#include "tests/dataset_base/vector_dataset.h"

namespace qbx::restructure_testing {
namespace {

using ::testing::ElementsAre;
using host::testing::VectorDataSet;

// Sources are engine tables or in-memory datasets, so the copy is tried with both kinds, while
// each target is an engine table made by EmptyTable and left open.
class RecordCopyTest : public RestructureTest {
 protected:
  // An open, empty table of the fields (names, host types and sizes).
  std::unique_ptr<TQBXTable> EmptyTable(const std::string& name,
                                        const std::vector<host::testing::ColumnSpec>& fields,
                                        const std::string& unique_index_field = "") {
    auto table = NewTable(name);
    for (const auto& field : fields) table->FieldDefs().Add(field.name, field.type, field.size);
    // The index has to be defined before CreateTable, which builds the table from these
    // definitions.
    if (!unique_index_field.empty()) {
      table->IndexDefs().Add("Unique", unique_index_field, host::ixUnique);
    }
    table->CreateTable();
    table->Open();
    return table;
  }
  // A dataset of (ID Integer, Text String) rows whose text is the ID's.
  static std::unique_ptr<VectorDataSet> Numbers(const std::vector<std::int64_t>& ids) {
    auto numbers = std::make_unique<VectorDataSet>(std::vector<host::testing::ColumnSpec>{
        {"ID", host::ftInteger, 0}, {"Text", host::ftString, 8}});
    for (std::int64_t id : ids) numbers->AddRow({id, id});
    numbers->Open();
    return numbers;
  }
  // The ID the next appended record of table gets.
  static std::int32_t NextId(TQBXTable& table) {
    // The null leaves the ID to the sequence. The record is really stored, so each call uses up a
    // number and adds a "next" row that shows up in later reads of the table.
    table.AppendRecord({host::Variant(), host::Variant("next")});
    return table.FieldByName("ID")->AsInteger();
  }
};

// With four records a report comes at 0 and after each record, then a closing 100. Aborting at 50
// keeps the two records already stored and still sends the closing report, whereas an abort at 0
// ends the copy with that one report. The log text then starts with a line break if records were
// copied before the abort.
TEST_F(RecordCopyTest, ProgressGoesInWholeStepsAndAnAbortStopsTheCopy) {
  MakeScores();
  {
    // A fourth record makes each step exactly 25 percent.
    auto scores = NewTable("Scores");
    scores->Open();
    scores->AppendRecord({host::Variant(4), host::Variant("dee"), host::Variant(40)});
  }
  struct Case {
    const char* what;
    double abort_at;  // the first progress at or above which the handler aborts
    std::vector<int> reported;
    std::string log;
    std::size_t copied;
  };
  const std::vector<Case> cases = {
      {"no abort", 1000, {0, 25, 50, 75, 100, 100}, "", 4},
      {"abort at the start", 0, {0}, "Operation aborted", 0},
      {"abort half way", 50, {0, 25, 50, 100}, "\r\nOperation aborted", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = NewTable("Scores");
    source->Open();
    // The position in the case list gives the names Copy0, Copy1 and Copy2, which must differ
    // because the tables share one database file. The target has no Score field, and the copy
    // succeeds without it.
    auto target = EmptyTable(std::string("Copy") + std::to_string(&c - cases.data()),
                             {{"ID", host::ftInteger, 0}, {"Name", host::ftString, 10}});
    std::vector<int> reported;
    // The handler sits on the source because kThroughSource reports through that table, which is
    // also the expected sender.
    source->OnProgress = [&](host::TComponent& sender, double progress,
                             TQBXTableOperation operation, bool& abort) {
      EXPECT_EQ(&sender, source.get());
      EXPECT_EQ(operation, tbopCopy);
      reported.push_back(static_cast<int>(progress));
      abort = progress >= c.abort_at;
    };
    // The first case expects an empty log, so CopyRecords must discard text it finds there.
    std::string log = "cleared";
    const std::int64_t copied =
        CopyRecords(*source, *target, TQBXCopyProgress::kThroughSource, log, tbopCopy);
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(copied, static_cast<std::int64_t>(c.copied));
    EXPECT_EQ(target->RecordCount(), static_cast<int>(c.copied));
  }
}

TEST_F(RecordCopyTest, RecordsTheTableRefusesAreLoggedAndNotCounted) {
  // The unique index on ID is what makes the table refuse the second 2.
  auto target = EmptyTable("Copy", {{"ID", host::ftInteger, 0}, {"Text", host::ftString, 8}}, "ID");
  auto source = Numbers({1, 2, 2, 3});
  std::string log;
  EXPECT_EQ(CopyRecords(*source, *target, TQBXCopyProgress::kThroughDestination, log, tbopCopy), 3);
  // The number counts source records from 1, so the repeated 2 is #3. Comparing the start alone
  // leaves the engine's own reason open.
  EXPECT_EQ(log.rfind("Error copying table. Record #3 was not imported due to error: ", 0), 0u) << log;
  EXPECT_THAT(Records("Copy"), ElementsAre("1|1", "2|2", "3|3"));
}

TEST_F(RecordCopyTest, AnImportedSequenceContinuesPastTheLargestValueCopied) {
  auto target = EmptyTable("Seq", {{"ID", host::ftAutoInc, 0}, {"Text", host::ftString, 8}});
  // The largest value is not the last one: a sequence that followed the last record would go on at
  // 8 instead of 10.
  auto source = Numbers({5, 9, 7});
  std::string log;
  CopyRecords(*source, *target, TQBXCopyProgress::kThroughDestination, log, tbopImport);
  EXPECT_EQ(log, "");
  EXPECT_EQ(NextId(*target), 10);
  EXPECT_THAT(Records("Seq"), ElementsAre("5|5", "9|9", "7|7", "10|next"));
}

TEST_F(RecordCopyTest, ASequenceNeverMovesBackBehindWhereItStood) {
  auto target = EmptyTable("Seq", {{"ID", host::ftAutoInc, 0}, {"Text", host::ftString, 8}});
  // The sequence already stands past 9, the largest value copied, so the import must leave it at
  // 20 or beyond.
  target->SetAutoIncValue(0, 20);
  auto source = Numbers({5, 9, 7});
  std::string log;
  CopyRecords(*source, *target, TQBXCopyProgress::kThroughDestination, log, tbopImport);
  EXPECT_EQ(log, "");
  EXPECT_GT(NextId(*target), 20);
}

TEST_F(RecordCopyTest, AByteStringArrivesAsItsBytes) {
  // Zero bytes at both ends and 0xFF would be lost or altered if the value were handled as text.
  const std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0x41, 0x00};
  auto source = EmptyTable("Raw", {{"Data", host::ftBytes, 4}, {"Tail", host::ftVarBytes, 4}});
  source->Append();
  dynamic_cast<host::TBytesField&>(*source->FieldByName("Data")).SetAsBytes(bytes);
  dynamic_cast<host::TBytesField&>(*source->FieldByName("Tail")).SetAsBytes({0x00, 0x7F});
  source->Post();
  // Tail changes from a variable to a fixed type; its size of 2 equals the bytes stored, so no
  // padding enters the comparison.
  auto target = EmptyTable("Copy", {{"Data", host::ftBytes, 4}, {"Tail", host::ftBytes, 2}});
  std::string log;
  EXPECT_EQ(CopyRecords(*source, *target, TQBXCopyProgress::kThroughDestination, log, tbopCopy), 1);
  EXPECT_EQ(log, "");
  target->First();
  EXPECT_EQ(dynamic_cast<host::TBytesField&>(*target->FieldByName("Data")).AsBytes(), bytes);
  EXPECT_EQ(dynamic_cast<host::TBytesField&>(*target->FieldByName("Tail")).AsBytes(),
            (std::vector<std::uint8_t>{0x00, 0x7F}));
}

}  // namespace
}  // namespace qbx::restructure_testing
