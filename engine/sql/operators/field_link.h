// TQBXFieldLink: one output column of a relational operator and where its
// value comes from: a column of an input operator, a field of a dataset or
// a computed expression.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/values/field_types.h"

namespace qbx {

class TQBXAOBase;
class TQBXDataSet;
class TQBXExpression;

struct TQBXFieldLink {
  std::string Name;          // inside the tree and in the result table
  std::string DisplayName;   // shown in the result; empty until set
  std::string OriginalName;  // before renaming for uniqueness
  std::string TableName;     // base table the column comes from; empty when computed
  std::string TableAlias;    // its correlation name
  AdvancedFieldType DataType = kAdvNone;
  std::int32_t Precision = 0;
  std::int32_t Size = 0;  // declared size
  std::uint8_t BlobCompressionAlgorithm = 0;
  std::uint8_t BlobCompressionMode = 0;
  std::int32_t BlobBlockSize = 0;
  TQBXAOBase* SourceOperator = nullptr;  // borrowed: the input read from
  TQBXDataSet* SourceDataSet = nullptr;  // borrowed: the dataset read from
  bool Hidden = true;                    // not an output column (yet)
  std::int32_t SourceFieldNo = -1;       // column of SourceOperator / table field of SourceDataSet
  bool IsExpression = false;
  bool IsAggregated = false;
  // Shared so that a column selected twice can be copied; only the
  // operator's own columns hold one.
  std::shared_ptr<TQBXExpression> Expression;
};

}  // namespace qbx
