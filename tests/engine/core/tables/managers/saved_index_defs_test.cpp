// The kept form of index definitions: whatever happened to the list since
// the last write, the next write gives the bytes the list's own stream form
// gives, and a definition that cannot be written writes nothing.
#include "engine/core/tables/managers/saved_index_defs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream.h"
#include "engine/core/schema/index_defs.h"

namespace qbx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes are copied from the start of the stream up to GetSize, so the result does not depend
// on where the writer left the position. They have to be copied, because the stream and its memory
// are gone when this returns.
Bytes FormOf(const std::function<void(TQBXStream&)>& write) {
  TQBXMemoryStream stream;
  write(stream);
  return Bytes(stream.Memory(), stream.Memory() + stream.GetSize());
}

// What the list writes of itself, every definition anew.
Bytes ListForm(const TQBXIndexDefs& definitions) {
  return FormOf([&](TQBXStream& stream) { definitions.SaveToStream(stream); });
}

// Hands back a reference to the definition inside the list, so a caller can set flags or change a
// column after it was added, as FillList does.
TQBXIndexDef& AddIndex(TQBXIndexDefs& definitions, const std::string& name,
                       const std::vector<std::string>& fields, std::int32_t root_page) {
  TQBXIndexDef& definition = definitions.AddIndexDef();
  definition.Name = name;
  // The count already includes the definition just added, so the four made by FillList get the IDs
  // 101 to 104.
  definition.ObjectID = 100 + definitions.GetCount();
  definition.RootPage = root_page;
  for (const std::string& field : fields) definition.Columns.push_back(TQBXIndexColumn{field});
  return definition;
}

// Four definitions, the third temporary: never written, its root page
// changes nothing.
void FillList(TQBXIndexDefs& definitions) {
  AddIndex(definitions, "PK_PLAYERS", {"ID"}, 3).Primary = true;
  AddIndex(definitions, "INAME", {"NAME"}, 7).Unique = true;
  AddIndex(definitions, "ITEMP", {"KILLS"}, 0).Temporary = true;
  // The root page of -1 is the starting point for the case that later sets it to 12. Columns[1] is
  // DEATHS, so only the second column of the key is descending.
  AddIndex(definitions, "IKILLS_DEATHS", {"KILLS", "DEATHS"}, -1).Columns[1].Descending = true;
}

// One test case: change edits, in place, a list that has already been written once, and name
// serves both as the printed form of the case and as the source of its test name.
struct ListChange {
  const char* name;
  std::function<void(TQBXIndexDefs&)> change;
};

// GoogleTest finds this by argument-dependent lookup and so needs it in the namespace of
// ListChange. Without it a failing case would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const ListChange& change) { return out << change.name; }

class SavedIndexDefsTest : public ::testing::TestWithParam<ListChange> {};

// One saved object makes all the writes, while the expected bytes are made anew from the list each
// time. Anything stale that the saved object carries over from an earlier write therefore shows up
// as a difference.
TEST_P(SavedIndexDefsTest, TheNextWriteGivesTheListsOwnForm) {
  TQBXIndexDefs definitions;
  FillList(definitions);
  TQBXSavedIndexDefs saved;
  // This first write gives the saved object something to keep before the change. It is an ASSERT
  // because the comparisons after the change would say nothing if the two forms already differed
  // here.
  ASSERT_EQ(FormOf([&](TQBXStream& s) { saved.SaveToStream(definitions, s); }), ListForm(definitions));
  GetParam().change(definitions);
  // Twice: a write after a change keeps what the next one starts from.
  for (int write = 1; write <= 2; ++write) {
    EXPECT_EQ(FormOf([&](TQBXStream& s) { saved.SaveToStream(definitions, s); }), ListForm(definitions))
        << "write " << write;
  }
}

// Positions count the temporary definition too: 0 is PK_PLAYERS, 1 INAME, 2 ITEMP and 3
// IKILLS_DEATHS.
TQBXIndexDef& At(TQBXIndexDefs& definitions, std::int32_t n) { return definitions.GetIndexDef(n); }

