// Fuzz target: the SQL lexer over any text, every statement and token.
#include <string>

#include "engine/core/sql_text/sql_lexer.h"
#include "fuzz/fuzz_support.h"

using namespace qbx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ReadRefusingDamage([&] {
    // The length is passed along because the input has no terminating zero, and zero bytes inside
    // it must reach the lexer too.
    TQBXLexer lexer(std::string(reinterpret_cast<const char*>(data), size), nullptr);
    while (lexer.NextStatement()) {
      // Tokens are read and dropped; the inner loop must run out before the outer one asks for the
      // next statement.
      TToken token;
      while (lexer.GetNextToken(token)) {
      }
    }
  });
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  // The second text holds two statements, the last without a semicolon.
  seeds.AddTexts("sql", {"SELECT Name, Score FROM Players WHERE Score > 10 ORDER BY Name DESC;",
                         "INSERT INTO \"Players\" (ID, Name) VALUES (1, 'O''Brien'); DELETE FROM Bans",
                         "UPDATE Players SET Score = Score + :bonus WHERE Name LIKE 'a%' -- comment\n",
                         "CREATE TABLE T (ID INTEGER PRIMARY KEY, Name VARCHAR(20)) /* block */",
                         "SELECT 1.5e3, -2, [bracketed name], x'00ff' FROM T"});
}
