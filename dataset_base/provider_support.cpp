/*
 * Picks out of SQL text the one table a query reads and the index its ORDER BY amounts to, selects
 * index definitions by option, and answers the two command methods with a DatabaseError. SqlWords
 * cuts the text into words, and TableNameFromSQL and IndexForOrderBy walk that list looking for
 * keywords rather than parsing the grammar. Where they find nothing to go on, they return an empty
 * string and a null pointer.
 */
#include "dataset_base/provider_support.h"

#include <cctype>
#include <string>

#include "dataset_base/database_error.h"

namespace host {
namespace {

// The words and symbols of SQL text as far as TableNameFromSQL and
// IndexForOrderBy need them: names (a bracketed or double-quoted name
// without its quotes, a dotted name whole), single-quoted strings as one
// word "'", and each other character alone.
struct SqlWord {
  std::string text;
  bool is_name = false;
};

std::vector<SqlWord> SqlWords(const std::string& sql) {
  std::vector<SqlWord> words;
  std::size_t i = 0;
  const auto is_name_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  while (i < sql.size()) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++i;
    } else if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      std::size_t end = sql.find(close, i + 1);
      // Unclosed text runs to the end; i then lands one past the size, which ends the loop.
      if (end == std::string::npos) end = sql.size();
      if (c == '\'') {
        // Only a placeholder is kept, so a FROM or a comma inside a string can't be taken for SQL.
        words.push_back({"'", false});
      } else {
        words.push_back({sql.substr(i + 1, end - i - 1), true});
      }
      i = end + 1;
    } else if (is_name_char(c)) {
      std::size_t end = i;
      while (end < sql.size() && is_name_char(sql[end])) ++end;
      words.push_back({sql.substr(i, end - i), true});
      i = end;
    } else {
      words.push_back({std::string(1, c), false});
      ++i;
    }
  }
  return words;
}

bool IsWord(const SqlWord& word, const char* keyword) {
  // keyword has to be in upper case, as only the word's own letters are raised. Equal lengths are
  // settled first, so the loop stays inside both texts.
  if (!word.is_name || word.text.size() != std::char_traits<char>::length(keyword)) return false;
  for (std::size_t i = 0; i < word.text.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(word.text[i])) != keyword[i]) return false;
  }
  return true;
}

bool EndsClause(const SqlWord& word) {
  for (const char* keyword : {"WHERE", "GROUP", "HAVING", "ORDER", "UNION", "EXCEPT", "INTERSECT"}) {
    if (IsWord(word, keyword)) return true;
  }
  // A ")" ends the clause too: it closes a subquery whose FROM was the one found.
  return word.text == ";" || word.text == ")";
}

// The name after its last dot: a column without its table.
std::string WithoutQualifier(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

}  // namespace

int TProviderSupport::PSExecuteStatement(const std::string&, const TParams&,
                                         std::unique_ptr<TDataSet>*) {
  throw DatabaseError("This dataset cannot run SQL statements");
}

void TProviderSupport::PSExecute() { throw DatabaseError("This dataset has no command to run"); }

std::vector<TIndexDef> SelectIndexDefs(const TIndexDefs& defs, TIndexOptions types) {
  std::vector<TIndexDef> selected;
  for (int i = 0; i < defs.Count(); ++i) {
    // A types of 0 selects everything; otherwise one shared option is enough. The definitions are
    // copied, so the result doesn't follow later changes to defs.
    if (types == 0 || (defs[i].Options & types) != 0) selected.push_back(defs[i]);
  }
  return selected;
}

}  // namespace host

namespace host {

std::string TableNameFromSQL(const std::string& sql) {
  const std::vector<SqlWord> words = SqlWords(sql);
  std::size_t i = 0;
  while (i < words.size() && !IsWord(words[i], "FROM")) ++i;
  // A subquery after FROM puts "(" here, which is no name.
  if (i + 1 >= words.size() || !words[i + 1].is_name) return std::string();
  const std::string table = words[i + 1].text;
  // One table only: no second one after a comma or a JOIN before the clause ends.
  for (std::size_t j = i + 2; j < words.size() && !EndsClause(words[j]); ++j) {
    // "FROM orders o WHERE" goes through and yields orders; "FROM orders o, items" or a LEFT JOIN
    // yields an empty string.
    if (words[j].text == "," || IsWord(words[j], "JOIN") || words[j].text == "(") {
      return std::string();
    }
  }
  return table;
}

std::unique_ptr<TIndexDef> IndexForOrderBy(const std::string& sql) {
  const std::vector<SqlWord> words = SqlWords(sql);
  std::size_t i = 0;
  while (i + 1 < words.size() && !(IsWord(words[i], "ORDER") && IsWord(words[i + 1], "BY"))) ++i;
  if (i + 1 >= words.size()) return nullptr;
  auto index = std::make_unique<TIndexDef>();
  const auto append = [](std::string& list, const std::string& name) {
    if (!list.empty()) list += ';';
    list += name;
  };
  for (i += 2; i < words.size() && words[i].text != ";"; ++i) {
    if (!words[i].is_name || IsWord(words[i], "ASC") || IsWord(words[i], "DESC") ||
        IsWord(words[i], "DESCENDING") || IsWord(words[i], "ASCENDING")) {
      continue;
    }
    const std::string field = WithoutQualifier(words[i].text);
    append(index->Fields, field);
    // The direction follows its field, so it is looked up one word ahead and then passed over by
    // the next round: "ORDER BY o.Name DESC, Id" gives Fields "Name;Id" and DescFields "Name".
    if (i + 1 < words.size() && (IsWord(words[i + 1], "DESC") || IsWord(words[i + 1], "DESCENDING"))) {
      append(index->DescFields, field);
    }
  }
  if (index->Fields.empty()) return nullptr;
  return index;
}

}  // namespace host