INSTANTIATE_TEST_SUITE_P(
    Changes, SavedIndexDefsTest,
    ::testing::Values(
        ListChange{"nothing", [](TQBXIndexDefs&) {}},
        ListChange{"a root page split", [](TQBXIndexDefs& d) { At(d, 1).RootPage = 40; }},
        ListChange{"the first key gives a root", [](TQBXIndexDefs& d) { At(d, 3).RootPage = 12; }},
        ListChange{"every root moves", [](TQBXIndexDefs& d) {
                     // Position 2 is left out because it is the temporary index, which has its own
                     // case. The three stored roots go from 3, 7 and -1 to a large, a negative and
                     // a small value.
                     At(d, 0).RootPage = 1'000'000;
                     At(d, 1).RootPage = -1;
                     At(d, 3).RootPage = 5;
                   }},
        ListChange{"a temporary index's root moves", [](TQBXIndexDefs& d) { At(d, 2).RootPage = 9; }},
        ListChange{"an index added", [](TQBXIndexDefs& d) { AddIndex(d, "ISCORE", {"SCORE"}, 21); }},
        ListChange{"an index dropped", [](TQBXIndexDefs& d) { d.Delete(1); }},
        ListChange{"indexes moved", [](TQBXIndexDefs& d) { d.Move(0, 3); }},
        ListChange{"an index replaced by a longer one",
                   [](TQBXIndexDefs& d) {
                     // The replacement starts as a copy of INAME and then gets a longer name and a
                     // second column. The definition stored after it must therefore begin further
                     // on in the written bytes, so patching root pages at their old places would
                     // not be enough.
                     auto longer = std::make_unique<TQBXIndexDef>();
                     longer->Assign(At(d, 1));
                     longer->Name = "INAME_AND_TEAM";
                     longer->Columns.push_back(TQBXIndexColumn{"TEAM"});
                     // The list takes ownership of the new definition, and the one that stood at
                     // position 1 is replaced.
                     d.SetIndexDef(1, std::move(longer));
                   }},
        ListChange{"a temporary index replaced by a stored one with the same root",
                   [](TQBXIndexDefs& d) {
                     // The root page stays 0 and the number of definitions stays four, so neither
                     // tells that anything happened. Only the cleared Temporary flag does, and it
                     // makes the next write one definition longer.
                     auto stored = std::make_unique<TQBXIndexDef>();
                     stored->Assign(At(d, 2));
                     stored->Temporary = false;
                     d.SetIndexDef(2, std::move(stored));
                   }},
        ListChange{"the list loaded from another writer's form",
                   [](TQBXIndexDefs& d) {
                     // The roots 3 and 7 are the same as those of the first two definitions in the
                     // old list, so a comparison of root pages alone would not notice that the
                     // second index is now a different one.
                     TQBXIndexDefs other;
                     AddIndex(other, "PK_PLAYERS", {"ID"}, 3);
                     AddIndex(other, "IDEATHS", {"DEATHS"}, 7);
                     TQBXMemoryStream stream;
                     other.SaveToStream(stream);
                     // Writing leaves the position at the end, so without going back to the start
                     // the load would find nothing to read.
                     stream.SetPosition(0);
                     d.LoadFromStream(stream);
                   }},
        ListChange{"the list emptied", [](TQBXIndexDefs& d) { d.Clear(); }}),
    [](const ::testing::TestParamInfo<ListChange>& info) {
      // GoogleTest accepts only letters, digits and underscores in a test name, so every other
      // character becomes an underscore: "a root page split" turns into "a_root_page_split". The
      // cast is needed because isalnum is undefined for negative char values.
      std::string name;
      for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(SavedIndexDefsRefusalTest, ADefinitionThatCannotBeWrittenWritesNothingAndKeepsNothing) {
  TQBXIndexDefs definitions;
  FillList(definitions);
  TQBXSavedIndexDefs saved;
  TQBXMemoryStream first;
  saved.SaveToStream(definitions, first);
  // The empty column name is what cannot be written. The definition stands last, after three that
  // can be, so the size of 0 below shows that those earlier ones did not reach the stream either.
  AddIndex(definitions, "IBROKEN", {""}, 4);
  TQBXMemoryStream refused;
  EXPECT_THROW(saved.SaveToStream(definitions, refused), ERangeError);
  EXPECT_EQ(refused.GetSize(), 0);
  // Put right, the list is written whole again.
  definitions.Delete(definitions.GetCount() - 1);
  // The root moves from 3 to 77 so that the bytes of the first write are out of date. Giving them
  // again after the refusal would fail the comparison.
  At(definitions, 0).RootPage = 77;
  EXPECT_EQ(FormOf([&](TQBXStream& s) { saved.SaveToStream(definitions, s); }), ListForm(definitions));
}

}  // namespace
}  // namespace qbx
