// Lookups by name in definition lists against a plain walk over a model of
// the names: whatever adds, inserts, deletes, moves, replacements, renames,
// copies and clears came before, IndexOfName answers as the walk does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/name_case.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"

namespace qbx {
namespace {

// Names that differ only in case, in a letter beyond ASCII, or in a case
// mapping that changes the length ("straße" / "STRASSE").
const std::vector<std::string> kNames = {
    "Kills",          "KILLS",         "kills",          "Deaths",         "DEATHS",
    "Week1Kills",     "WEEK1KILLS",    "Week2Kills",     "Team",           "",
    "stra\xC3\x9F" "e", "STRASSE",     "Strasse",        "STRA\xC3\x9F" "E",
    "\xC3\x89mile",   "\xC3\xA9mile",  "\xC3\x89MILE",   "Emile",          "\xC3\x84rger",
    "\xC3\xA4rger",   "Arger",         "Field0",         "FIELD1",         "field2",
    "Field3",         "Field4",        "Field5",         "Field6",         "Field7",
    "Field8",         "Field9",        "Field10",        "Field11",        "Field12",
};

std::int32_t Walk(const std::vector<std::string>& names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (SameName(names[i], name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool HasRepeatedName(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (Walk(names, names[i]) != static_cast<std::int32_t>(i)) return true;
  }
  return false;
}

// Every name of the pool, and a few never given, looked up both ways.
void ExpectLookupsMatchWalk(const TQBXFieldDefs& fields, const std::vector<std::string>& model) {
  ASSERT_EQ(fields.GetCount(), static_cast<std::int32_t>(model.size()));
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    ASSERT_EQ(fields.GetItem(i).Name.str(), model[static_cast<std::size_t>(i)]);
  }
  std::vector<std::string> queries = kNames;
  queries.insert(queries.end(), {"Kill", "Killsx", "Field", "\xC3\x89MILE2"});
  for (const std::string& query : queries) {
    EXPECT_EQ(fields.IndexOfName(query), Walk(model, query)) << "looking up '" << query << "'";
  }
}

TEST(DefinitionNameLookup, EveryLookupAnswersAsAWalkAfterRandomChanges) {
  std::mt19937 random(20261216);
  const auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const auto any_name = [&] { return kNames[below(kNames.size())]; };
  TQBXFieldDefs fields;
  std::vector<std::string> model;
  for (int step = 0; step < 3000; ++step) {
    const std::size_t count = model.size();
    const std::size_t at = count == 0 ? 0 : below(count);
    const std::string name = any_name();
    SCOPED_TRACE(testing::Message() << "step " << step << ", " << count << " names");
    switch (below(count == 0 ? 2 : 10)) {
      case 0:
      case 1:
        fields.AddFieldDef().Name = name;
        model.push_back(name);
        break;
      case 2: {
        const std::size_t where = below(count + 1);
        auto inserted = std::make_unique<TQBXFieldDef>();
        inserted->Name = name;
        fields.Insert(static_cast<std::int32_t>(where), std::move(inserted));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(where), name);
        break;
      }
      case 3:
        fields.Delete(static_cast<std::int32_t>(at));
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 4: {
        const std::size_t to = below(count);
        fields.Move(static_cast<std::int32_t>(at), static_cast<std::int32_t>(to));
        std::string moved = model[at];
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(to), moved);
        break;
      }
      case 5: {
        auto replacement = std::make_unique<TQBXFieldDef>();
        replacement->Name = name;
        fields.SetItem(static_cast<std::int32_t>(at), std::move(replacement));
        model[at] = name;
        break;
      }
      case 6:
      case 7:
        // Renamed in place, as ALTER TABLE ... RENAME does.
        fields.GetFieldDef(static_cast<std::int32_t>(at)).Name = name;
        model[at] = name;
        break;
      case 8: {
        // Renamed through copying another definition's attributes.
        TQBXFieldDef source;
        source.Name = name;
        fields.GetFieldDef(static_cast<std::int32_t>(at)).Assign(source);
        model[at] = name;
        break;
      }
      case 9:
        if (below(8) == 0) {
          fields.Clear();
          model.clear();
        } else if (Walk(model, name) < 0 && !HasRepeatedName(model)) {
          // A copy of the list, with one more name: Assign refuses repeated names.
          TQBXFieldDefs source;
          for (const std::string& kept : model) source.AddFieldDef().Name = kept;
          source.AddFieldDef().Name = name;
          if (below(2) == 0) {
            fields.Assign(source);
            model.push_back(name);
          } else {
            TQBXFieldDefs copy;
            copy.Assign(source);
            ASSERT_EQ(copy.IndexOfName(name), static_cast<std::int32_t>(model.size()));
          }
        }
        break;
    }
    ExpectLookupsMatchWalk(fields, model);
    if (HasFatalFailure() || HasFailure()) return;
  }
}

// A rename the list is not told of in any other way than through the name:
// the renamed definition is found under its new name (before a later one of
// the same name) and no longer under its old one.
TEST(DefinitionNameLookup, RenamedDefinitionIsFoundUnderItsNewNameOnly) {
  struct Case {
    const char* renamed_to;  // given to index 3 of 20
    const char* looked_up;
  };
  const Case cases[] = {
      {"Index15", "Index15"},                       // a later index's name
      {"index15", "INDEX15"},                       // the same, in other case
      {"STRASSE", "stra\xC3\x9F" "e"},              // index 17 is "straße"
      {"\xC3\xA9mile", "\xC3\x89MILE"},             // index 18 is "Émile"
      {"\xC3\xA9mile", "\xC3\x89mile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renamed_to);
    TQBXIndexDefs indexes;
    for (int i = 0; i < 17; ++i) indexes.AddIndexDef().Name = "Index" + std::to_string(i);
    indexes.AddIndexDef().Name = "stra\xC3\x9F" "e";
    indexes.AddIndexDef().Name = "\xC3\x89mile";
    indexes.AddIndexDef().Name = "Last";
    ASSERT_EQ(indexes.FindIndexDef("Index3"), &indexes.GetIndexDef(3));
    const std::int32_t before = indexes.IndexOfName(c.looked_up);
    ASSERT_GT(before, 3);

    indexes.GetIndexDef(3).Name = c.renamed_to;
    EXPECT_EQ(indexes.IndexOfName(c.looked_up), 3);
    EXPECT_EQ(indexes.IndexOfName("Index3"), -1);
    // Renamed back, the later definition is found again.
    indexes.GetIndexDef(3).Name = "Index3";
    EXPECT_EQ(indexes.IndexOfName(c.looked_up), before);
    EXPECT_EQ(indexes.IndexOfName("index3"), 3);
  }
}

std::vector<std::string> NamesOf(const TQBXIndexDefs& indexes) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < indexes.GetCount(); ++i) names.push_back(indexes.GetIndexDef(i).Name);
  return names;
}

