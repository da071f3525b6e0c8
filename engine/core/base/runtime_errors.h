// The host run-time's own error classes, raised where the engine relies on
// the run time to refuse something (an integer overflow, a range check, a
// division by zero, a failed text conversion, an operating-system failure).
//
// They are deliberately not EQBXException: several engine layers wrap
// "any host error" into an engine code of their own while letting engine
// errors pass unchanged, so the two families must stay apart.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace qbx {

// Base of every host run-time error; carries the message text only.
class EHostError : public std::exception {
 public:
  explicit EHostError(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;  // the text the operator sees
};

// Integer arithmetic failures.
class EIntError : public EHostError {
 public:
  using EHostError::EHostError;
};
class EIntOverflow : public EIntError {
 public:
  EIntOverflow() : EIntError("Integer overflow") {}
};
class ERangeError : public EIntError {
 public:
  ERangeError() : EIntError("Range check error") {}
};
class EDivByZero : public EIntError {
 public:
  EDivByZero() : EIntError("Division by zero") {}
};

// Floating-point failures.
class EMathError : public EHostError {
 public:
  using EHostError::EHostError;
};
class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};
class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("Floating point division by zero") {}
};
class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Floating point overflow") {}
};
class EUnderflow : public EMathError {
 public:
  EUnderflow() : EMathError("Floating point underflow") {}
};

// The system refused memory.
class EOutOfMemory : public EHostError {
 public:
  EOutOfMemory() : EHostError("Out of memory") {}
};

// A text that does not convert to the wanted type; the text says which.
class EConvertError : public EHostError {
 public:
  using EHostError::EHostError;
};

// A list index outside the list: "List index out of bounds (%d)".
class EListError : public EHostError {
 public:
  explicit EListError(long long index);
};

// Stream failures of the host stream class's raising reads and writes.
class EStreamError : public EHostError {
 public:
  using EHostError::EHostError;
};
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
};
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
};

// A file that cannot be created or opened:
// "Cannot create file \"<name>\". <reason>" / "Cannot open file \"<name>\". <reason>".
class EFCreateError : public EStreamError {
 public:
  EFCreateError(std::string_view file_name, std::string_view reason);
};
class EFOpenError : public EStreamError {
 public:
  EFOpenError(std::string_view file_name, std::string_view reason);
};

// An operating-system call that failed: "System Error.  Code: <errno>.\n<strerror>".
class EOSError : public EHostError {
 public:
  explicit EOSError(int error_code);
  int ErrorCode() const { return error_code_; }

 private:
  int error_code_;  // errno of the failed call
};

// The operation was cancelled by its caller: "Operation aborted".
class EAbort : public EHostError {
 public:
  EAbort() : EHostError("Operation aborted") {}
};

}  // namespace qbx
