// Constant nodes and the value copy the computing nodes share.
#include "engine/core/expressions/expr_nodes.h"

namespace qbx {

void CopyExprValue(TQBXVariant& target, const TQBXVariant& value) {
  if (&target == &value) return;
  if (value.IsNull()) {
    // Marking NULL keeps the block for the next present value; only a change
    // of type needs the value cleared.
    if (target.DataType() == value.DataType()) {
      target.SetNull();
    } else {
      target.Clear(value.DataType());
    }
    return;
  }
  target.SetData(value.Data(), value.DataSize(), true, value.DataType());
}

TQBXExprNodeConst::TQBXExprNodeConst(BaseFieldType type) {
  kind_ = kKind;
  result_.Clear(type);
}

bool TQBXExprNodeConst::ValueInPlace(TQBXValueView& view) {
  const BaseFieldType type = result_.DataType();
  if (!(IsPlainFixedType(type) || IsCharOrStringType(type))) return false;
  view.type = result_.DataType();
  view.null = result_.IsNull();
  view.data = result_.Data();
  view.size = result_.IsNull() ? 0 : result_.DataSize();
  return true;
}

AdvancedFieldType TQBXExprNodeConst::GetDataType() {
  return BaseToAdvancedType(result_.DataType());
}

std::int32_t TQBXExprNodeConst::GetDataSize() {
  if (result_.IsNull() || !result_.IsString()) return 0;
  return result_.DataSize() - (result_.IsWide() ? 2 : 1);
}

}  // namespace qbx
