// Named SQL parameters and their stream form.
#include "engine/core/sql_text/sql_params.h"

#include "engine/core/base/name_case.h"
#include "engine/core/base/stream_io.h"

namespace qbx {

// Gives variant values a name, streams them, and finds them by name for the lexer. A parameter
// delegates its value to TQBXVariant and handles only the name itself, which comes first on the
// stream in both directions.
void TQBXSQLParam::LoadFromStream(TQBXStream& stream) {
  name_ = ReadLongString(stream, 11190, 11191);
  TQBXVariant::LoadFromStream(stream);
}

void TQBXSQLParam::SaveToStream(TQBXStream& stream) const {
  WriteLongString(stream, name_, 11192, 11193);
  TQBXVariant::SaveToStream(stream);
}

void TQBXSQLParam::Assign(const TQBXVariant& other, bool copy) {
  if (&other == this) return;
  TQBXVariant::Assign(other, copy);
  if (const auto* param = dynamic_cast<const TQBXSQLParam*>(&other)) name_ = param->name_;
}

TQBXSQLParam& TQBXSQLParams::AddParam() {
  // Each parameter has its own allocation, so references handed out earlier survive growth of the
  // vector.
  params_.push_back(std::make_unique<TQBXSQLParam>());
  return *params_.back();
}

TQBXSQLParam* TQBXSQLParams::FindParam(std::string_view name) {
  // The sought name is folded once, each stored name during the walk; with duplicates the earliest
  // added wins.
  const std::string upper = UpperName(name);
  for (auto& param : params_) {
    if (UpperName(param->Name()) == upper) return param.get();
  }
  return nullptr;
}

const TQBXSQLParam* TQBXSQLParams::FindParam(std::string_view name) const {
  // Casting const away is sound because the other overload only reads the list.
  return const_cast<TQBXSQLParams*>(this)->FindParam(name);
}

void TQBXSQLParams::SaveToStream(TQBXStream& stream) const {
  WriteInt32(stream, GetCount(), 11189);
  for (const auto& param : params_) param->SaveToStream(stream);
}

std::shared_ptr<TQBXVariant> FindParamValueCopy(const TQBXSQLParams& params,
                                                std::string_view name) {
  const TQBXSQLParam* param = params.FindParam(name);
  if (param == nullptr) return nullptr;
  auto value = std::make_shared<TQBXVariant>();
  // The target is a plain variant, so the parameter's name is left behind.
  value->TQBXVariant::Assign(*param, true);
  return value;
}

}  // namespace qbx
