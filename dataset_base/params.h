// Parameters of a statement: named values written in SQL text as a colon
// and a name, and the parser that finds them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset_base/data_types.h"
#include "dataset_base/persistent.h"
#include "dataset_base/variant.h"

namespace host {

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  std::string Name;
  TFieldType DataType = ftUnknown;
  TParamType ParamType = ptUnknown;
  // Set when a value was given (not taken from a master dataset).
  bool Bound = false;

  const Variant& Value() const { return value_; }
  // Stores the value and marks the parameter bound.
  void SetValue(const Variant& value);
  void Clear() { value_ = Variant(); }
  // No value, or a Null one.
  bool IsNull() const { return value_.IsNull(); }

 private:
  Variant value_;
};

class TParams : public TPersistent {
 public:
  TParams() = default;

  // Copies every parameter of another list.
  void Assign(const TPersistent& source) override;

  int Count() const { return static_cast<int>(params_.size()); }
  TParam& operator[](int index) const { return *params_[index]; }
  TParam& AddParam();
  TParam& CreateParam(TFieldType type, const std::string& name, TParamType param_type);
  void Clear() { params_.clear(); }
  // The parameter of that name (case-insensitive), or null.
  TParam* FindParam(const std::string& name) const;
  // Raises DatabaseError "Parameter '%s' not found".
  TParam& ParamByName(const std::string& name) const;
  // Each parameter of source that has a namesake here passes its value,
  // type and bound flag to it.
  void AssignValues(const TParams& source);

  // Finds the parameters of sql: a colon followed by a name (letters,
  // digits, '_' and any non-ASCII byte, or a quoted name); "::" stands for
  // one colon; quoted strings are skipped. With create, a parameter is
  // added for each name not yet in the list. Returns sql with every
  // parameter replaced by "?" and each "::" by ":".
  std::string ParseSQL(const std::string& sql, bool create);

 private:
  std::vector<std::unique_ptr<TParam>> params_;
};

}  // namespace host
