// The engine's one exception class and its typed message formatter.
//
// Every raise site of the engine passes a native error code of its own and a
// message; the exception appends " - Native error: " and the code, so the text
// the operator sees always ends with the code.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qbx {

// One argument of a message format: an integer, a floating value or a text.
class FormatArg {
 public:
  enum class Kind { kInteger, kFloat, kText };
  FormatArg(int v) : kind_(Kind::kInteger), integer_(v) {}
  FormatArg(unsigned v) : kind_(Kind::kInteger), integer_(v) {}
  FormatArg(long v) : kind_(Kind::kInteger), integer_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::kInteger), integer_(static_cast<std::int64_t>(v)) {}
  FormatArg(long long v) : kind_(Kind::kInteger), integer_(v) {}
  FormatArg(unsigned long long v) : kind_(Kind::kInteger), integer_(static_cast<std::int64_t>(v)) {}
  FormatArg(double v) : kind_(Kind::kFloat), float_(v) {}
  FormatArg(long double v) : kind_(Kind::kFloat), float_(v) {}
  FormatArg(const char* v) : kind_(Kind::kText), text_(v ? v : "") {}
  FormatArg(std::string_view v) : kind_(Kind::kText), text_(v) {}
  FormatArg(const std::string& v) : kind_(Kind::kText), text_(v) {}

  Kind kind() const { return kind_; }
  std::int64_t integer() const { return integer_; }
  long double floating() const { return float_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  std::int64_t integer_ = 0;
  long double float_ = 0;
  std::string_view text_;  // borrowed: lives as long as the call's arguments
};

// Applies args to a printf-style format ("%s %d %f %.5d %5d %x %%" and their
// widths and precisions). Returns nullopt when an argument does not match its
// conversion or the counts differ.
std::optional<std::string> FormatMessage(std::string_view format,
                                         std::initializer_list<FormatArg> args);

class EQBXException : public std::exception {
 public:
  // Message + " - Native error: " + code as "%.5d".
  static EQBXException Create(std::int32_t code, std::string_view message);
  // Formatted message + " - Native error: " + code as "%5d"; a format whose
  // arguments do not match gives the format + " Arguments are invalid!".
  static EQBXException CreateFmt(std::int32_t code, std::string_view format,
                                 std::initializer_list<FormatArg> args);

  std::int32_t NativeError() const { return native_error_; }
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  EQBXException(std::int32_t code, std::string message)
      : native_error_(code), message_(std::move(message)) {}

  std::int32_t native_error_;  // the raise site's native error code
  std::string message_;        // full text, ending with the code
};

}  // namespace qbx
