// Errors of the zlib and bzip2 whole-buffer calls.
//
// These are host errors, not engine exceptions: the block dispatcher catches them and
// turns them into its own engine error codes.
#pragma once

#include <string>

#include "engine/core/base/runtime_errors.h"

namespace qbx {

// A negative zlib result: "ZLib error <code>: <text>", and " - <detail>" when
// the call says why.
class ECompressionError : public EHostError {
 public:
  explicit ECompressionError(int code);
  ECompressionError(int code, const std::string& detail);
  int Code() const { return code_; }

 private:
  int code_;  // the zlib result
};

// A negative bzip2 result while compressing: "error <code>".
class EBZCompressionError : public EHostError {
 public:
  explicit EBZCompressionError(int code);
  int Code() const { return code_; }

 private:
  int code_;  // the bzip2 result
};

// A negative bzip2 result while decompressing: "error <code>", and
// " - <detail>" when the call says why.
class EBZDecompressionError : public EHostError {
 public:
  explicit EBZDecompressionError(int code);
  EBZDecompressionError(int code, const std::string& detail);
  int Code() const { return code_; }

 private:
  int code_;  // the bzip2 result
};

// libbzip2's internal consistency failure: "Compression Error <code>".
class EBZip2Error : public EHostError {
 public:
  explicit EBZip2Error(int code);
  int Code() const { return code_; }

 private:
  int code_;  // the library's internal error number
};

// zlib's standard text for a result code ("need dictionary", "data error", ...);
// empty for 0 and for codes zlib does not name.
std::string ZlibErrorText(int code);

}  // namespace qbx
