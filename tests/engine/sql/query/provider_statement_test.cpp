// Provider support through SQL: the text a provider writes made into the
// engine's and run by PSExecuteStatement of any dataset, and what a query
// component tells a provider of its table, order, text and parameters.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/query/provider_statement.h"
#include "engine/sql/query/query.h"
#include "dataset_base/params.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx {
namespace {

using testing_support::RaisedCode;

using NamedValues = std::vector<std::pair<std::string, host::Variant>>;

// A parameter list of the names and values (the list cannot be copied).
std::unique_ptr<host::TParams> Params(const NamedValues& values) {
  auto params = std::make_unique<host::TParams>();
  // Creation follows the order of values, and that order counts wherever the text uses ?
  // placeholders: there a parameter is found by its place, not by its name.
  for (const auto& [name, value] : values) {
    params->CreateParam(host::ftUnknown, name, host::ptInput).SetValue(value);
  }
  return params;
}

// The whole output is compared, so blanks, quotes and the " ;" with a line feed after each
// statement are part of the expectation. Strings change from single to double quotes: the doubled
// quote in 'it''s' becomes one, while the inner quotes of 'say "hi"' are doubled. A name between @
// signs loses its padding and gains brackets. Blank text gives an empty string, without even a
// terminator.
TEST(ProviderSqlTest, TheProvidersTextIsWrittenAsTheEnginesOwn) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT * FROM @ Players @ WHERE Name = 'it''s'",
       "SELECT * FROM [Players] WHERE Name = \"it's\" ;\n"},
      {"UPDATE @ Players @ SET @ Name @ = ?", "UPDATE [Players] SET [Name] = ? ;\n"},
      {"SELECT 'say \"hi\"', '' FROM [Odd Name]",
       "SELECT \"say \"\"hi\"\"\" , \"\" FROM [Odd Name] ;\n"},
      {"DELETE FROM A WHERE ID = :id; DELETE FROM B", "DELETE FROM A WHERE ID = :id ;\nDELETE FROM B ;\n"},
      {"  ", ""},
  };
  // One list serves every case. The id has to be in it for :id to be accepted, yet its value 1
  // never shows in the output, which keeps the parameter as :id.
  const auto params = Params({{"id", host::Variant(1)}});
  for (const auto& [provider, engine] : cases) {
    EXPECT_EQ(ProviderSQLToEngineSQL(provider, *params), engine) << provider;
  }
  // A parameter the list does not hold is the lexer's error.
  EXPECT_EQ(RaisedCode([] { ProviderSQLToEngineSQL("SELECT :nope", host::TParams()); }), 30358);
}

// BindPlaceholders does two things, and both are checked: it returns the text with each ? replaced
// by :P0, :P1 and so on, and it renames the matching parameters in the list it is given.
TEST(ProviderSqlTest, EachPlaceholderTakesTheParameterOfItsPlace) {
  struct Case {
    const char* text;
    int params;
    const char* bound;
  };
  // A ? inside single quotes, double quotes or brackets is no placeholder and uses up no
  // parameter. In the third case the first ? outside them is therefore the one after [x?] =, and
  // it becomes :P0.
  const Case cases[] = {
      {"A = ? AND B = ?", 2, "A = :P0 AND B = :P1"},
      {"A = ? AND B = ?", 1, "A = :P0 AND B = ?"},  // past the last parameter: kept
      {"A = '?' AND [x?] = ? AND \"?\" = ?", 2, "A = '?' AND [x?] = :P0 AND \"?\" = :P1"},
      {"no placeholder", 1, "no placeholder"},
  };
  for (const Case& c : cases) {
    host::TParams params;
    // The names x0, x1 differ from the P names on purpose, so that a rename can be told from a
    // parameter left alone.
    for (int i = 0; i < c.params; ++i) params.CreateParam(host::ftInteger, "x" + std::to_string(i), host::ptInput);
    EXPECT_EQ(BindPlaceholders(c.text, params), c.bound) << c.text;
    // The expected name follows from the expected text: where :P0 appears, the first parameter
    // must now be P0; in "no placeholder" nothing was bound, so it is still x0.
    const std::string first_name = std::string(c.bound).find(":P0") != std::string::npos ? "P0" : "x0";
    EXPECT_EQ(params[0].Name, first_name) << c.text;
  }
}

