/*
 * Checks the rewriting of named SQL parameters to question marks and the list of parameters that
 * results. ParseSQL does both in one pass when told to create; values are then set by name and can
 * be carried over to the list of another statement.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset_base/database_error.h"
#include "dataset_base/params.h"

namespace host {
namespace {

struct ParseCase {
  const char* sql;
  const char* rewritten;
  std::vector<std::string> names;
};

TEST(ParamsParser, FindsColonNamesOutsideQuotes) {
  // Quoted text is copied untouched, a doubled quote does not end it, and an unclosed quote runs
  // to the end of the SQL. A doubled colon shrinks to one and starts no parameter, and a colon
  // before a blank stays as it is. A repeated name gives two marks but one entry, under its first
  // spelling.
  const ParseCase cases[] = {
      {"SELECT * FROM T WHERE A = :a", "SELECT * FROM T WHERE A = ?", {"a"}},
      {"A=:x AND B=:y_2", "A=? AND B=?", {"x", "y_2"}},
      {"A=:x OR B=:X", "A=? OR B=?", {"x"}},  // one parameter, used twice
      {"T='12:30' AND N=:n", "T='12:30' AND N=?", {"n"}},
      {"N=\":not\" AND M=:m", "N=\":not\" AND M=?", {"m"}},
      {"S='it''s :no' AND M=:m", "S='it''s :no' AND M=?", {"m"}},
      {"A::B = :c", "A:B = ?", {"c"}},
      {"X = :\"two words\"", "X = ?", {"two words"}},
      {"A = : B", "A = : B", {}},
      {"(:p1,:p2)", "(?,?)", {"p1", "p2"}},
      {"S='open :x", "S='open :x", {}},
  };
  for (const ParseCase& c : cases) {
    TParams params;
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.rewritten) << c.sql;
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i) names.push_back(params[i].Name);
    EXPECT_EQ(names, c.names) << c.sql;
  }
}

TEST(ParamsParser, WithoutCreateTheListStaysAsItIs) {
  TParams params;
  // The text is rewritten even though no parameter is recorded.
  EXPECT_EQ(params.ParseSQL("A = :a", false), "A = ?");
  EXPECT_EQ(params.Count(), 0);
}

TEST(Params, ParamByNameIgnoresCaseAndRaisesWhenMissing) {
  TParams params;
  params.CreateParam(ftInteger, "Player", ptInput).SetValue(Variant(7));
  EXPECT_EQ(params.ParamByName("PLAYER").Value().AsInt64(), 7);
  EXPECT_TRUE(params.ParamByName("player").Bound);
  try {
    params.ParamByName("team");
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'team' not found");
  }
}

TEST(Params, AssignValuesCarriesValuesByName) {
  TParams old_list;
  old_list.CreateParam(ftString, "name", ptInput).SetValue(Variant("Jo"));
  old_list.CreateParam(ftInteger, "gone", ptInput).SetValue(Variant(1));
  TParams new_list;
  // The names differ in case from the old list, and parsing gave them no values.
  new_list.ParseSQL("N = :NAME AND K = :kills", true);
  new_list.AssignValues(old_list);
  EXPECT_EQ(new_list.ParamByName("name").Value().AsString(), "Jo");
  // The type comes across with the value, as the SQL text alone holds none.
  EXPECT_EQ(new_list.ParamByName("name").DataType, ftString);
  // A parameter without a counterpart stays null, and the old list's extra one is not added.
  EXPECT_TRUE(new_list.ParamByName("kills").IsNull());
  EXPECT_EQ(new_list.FindParam("gone"), nullptr);
}

}  // namespace
}  // namespace host
