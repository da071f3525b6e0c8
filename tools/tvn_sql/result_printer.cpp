#include "tools/tvn_sql/result_printer.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/base/exception.h"
#include "dataset_base/dataset.h"
#include "dataset_base/field.h"
#include "dataset_base/fields.h"

namespace tvn_sql {

namespace {

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

constexpr std::string_view kCodeSuffix = " - Native error: ";

// The engine's messages end in " - Native error: <code>"; the code leads
// the line instead.
std::string WithoutCodeSuffix(const std::string& message) {
  const std::size_t suffix = message.rfind(kCodeSuffix);
  return suffix == std::string::npos ? message : message.substr(0, suffix);
}

// The code an engine message carries in its suffix, also when the dataset
// layer passed the message on in an error of its own; 0 without one.
std::int32_t CodeInSuffix(const std::string& message) {
  const std::size_t suffix = message.rfind(kCodeSuffix);
  if (suffix == std::string::npos) return 0;
  const std::string digits = message.substr(suffix + kCodeSuffix.size());
  if (digits.empty() || digits.size() > 6 ||
      digits.find_first_not_of(" 0123456789") != std::string::npos) {
    return 0;
  }
  return static_cast<std::int32_t>(std::stol(digits));
}

// An expression column's name is "Expr" and a random number, new in every
// run: shown as "Expr" and its place, a script's output reads the same from
// run to run. (An alias of that very shape is shown by its place too.)
std::string ShownFieldName(const std::string& name, int position) {
  constexpr std::string_view kExpressionPrefix = "Expr";
  const bool generated = name.size() > kExpressionPrefix.size() &&
                         name.starts_with(kExpressionPrefix) &&
                         name.find_first_not_of("0123456789", kExpressionPrefix.size()) ==
                             std::string::npos;
  return generated ? std::string(kExpressionPrefix) + std::to_string(position + 1) : name;
}

void PrintErrorLine(std::int32_t code, const std::string& message, std::ostream& out) {
  out << "ERROR " << code << ": " << Escaped(message) << '\n';
}

}  // namespace

void PrintResult(host::TDataSet& dataset, std::ostream& out) {
  host::TFields& fields = dataset.Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    if (i > 0) out << '\t';
    out << Escaped(ShownFieldName(fields[i]->FieldName(), i));
  }
  out << '\n';
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    for (int i = 0; i < fields.Count(); ++i) {
      if (i > 0) out << '\t';
      const host::TField& field = *fields[i];
      out << (field.IsNull() ? std::string("NULL") : Escaped(field.AsString()));
    }
    out << '\n';
  }
  out << '\n';
}

void PrintRowsAffected(long long rows, std::ostream& out) {
  out << "Rows affected: " << rows << '\n';
}

void PrintError(const std::exception_ptr& error, std::ostream& out) {
  try {
    std::rethrow_exception(error);
  } catch (const qbx::EQBXException& engine_error) {
    PrintErrorLine(engine_error.NativeError(), WithoutCodeSuffix(engine_error.Message()), out);
  } catch (const std::exception& other) {
    const std::string message = other.what();
    PrintErrorLine(CodeInSuffix(message), WithoutCodeSuffix(message), out);
  } catch (...) {
    PrintErrorLine(0, "unknown error", out);
  }
}

}  // namespace tvn_sql
