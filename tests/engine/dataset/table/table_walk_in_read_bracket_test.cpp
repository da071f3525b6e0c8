// A walk along an index inside the table's read bracket (BeginRead .. EndRead)
// steps on from the place the index kept at its step before, unchecked, as
// the steps of a run read ahead do outside one: a change another component
// of the same connection makes between two steps (the bracket's shared lock
// keeps out every other writer) must show at the very next step exactly as
// it does outside the bracket.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

constexpr int kRows = 300;    // IDs 1..300 scored ten times their ID
constexpr int kPlace = 1000;  // the score of the record the walk stands on
constexpr int kPlaceId = kPlace / 10;

enum class Bracket { kNone, kHeld };

// A change made through another table component between two steps.
struct Change {
  const char* name;
  std::function<void(TQBXTable& changer)> make;
  // The scores of the next four steps after it, or those up to a step
  // that raises and the engine's code it raises ("raises n").
  std::string next;
};

void Insert(TQBXTable& changer, int id, int score) {
  changer.AppendRecord({host::Variant(id), host::Variant(score)});
}

void Delete(TQBXTable& changer, int id) {
  ASSERT_TRUE(changer.FindKey({host::Variant(id)})) << "no record " << id;
  changer.Delete();
}

void SetScore(TQBXTable& changer, int id, int score) {
  ASSERT_TRUE(changer.FindKey({host::Variant(id)})) << "no record " << id;
  changer.Edit();
  changer.FieldByName("Score")->SetAsInteger(score);
  changer.Post();
}

class TableWalkInReadBracketTest : public TableTest {
 protected:
  // A new table of kRows records, on a name of its own.
  std::string FilledTable() {
    const std::string name = "Scores" + std::to_string(++tables_);
    auto table = NewTable(name);
    table->FieldDefs().Add("ID", host::ftInteger);
    table->FieldDefs().Add("Score", host::ftInteger);
    table->IndexDefs().Add("ByID", "ID", host::ixPrimary);
    table->IndexDefs().Add("ByScore", "Score", 0);
    table->CreateTable();
    table->Open();
    for (int id = 1; id <= kRows; ++id) Insert(*table, id, 10 * id);
    return name;
  }

  // Walks by score up to kPlace, a hundred steps (past two runs of records
  // read ahead, into a third), lets change happen and tells what the next
  // four steps give.
  std::string WalkAcross(const Change& change, Bracket bracket) {
    const std::string name = FilledTable();
    auto walker = NewTable(name);
    walker->SetIndexName("ByScore");
    walker->Open();
    auto changer = NewTable(name);
    changer->SetIndexName("ByID");
    changer->Open();
    if (bracket == Bracket::kHeld) walker->BeginRead();
    for (walker->First(); !walker->Eof(); walker->Next()) {
      if (walker->FieldByName("Score")->AsInteger() == kPlace) break;
    }
    EXPECT_FALSE(walker->Eof()) << "the walk never reached " << kPlace;
    change.make(*changer);
    std::string next;
    for (int step = 0; step < 4; ++step) {
      const int raised = Raised([&] { walker->Next(); }).code;
      if (raised != 0) {
        next += "raises " + std::to_string(raised);
        break;
      }
      if (walker->Eof()) break;
      next += walker->FieldByName("Score")->AsString() + " ";
    }
    if (bracket == Bracket::kHeld) walker->EndRead();
    return next;
  }

 private:
  int tables_ = 0;
};

TEST_F(TableWalkInReadBracketTest, AChangeOfTheSameConnectionShowsAtTheNextStepAsOutsideTheBracket) {
  const Change changes[] = {
      {"nothing", [](TQBXTable&) {}, "1010 1020 1030 1040 "},
      {"an insert before the place", [](TQBXTable& c) { Insert(c, kRows + 1, kPlace - 5); },
       "1010 1020 1030 1040 "},
      {"an insert right after the place", [](TQBXTable& c) { Insert(c, kRows + 1, kPlace + 5); },
       "1005 1010 1020 1030 "},
      {"an insert far after the place", [](TQBXTable& c) { Insert(c, kRows + 1, kPlace + 25); },
       "1010 1020 1025 1030 "},
      // The step has no record to go on from: the record-deleted error.
      {"the delete of the current record", [](TQBXTable& c) { Delete(c, kPlaceId); },
       "raises 10518"},
      {"the delete of the next record", [](TQBXTable& c) { Delete(c, kPlaceId + 1); },
       "1020 1030 1040 1050 "},
      {"a key moved from after the place to before it",
       [](TQBXTable& c) { SetScore(c, kPlaceId + 2, kPlace - 5); }, "1010 1030 1040 1050 "},
      {"a key moved from before the place to after it",
       [](TQBXTable& c) { SetScore(c, kPlaceId - 50, kPlace + 15); }, "1010 1015 1020 1030 "},
      {"a key moved further along", [](TQBXTable& c) { SetScore(c, kPlaceId + 1, kPlace + 35); },
       "1020 1030 1035 1040 "},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    EXPECT_EQ(WalkAcross(change, Bracket::kNone), change.next) << "outside the bracket";
    EXPECT_EQ(WalkAcross(change, Bracket::kHeld), change.next) << "inside the bracket";
  }
}

}  // namespace
}  // namespace qbx::table_testing
