// Autoincrement sequence definitions and their list.
//
// Stream form of a sequence (little-endian), after the base part of
// meta_object_defs.h:
//   +0   1  data type (storage type)
//   +1   8  int64 minimum value (a cycled sequence restarts here)
//   +9   8  int64 maximum value
//   +17  8  int64 current value (the value handed out last)
//   +25  8  int64 increment
//   +33  1  cycled flag
// The list itself writes and reads only its int32 count; the table-data
// layer stores the sequences.
#pragma once

#include <cstdint>

#include "engine/core/schema/meta_object_defs.h"
#include "engine/core/values/field_types.h"

namespace qbx {

class TQBXSequenceDef : public TQBXMetaObjectDef {
 public:
  void Assign(const TQBXMetaObjectDef& source) override;
  void LoadFromStream(TQBXStream& stream) override;
  void SaveToStream(TQBXStream& stream) const override;
  std::string_view ClassName() const override { return "TQBXSequenceDef"; }

  // Adds the increment to the current value and returns it. Past the maximum
  // a cycled sequence restarts at its minimum; an uncycled one raises 30009
  // (the current value keeps the value past the maximum). An int64 overflow
  // raises EIntOverflow.
  virtual std::int64_t NextValue();

  BaseFieldType DataType = kBaseUInt32;
  std::int64_t MinValue = 0;
  std::int64_t MaxValue = 4294967295LL;
  std::int64_t CurrentValue = 0;
  std::int64_t Increment = 1;
  bool Cycled = true;
};

class TQBXSequenceDefs : public TQBXMetaObjectDefs {
 public:
  TQBXMetaObjectDef& InternalAddCreated() override { return AddSequenceDef(); }
  std::string_view ClassName() const override { return "TQBXSequenceDefs"; }

  TQBXSequenceDef& AddSequenceDef();
  // Raises EListError for n outside the list.
  TQBXSequenceDef& GetSequenceDef(std::int32_t n);
};

}  // namespace qbx
