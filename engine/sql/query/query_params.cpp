// The query's parameters on their way into a run: values from the master
// data source, then the host parameters as the processor's typed values.
#include <cstdint>
#include <string>

#include "engine/core/cursor/cursor.h"
#include "engine/sql/statements/sql_processor.h"
#include "engine/core/values/field_types.h"
#include "engine/dataset/cursor_dataset/host_variant_values.h"
#include "engine/sql/query/query.h"
#include "dataset_base/data_source.h"
#include "dataset_base/field.h"

namespace qbx {

namespace {

bool IsBlobParam(const host::TParam& param) {
  return param.DataType == host::ftBlob || param.DataType == host::ftGraphic;
}

// The bytes of a BLOB parameter's value, copied.
void SetBlobValue(const host::Variant& value, TQBXVariant& target) {
  if (value.kind() == host::Variant::Kind::Bytes) {
    const auto& bytes = value.AsBytes();
    target.SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()), true, kBaseBlob);
  } else if (value.kind() == host::Variant::Kind::String) {
    const std::string& text = value.AsString();
    target.SetData(text.data(), static_cast<std::int32_t>(text.size()), true, kBaseBlob);
  } else {
    HostToEngineValue(value, target);
    target.ConvertTo(kBaseBlob);
  }
}

void ToEngineParam(const host::TParam& param, TQBXSQLParam& target) {
  target.SetName(param.Name);
  if (param.IsNull()) return;
  // A type given to the parameter must be one the engine has; a value
  // without one keeps its own.
  if (param.DataType != host::ftUnknown) {
    FieldTypeToAdvancedType(static_cast<TFieldType>(param.DataType));
  }
  if (IsBlobParam(param)) {
    SetBlobValue(param.Value(), target);
  } else {
    HostToEngineValue(param.Value(), target);
  }
}

}  // namespace

void TQBXQuery::SetParamsFromMaster() {
  host::TDataSet* master = DataSource()->DataSet();
  if (master == nullptr) return;
  master->FieldDefs().Update();
  for (int i = 0; i < params_.Count(); ++i) {
    host::TParam& param = params_[i];
    if (param.Bound) continue;
    // The master's value is taken again on every run: it stays unbound.
    param.SetValue(master->FieldByName(param.Name)->AsVariant());
    param.Bound = false;
  }
}

void TQBXQuery::BindParamsAndRun(RunResult result) {
  // The statements the run replaces own the table the old result reads.
  BorrowedCursor = nullptr;
  result_cursor_.reset();
  if (params_.Count() > 0) {
    processor_->Params.Clear();
    for (int i = 0; i < params_.Count(); ++i) ToEngineParam(params_[i], processor_->Params.AddParam());
  }
  if (result == RunResult::kIgnored) {
    no_result_ = !processor_->Execute();
    return;
  }
  result_cursor_ = processor_->ExecuteStatements();
  no_result_ = result_cursor_ == nullptr;
  SetReadOnly(processor_->ResultReadOnly);
  if (result_cursor_ != nullptr) KeepCursorFieldDefs = result_cursor_->Projected;
  BorrowedCursor = result_cursor_.get();
}

}  // namespace qbx