void ExpectLookupsMatchWalk(const TQBXIndexDefs& indexes, const std::vector<std::string>& queries) {
  const std::vector<std::string> names = NamesOf(indexes);
  for (const std::string& query : queries) {
    EXPECT_EQ(indexes.IndexOfName(query), Walk(names, query)) << "looking up '" << query << "'";
  }
}

// A copy takes the name map its source has built; afterwards each list
// follows its own changes, whichever of the two changes, and a copy of a
// list changed since its last lookup answers for the changed names.
TEST(DefinitionNameLookup, CopyTakesTheSourcesMapAndEachFollowsItsOwnChanges) {
  struct Change {
    const char* what;
    std::function<void(TQBXIndexDefs&)> apply;
    bool repeats_a_name = false;  // a source changed so cannot be copied
  };
  const std::vector<Change> changes = {
      {"nothing", [](TQBXIndexDefs&) {}},
      {"rename", [](TQBXIndexDefs& list) { list.GetIndexDef(2).Name = "Renamed"; }},
      {"rename onto a later name", [](TQBXIndexDefs& list) { list.GetIndexDef(1).Name = "index4"; },
       true},
      {"add", [](TQBXIndexDefs& list) { list.AddIndexDef().Name = "Added"; }},
      {"delete", [](TQBXIndexDefs& list) { list.Delete(0); }},
      {"move", [](TQBXIndexDefs& list) { list.Move(0, list.GetCount() - 1); }},
      {"assign another definition",
       [](TQBXIndexDefs& list) {
         TQBXIndexDef other;
         other.Name = "Assigned";
         list.GetIndexDef(3).Assign(other);
       }},
  };
  enum class Changed { kCopy, kSource, kSourceBeforeCopy };
  for (const int count : {12, 40}) {  // both ways Assign checks for repeated names
    for (const Change& change : changes) {
      for (const Changed changed : {Changed::kCopy, Changed::kSource, Changed::kSourceBeforeCopy}) {
        if (changed == Changed::kSourceBeforeCopy && change.repeats_a_name) continue;
        SCOPED_TRACE(testing::Message() << count << " names, " << change.what << " in the "
                                        << (changed == Changed::kCopy ? "copy" : "source")
                                        << (changed == Changed::kSourceBeforeCopy ? " before" : ""));
        TQBXIndexDefs source;
        for (int i = 0; i < count; ++i) source.AddIndexDef().Name = "Index" + std::to_string(i);
        std::vector<std::string> queries = NamesOf(source);
        queries.insert(queries.end(), {"Renamed", "Added", "Assigned", "INDEX0", "Index"});
        ExpectLookupsMatchWalk(source, queries);  // the source's map is built
        if (changed == Changed::kSourceBeforeCopy) change.apply(source);
        TQBXIndexDefs copy;
        copy.Assign(source);
        if (changed == Changed::kCopy) change.apply(copy);
        if (changed == Changed::kSource) change.apply(source);
        ExpectLookupsMatchWalk(copy, queries);
        ExpectLookupsMatchWalk(source, queries);
        // The copy's definitions are its own, not the source's.
        ASSERT_NE(copy.FindIndexDef(copy.GetIndexDef(0).Name), nullptr);
        EXPECT_EQ(copy.FindIndexDef(copy.GetIndexDef(0).Name), &copy.GetIndexDef(0));
      }
    }
  }
}

}  // namespace
}  // namespace qbx
