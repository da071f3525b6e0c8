/*
 * Runs SQL text that a provider hands over, using a temporary query set up with the asking
 * dataset's database and session. The text is rewritten twice in a fixed order: first the lexer's
 * tokens are written back in the engine's form, then each "?" becomes a named parameter. Renaming
 * touches a copy of the parameters, so the caller's keep their names.
 */
#include "engine/sql/query/provider_statement.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/sql_text/sql_lexer.h"
#include "engine/core/sql_text/sql_params.h"
#include "engine/dataset/cursor_dataset/provider_statements.h"
#include "engine/sql/query/query.h"

namespace qbx {

namespace {

// The token as the engine's SQL writes it, followed by a blank.
std::string WrittenToken(const TToken& token) {
  switch (token.type) {
    // A quote inside the text is doubled, so a"b is written as "a""b" and reads back as one
    // string.
    case tktQuotedString: {
      std::string text = "\"";
      for (const char c : token.text) text += c == '"' ? std::string("\"\"") : std::string(1, c);
      return text + "\" ";
    }
    case tktBracketedString:
      return "[" + token.text + "] ";
    case tktParameter:
      return ":" + token.text + " ";
    default:
      return token.text + " ";
  }
}

int RunProviderStatement(const TQBXDataSet& dataset, const std::string& sql,
                         const host::TParams& params, std::unique_ptr<host::TDataSet>* result_set) {
  auto query = std::make_unique<TQBXQuery>();
  query->SetDatabaseName(dataset.DatabaseName());
  query->SetSessionName(dataset.SessionName());
  if (dataset.InMemory()) query->SetInMemory(true);
  host::TParams renamed;
  renamed.Assign(params);
  std::string text = ProviderSQLToEngineSQL(sql, params);
  if (renamed.Count() > 0) text = BindPlaceholders(text, renamed);
  // Changing the text rebuilds the query's Params from the names found in it, so the values are
  // assigned only afterwards.
  query->SetSQLText(text);
  query->Params().Assign(renamed);
  query->ExecSQL();
  // Read before the move below, which leaves query null.
  const int rows = query->RowsAffected();
  if (result_set != nullptr) *result_set = std::move(query);
  return rows;
}

}  // namespace

std::string ProviderSQLToEngineSQL(const std::string& sql, const host::TParams& params) {
  // The lexer looks the parameters up by name; their values play no part here.
  TQBXSQLParams names;
  for (int i = 0; i < params.Count(); ++i) names.AddParam().SetName(params[i].Name);
  TQBXLexer lexer(sql, &names);
  std::string text;
  while (lexer.NextStatement()) {
    const std::vector<TToken>& tokens = lexer.Tokens();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const TToken& token = tokens[i];
      // A quoted string holding just "@" is data, not a marker, and an "@" that ends the statement
      // has no name after it; both are written as they stand.
      if (token.type != tktQuotedString && token.text == "@" && i + 1 < tokens.size()) {
        // "@ name @": the name in brackets; the closing "@" is dropped.
        text += "[" + tokens[i + 1].text + "] ";
        i += 1;
        if (i + 1 < tokens.size() && tokens[i + 1].type != tktQuotedString &&
            tokens[i + 1].text == "@") {
          i += 1;
        }
      } else if (token.text.empty() && token.type != tktQuotedString) {
        text += ' ';
      } else {
        text += WrittenToken(token);
      }
    }
    text += ";\n";
  }
  return text;
}

std::string BindPlaceholders(const std::string& sql, host::TParams& params) {
  std::string text;
  int n = 0;
  char quote = 0;  // the closing character of the string or name we are in
  for (const char c : sql) {
    if (quote != 0) {
      // A doubled quote closes the string and reopens it at the next character, so the "?" in
      // 'it''s ?' stays text.
      if (c == quote) quote = 0;
      text += c;
    } else if (c == '"' || c == '\'' || c == '[') {
      quote = c == '[' ? ']' : c;
      text += c;
    } else if (c == '?' && n < params.Count()) {
      // With two parameters, "a = ? and b = ?" becomes "a = :P0 and b = :P1".
      params[n].Name = 'P';
      params[n].Name += std::to_string(n);
      text += ':';
      text += params[n].Name;
      ++n;
    } else {
      text += c;
    }
  }
  return text;
}

void RegisterProviderStatements() {
  // The static's initialiser runs once, so every query constructor can call this.
  static const bool registered = [] {
    RegisterProviderStatementRunner(&RunProviderStatement);
    return true;
  }();
  (void)registered;
}

}  // namespace qbx
