// START TRANSACTION, COMMIT [NOFLUSH] and ROLLBACK: each hands the
// transaction to the database component the query works on, whose session
// keeps it open across statements and texts until a COMMIT or ROLLBACK.
#pragma once

#include <cstdint>

#include "engine/sql/statements/sql_command.h"

namespace qbx {

class TQBXStartTransaction : public TQBXSQLCommand {
 public:
  TQBXStartTransaction(TQBXLexer& lexer, const TQBXSQLContext& query)
      : TQBXSQLCommand(lexer, query) {}
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;

 protected:
  void Parse() override;
};

class TQBXCommit : public TQBXSQLCommand {
 public:
  TQBXCommit(TQBXLexer& lexer, const TQBXSQLContext& query) : TQBXSQLCommand(lexer, query) {}
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;

  std::uint8_t Flush = 1;  // NOFLUSH clears it

 protected:
  void Parse() override;
};

// Nothing is parsed after ROLLBACK.
class TQBXRollback : public TQBXSQLCommand {
 public:
  TQBXRollback(TQBXLexer& lexer, const TQBXSQLContext& query) : TQBXSQLCommand(lexer, query) {}
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;
};

}  // namespace qbx
