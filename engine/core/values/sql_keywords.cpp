// The reserved-word table and its lookup.
#include "engine/core/values/sql_keywords.h"

#include <string>
#include <unordered_map>

#include "engine/core/base/runtime_errors.h"

namespace qbx {

// Turns a word into its reserved-word id and an id back into its text. The array is the single
// source for both directions: an entry's position is its id, and the hash index behind the word
// lookup is built from the array on first use. The lookup upper-cases the word it is given but not
// the table, so an entry has to be written in upper case to be found. Inserting or moving an entry
// shifts the ids of those after it, and the order is not strictly alphabetical (HEX stands before
// HAVING), so a binary search over it would miss words.
const std::array<std::string_view, kSQLKeywordCount> SQLKeywords = {
    // 0-9
    "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS",
    // 10-19
    "ASC", "ASSERTION", "AT", "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH",
    "BOTH",
    // 20-29
    "BY", "CASCADE", "CASCADED", "CASE", "CAST", "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH",
    "CHARACTER_LENGTH",
    // 30-39
    "CHECK", "CLOSE", "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONNECT",
    "CONNECTION", "CONSTRAINT",
    // 40-49
    "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT",
    "CURRENT_DATE", "CURRENT_TIME",
    // 50-59
    "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL",
    "DECLARE", "DEFAULT",
    // 60-69
    "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS",
    "DISCONNECT", "DISTINCT", "DOMAIN",
    // 70-79
    "DOUBLE", "DROP", "ELSE", "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC",
    "EXECUTE",
    // 80-89
    "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN",
    "FOUND",
    // 90-99
    "FROM", "FULL", "GET", "GLOBAL", "GO", "GOTO", "GRANT", "GROUP", "HEX", "HAVING",
    // 100-109
    "HOUR", "IDENTITY", "IF", "IMMEDIATE", "IN", "INDICATOR", "INITIALLY", "INNER", "INPUT",
    "INSENSITIVE",
    // 110-119
    "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISNULL", "ISOLATION",
    "JOIN",
    // 120-129
    "KEY", "LANGUAGE", "LAST", "LEADING", "LEFT", "LEVEL", "LIKE", "LOCAL", "LOWER", "MATCH",
    // 130-139
    "MAX", "MEMORY", "MIME64", "MIN", "MINUS", "MINUTE", "MODULE", "MONTH", "NAMES", "NATIONAL",
    // 140-149
    "NATURAL", "NCHAR", "NEXT", "NO", "NOFLUSH", "NOT", "NULL", "NULLIF", "NUMERIC",
    "OCTET_LENGTH",
    // 150-159
    "OF", "ON", "ONLY", "OPEN", "OPTION", "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS",
    // 160-169
    "PAD", "PARTIAL", "POSITION", "PRECISION", "PREPARE", "PRESERVE", "PRIMARY", "PRIOR",
    "PRIVILEGES", "PROCEDURE",
    // 170-179
    "PUBLIC", "READ", "REAL", "REFERENCES", "RELATIVE", "RESTRICT", "REVOKE", "RIGHT",
    "ROLLBACK", "ROWS",
    // 180-189
    "SCHEMA", "SCROLL", "SECOND", "SECTION", "SELECT", "SESSION", "SESSION_USER", "SET", "SIZE",
    "SMALLINT",
    // 190-199
    "SOME", "SPACE", "SQL", "SQLCODE", "SQLERROR", "SQLSTATE", "START", "SUBSTRING", "SUM",
    "SYSTEM_USER",
    // 200-209
    "TABLE", "TEMPORARY", "THEN", "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO",
    "TOP", "TRAILING",
    // 210-219
    "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN",
    "UPDATE", "UPPER",
    // 220-229
    "USAGE", "USER", "USING", "VALUE", "VALUES", "VARCHAR", "VARYING", "VIEW", "WHEN",
    "WHENEVER",
    // 230-239
    "WHERE", "WITH", "WORK", "WRITE", "YEAR", "ZONE", "PASSWORD", "BLOBBLOCKSIZE",
    "BLOBCOMPRESSIONMODE", "BLOBCOMPRESSIONALGORITHM",
    // 240-249
    "LASTAUTOINC", "MODIFY", "NEW", "INDEX", "NOCASE", "LTRIM", "RTRIM", "POS", "LENGTH",
    "SYSDATE",
    // 250-259
    "NOW", "TOBLOB", "TODATE", "TOSTRING", "AUTOINDEXES", "NOAUTOINDEXES", "INCREMENT",
    "LASTVALUE", "MAXVALUE", "MINVALUE",
    // 260-269
    "CYCLED", "NOMAXVALUE", "NOMINVALUE", "NOCYCLED", "INITIALVALUE", "RENAME", "QUARTER",
    "WEEKDAY", "DAYOFWEEK", "DAYNAME",
    // 270-271
    "MONTHNAME", "MSECOND",
};

namespace {

// The index is a function-local static, so the first call builds it and the language guarantees
// that concurrent first calls wait for that one build. Later calls just read it.
const std::unordered_map<std::string_view, std::uint16_t>& KeywordIndex() {
  static const std::unordered_map<std::string_view, std::uint16_t> index = [] {
    std::unordered_map<std::string_view, std::uint16_t> map;
    // The keys are views of the table's own literals, so the map copies no text and its keys stay
    // valid as long as the program runs.
    for (std::uint16_t id = 0; id < kSQLKeywordCount; ++id) {
      map.emplace(SQLKeywords[id], id);  // emplace keeps the first equal entry
    }
    return map;
  }();
  return index;
}

}  // namespace

// Upper-cases the word into a local buffer and looks that up in the index. For example "and"
// becomes "AND" and gives 6, while an ordinary identifier gives kNoKeyword.
std::uint16_t FindSQLKeyword(std::string_view word) {
  constexpr std::size_t kLongestLookedUp = 32;
  // This test has to come before the copy, because it is what keeps the loop inside the buffer.
  // The longest entry, BLOBCOMPRESSIONALGORITHM, has 24 characters, so no reserved word is turned
  // away here. An entry longer than 32 would need a larger limit to be found.
  if (word.empty() || word.size() > kLongestLookedUp) return kNoKeyword;
  // Reserved words are plain ASCII, so ASCII upper-casing is exact here and no
  // locale can make a non-ASCII word equal to one of them. The copy stays on
  // the stack: every word of every statement and filter comes through here.
  char upper[kLongestLookedUp];
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    // Characters other than a to z pass unchanged, so the underscore in BIT_LENGTH and the hyphen
    // in END-EXEC take part in the match.
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const auto& index = KeywordIndex();
  // The buffer has no terminator, so the view needs the explicit length. It refers to the stack
  // and serves for this search alone.
  auto it = index.find(std::string_view(upper, word.size()));
  return it == index.end() ? kNoKeyword : it->second;
}

// The reverse of FindSQLKeyword for real ids. Its "not found" answer is not accepted here:
// kNoKeyword is 272, equal to the table size, and raises ERangeError.
std::string_view KeywordText(int n) {
  // The parameter is signed, so a negative number is caught here before the cast below would turn
  // it into a huge index.
  if (n < 0 || n >= static_cast<int>(kSQLKeywordCount)) throw ERangeError();
  return SQLKeywords[static_cast<std::size_t>(n)];
}

}  // namespace qbx