class ProviderStatementTest : public ::testing::Test {
 protected:
  // The file has to be created before it is opened, and the table before its rows. Players 1 and 3
  // are in team 1 and player 2 is in team 2; the row counts in the tests rest on this.
  ProviderStatementTest() {
    StartEngine();
    database_.SetDatabaseName("DB");
    database_.SetDatabaseFileName(folder_.path() + "/provider.qbd");
    database_.CreateDatabase();
    database_.Open();
    Exec("CREATE TABLE Players (ID INTEGER, Name VARCHAR(10), Team INTEGER)");
    Exec("INSERT INTO Players VALUES (1, 'ann', 1)");
    Exec("INSERT INTO Players VALUES (2, 'bob', 2)");
    Exec("INSERT INTO Players VALUES (3, 'cy', 1)");
    // The table component is only given its names and is never opened by the tests. It serves as
    // the dataset that statements are sent through, and DB tells them where to run.
    table_.SetDatabaseName("DB");
    table_.SetTableName("Players");
  }

  std::unique_ptr<TQBXQuery> NewQuery(const std::string& text) {
    auto query = std::make_unique<TQBXQuery>();
    query->SetDatabaseName("DB");
    query->SetSQLText(text);
    return query;
  }
  void Exec(const std::string& text) { NewQuery(text)->ExecSQL(); }
  // A fresh query is opened for each call, so the names are the table's present ones. ORDER BY ID
  // fixes their order for comparison, and the loop relies on a newly opened query being on its
  // first row.
  std::vector<std::string> Names() {
    auto query = NewQuery("SELECT Name FROM Players ORDER BY ID");
    query->Open();
    std::vector<std::string> names;
    for (; !query->Eof(); query->Next()) names.push_back(query->Fields()[0]->AsString());
    return names;
  }

  // Members are destroyed in reverse order, so the folder, declared first, outlives the database
  // and the table that use the file in it.
  test::ScratchFolder folder_;
  TQBXDatabase database_;
  TQBXTable table_;
};

TEST_F(ProviderStatementTest, AnyDatasetRunsStatementsInItsDatabase) {
  struct Case {
    const char* sql;
    NamedValues params;
    int rows;
    std::vector<std::string> names;
  };
  // The cases build on each other and must keep their order. The second renames players 1 and 3 of
  // team 1, while player 2 keeps the "zed" of the first. The third deletes one row with each of
  // its two statements and expects their sum, 2.
  const std::vector<Case> cases = {
      {"UPDATE @ Players @ SET Name = ? WHERE ID = ?",
       {{"Name", host::Variant("zed")}, {"id", host::Variant(2)}}, 1, {"ann", "zed", "cy"}},
      {"UPDATE Players SET Name = :n WHERE Team = :t",
       {{"n", host::Variant("one")}, {"t", host::Variant(1)}}, 2, {"one", "zed", "one"}},
      {"DELETE FROM Players WHERE Name = 'zed'; DELETE FROM Players WHERE ID = 3", {}, 2, {"one"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table_.PSExecuteStatement(c.sql, *Params(c.params), nullptr), c.rows) << c.sql;
    EXPECT_EQ(Names(), c.names) << c.sql;
    // Attached only for the run.
    EXPECT_FALSE(table_.DBFlag(kDBFlagProviderTransaction)) << c.sql;
  }
  EXPECT_EQ(table_.Database(), nullptr);
}

TEST_F(ProviderStatementTest, TheQueryThatRanIsHandedOverWhenAsked) {
  std::unique_ptr<host::TDataSet> ran;
  EXPECT_EQ(table_.PSExecuteStatement("UPDATE Players SET Team = ?", *Params({{"x", host::Variant(7)}}),
                                      &ran),
            3);
  // The query arrives as a plain dataset owned by ran; the cast pointer only borrows it and is
  // valid as long as ran holds it.
  auto* query = dynamic_cast<TQBXQuery*>(ran.get());
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->RowsAffected(), 3);
  EXPECT_EQ(query->DatabaseName(), "DB");
  ASSERT_EQ(query->Params().Count(), 1);
  // The parameter went in as x and comes back as P0, the name its placeholder was bound to.
  EXPECT_EQ(query->Params()[0].Name, "P0");
}

