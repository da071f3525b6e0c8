// The named parameters of an SQL text: values that the lexer copies into
// parameter tokens (:name).
//
// Stream form of one parameter (little-endian):
//   +0      4  int32 name length n in bytes
//   +4      n  name characters, no terminator (absent when n = 0)
//   +4+n       the TQBXVariant stream form of the value
// Stream form of a list: int32 count, then each parameter in list order.
// The list has a writer only; a parameter is read back one by one with
// TQBXSQLParam::LoadFromStream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/values/variant.h"

namespace qbx {

class TQBXStream;

// A typed value with a name.
class TQBXSQLParam : public TQBXVariant {
 public:
  TQBXSQLParam() = default;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Reads the name, then the value. Raises 11190 (name length, also a
  // negative one) or 11191 (name characters), then the value's own codes.
  void LoadFromStream(TQBXStream& stream) override;
  // Writes the name, then the value. Raises 11192 / 11193 for the name.
  void SaveToStream(TQBXStream& stream) const override;
  // The value as TQBXVariant::Assign; the name too when other is a parameter.
  void Assign(const TQBXVariant& other, bool copy = true) override;

 private:
  std::string name_;
};

// An ordered list that owns its parameters.
class TQBXSQLParams {
 public:
  TQBXSQLParams() = default;
  TQBXSQLParams(const TQBXSQLParams&) = delete;
  TQBXSQLParams& operator=(const TQBXSQLParams&) = delete;

  std::int32_t GetCount() const { return static_cast<std::int32_t>(params_.size()); }
  // REQUIRES: 0 <= index < GetCount().
  TQBXSQLParam& GetParam(std::int32_t index) { return *params_.at(static_cast<std::size_t>(index)); }
  const TQBXSQLParam& GetParam(std::int32_t index) const {
    return *params_.at(static_cast<std::size_t>(index));
  }
  // Appends a new empty (NULL, unnamed) parameter and returns it.
  TQBXSQLParam& AddParam();
  void Clear() { params_.clear(); }
  // The first parameter whose name equals name without regard to case; null when none.
  TQBXSQLParam* FindParam(std::string_view name);
  const TQBXSQLParam* FindParam(std::string_view name) const;
  // int32 count (11189), then each parameter's stream form.
  void SaveToStream(TQBXStream& stream) const;

 private:
  std::vector<std::unique_ptr<TQBXSQLParam>> params_;
};

// A new value assigned (copied) from the parameter called name; null when the
// list has no such parameter. Used by the lexer for parameter tokens.
std::shared_ptr<TQBXVariant> FindParamValueCopy(const TQBXSQLParams& params,
                                                std::string_view name);

}  // namespace qbx
