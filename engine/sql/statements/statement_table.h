// The first-keyword table: which statement class the opening words of a
// statement choose. The dispatch rules are fixed here; the statement classes
// register themselves for the statements they implement.
//
//   first token      second token          statement
//   ALTER            TABLE                 kAlterTable
//   COMMIT           -                     kCommit
//   CREATE           TABLE                 kCreateTable
//   CREATE           UNIQUE or INDEX       kCreateIndex
//   DELETE           -                     kDelete
//   DROP             TABLE                 kDropTable
//   DROP             INDEX                 kDropIndex
//   INSERT           -                     kInsert
//   RENAME           any (TABLE skipped)   kRenameTable
//   ROLLBACK         -                     kRollback
//   SELECT or "("    -                     kQueryExpression
//   START            -                     kStartTransaction
//   UPDATE           -                     kUpdate
//
// With a second token the statement's parse starts at it (after TABLE for
// RENAME TABLE); otherwise at the first token.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

#include "engine/sql/statements/sql_command.h"

namespace qbx {

enum class TQBXStatementKind : std::size_t {
  kAlterTable,
  kCommit,
  kCreateTable,
  kCreateIndex,
  kDelete,
  kDropTable,
  kDropIndex,
  kInsert,
  kRenameTable,
  kRollback,
  kQueryExpression,
  kStartTransaction,
  kUpdate,
};
inline constexpr std::size_t kStatementKindCount = 13;

// Makes a statement parsed from the lexer's current token.
using TQBXStatementFactory =
    std::function<std::unique_ptr<TQBXSQLCommand>(TQBXLexer&, const TQBXSQLContext&)>;

class TQBXStatementTable {
 public:
  // The class of kind; one registered before is replaced.
  void Register(TQBXStatementKind kind, TQBXStatementFactory factory);
  template <typename Statement>
  void Register(TQBXStatementKind kind) {
    Register(kind, &TQBXSQLCommand::Create<Statement>);
  }

  // Reads the opening words from the lexer's current token and makes the
  // statement they choose, parsed. Raises 30154 when the first token is
  // neither a reserved word nor "(", 30153 for a reserved word that opens no
  // statement (or one no class is registered for); 30147, 30149, 30151
  // "Object type keyword expected" after CREATE, DROP, ALTER; 30148, 30150,
  // 30152, 30353 "Unexpected end of SQL command" when CREATE, DROP, ALTER,
  // RENAME end the text.
  std::unique_ptr<TQBXSQLCommand> CreateStatement(TQBXLexer& lexer,
                                                  const TQBXSQLContext& query) const;

 private:
  std::array<TQBXStatementFactory, kStatementKindCount> factories_;  // by kind; empty: none
};

}  // namespace qbx
