/*
 * Holds a statement's named parameters and turns SQL text with colon names into text with "?"
 * markers. ParseSQL scans once from left to right, copies quoted text untouched and, with create,
 * adds each name that FindParam doesn't know. Names are compared upper-cased; AddParam and
 * CreateParam don't refuse duplicates, and a search returns the first match.
 */
#include "dataset_base/params.h"

#include <cctype>

#include "dataset_base/database_error.h"
#include "platform/casing.h"

namespace host {

namespace {

bool IsNameChar(char c) {
  // isalnum is undefined for negative values, which a plain char above 0x7F can be.
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) || c == '_' || byte >= 0x80;
}

bool IsQuote(char c) { return c == '\'' || c == '"'; }

// Index just past the quoted text starting at start; a doubled quote
// stands for one. An unterminated quote runs to the end.
std::size_t SkipQuoted(const std::string& text, std::size_t start) {
  const char quote = text[start];
  std::size_t i = start + 1;
  while (i < text.size()) {
    if (text[i] == quote) {
      // In 'it''s' the pair in the middle is stepped over, and the result is the index after the
      // last quote.
      if (i + 1 < text.size() && text[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return i;
}

}  // namespace

void TParam::SetValue(const Variant& value) {
  value_ = value;
  Bound = true;
}

void TParams::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TParams*>(&source);
  if (other == nullptr || other == this) return;
  params_.clear();
  for (const auto& param : other->params_) params_.push_back(std::make_unique<TParam>(*param));
}

TParam& TParams::AddParam() {
  params_.push_back(std::make_unique<TParam>());
  return *params_.back();
}

TParam& TParams::CreateParam(TFieldType type, const std::string& name, TParamType param_type) {
  TParam& param = AddParam();
  param.Name = name;
  param.DataType = type;
  param.ParamType = param_type;
  return param;
}

TParam* TParams::FindParam(const std::string& name) const {
  const std::string wanted = platform::UpperUtf8(name);
  for (const auto& param : params_) {
    if (platform::UpperUtf8(param->Name) == wanted) return param.get();
  }
  return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) const {
  TParam* param = FindParam(name);
  if (param == nullptr) throw DatabaseError(FormatText("Parameter '%s' not found", {name}));
  return *param;
}

void TParams::AssignValues(const TParams& source) {
  for (const auto& from : source.params_) {
    TParam* to = FindParam(from->Name);
    if (to == nullptr) continue;
    // Read before SetValue, which marks its target bound: an unbound source must leave its
    // namesake unbound.
    const bool bound = from->Bound;
    to->SetValue(from->Value());
    to->Bound = bound;
    to->DataType = from->DataType;
  }
}

std::string TParams::ParseSQL(const std::string& sql, bool create) {
  std::string out;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (IsQuote(c)) {
      const std::size_t end = SkipQuoted(sql, i);
      out.append(sql, i, end - i);
      i = end;
      continue;
    }
    if (c != ':') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < sql.size() && sql[i + 1] == ':') {
      out.push_back(':');
      i += 2;
      continue;
    }
    std::string name;
    std::size_t end = i + 1;
    if (end < sql.size() && IsQuote(sql[end])) {
      const std::size_t close = SkipQuoted(sql, end);
      // For :"ab" at 0, end is 1 and close is 5; the quote at 4 closes the name, which is the 2
      // characters from 2. Unterminated, close is 4 and no quote is taken off. For a lone quote
      // close - 1 equals end, so the opening quote isn't counted as the closing one.
      const bool terminated = close - 1 > end && sql[close - 1] == sql[end];
      name = sql.substr(end + 1, close - end - 1 - (terminated ? 1 : 0));
      end = close;
    } else {
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      name = sql.substr(i + 1, end - i - 1);
    }
    if (name.empty()) {
      // A lone colon is no parameter.
      out.push_back(':');
      // Only the colon is consumed; what follows it is scanned afresh.
      ++i;
      continue;
    }
    // :id and :ID give two markers but add one entry.
    if (create && FindParam(name) == nullptr) CreateParam(ftUnknown, name, ptInput);
    out.push_back('?');
    i = end;
  }
  return out;
}

}  // namespace host