TEST_F(ProviderStatementTest, AStatementInsideTheProvidersTransactionKeepsItAttached) {
  table_.PSStartTransaction();
  EXPECT_EQ(table_.PSExecuteStatement("DELETE FROM Players", {}, nullptr), 3);
  EXPECT_TRUE(table_.DBFlag(kDBFlagProviderTransaction));
  EXPECT_TRUE(table_.PSInTransaction());
  // Ending with false rolls back: the three rows deleted above are there again for the check of
  // the names.
  table_.PSEndTransaction(false);
  EXPECT_FALSE(table_.DBFlag(kDBFlagProviderTransaction));
  EXPECT_EQ(Names(), (std::vector<std::string>{"ann", "bob", "cy"}));
  // A failed statement leaves nothing attached.
  EXPECT_ANY_THROW(table_.PSExecuteStatement("DELETE FROM Nowhere", {}, nullptr));
  EXPECT_FALSE(table_.DBFlag(kDBFlagProviderTransaction));
}

// The queries are never opened, and the tables Teams and Odd Name do not exist, so the answers
// must come from the text alone. A table is named only when the text reads from a single one: a
// list or a join gives "". The word from inside a string literal is not mistaken for the clause.
TEST_F(ProviderStatementTest, AQueryTellsItsTableAndOrderFromItsText) {
  struct Case {
    const char* sql;
    const char* table;
    const char* order;       // "" for none
    const char* descending;
  };
  const Case cases[] = {
      {"SELECT * FROM Players", "Players", "", ""},
      {"SELECT Name FROM Players p WHERE Team = 1 ORDER BY Team DESC, p.Name", "Players", "Team;Name",
       "Team"},
      {"SELECT * FROM [Odd Name] ORDER BY ID", "Odd Name", "ID", ""},
      {"SELECT * FROM Players, Teams", "", "", ""},
      {"SELECT * FROM Players p JOIN Teams t ON p.Team = t.Team", "", "", ""},
      {"SELECT 'from x' FROM Players", "Players", "", ""},
  };
  for (const Case& c : cases) {
    auto query = NewQuery(c.sql);
    EXPECT_EQ(query->PSGetTableName(), c.table) << c.sql;
    std::unique_ptr<host::TIndexDef> order = query->PSGetDefaultOrder();
    // No ORDER BY means no index definition at all, a null pointer rather than one with empty
    // fields. Otherwise the fields are joined by ";" without their alias, and the descending ones
    // are listed again: "Team DESC, p.Name" gives "Team;Name" and "Team".
    if (*c.order == '\0') {
      EXPECT_EQ(order, nullptr) << c.sql;
    } else {
      ASSERT_NE(order, nullptr) << c.sql;
      EXPECT_EQ(order->Fields, c.order) << c.sql;
      EXPECT_EQ(order->DescFields, c.descending) << c.sql;
    }
  }
}

TEST_F(ProviderStatementTest, AQueryTakesTextAndParametersAndRunsItsCommand) {
  auto query = NewQuery("SELECT * FROM Players WHERE ID = :id");
  // The addresses are compared: the provider gets the query's own list, not a copy.
  EXPECT_EQ(query->PSGetParams(), &query->Params());
  query->PSSetParams(*Params({{"id", host::Variant(2)}}));
  query->Open();
  EXPECT_EQ(query->FieldByName("Name")->AsString(), "bob");
  query->PSSetParams(host::TParams());  // an empty list keeps the values, but closes
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(query->Params()[0].Value(), host::Variant(2));
  query->PSSetCommandText("");  // kept
  EXPECT_EQ(query->PSGetTableName(), "Players");
  // The text comes before the values because a query takes its parameter list from its text. This
  // time id is 3, so "cy" turns into "x" and "bob", read through the same query before, stays.
  query->PSSetCommandText("UPDATE Players SET Name = 'x' WHERE ID = :id");
  query->PSSetParams(*Params({{"id", host::Variant(3)}}));
  query->PSExecute();
  EXPECT_EQ(query->RowsAffected(), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ann", "bob", "x"}));
}

}  // namespace
}  // namespace qbx
