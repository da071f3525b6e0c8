#include "engine/sql/changes/field_assignment.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/interchange_variant.h"
#include "engine/core/values/var_bytes.h"
#include "dataset_base/binary_fields.h"
#include "dataset_base/dataset.h"

namespace qbx {

namespace {

// The bytes a byte-string field receives: a variable byte string's content
// without its length word, a text without its terminator, anything else as
// it is stored.
std::vector<std::uint8_t> ByteContent(const TQBXVariant& value) {
  const std::uint8_t* data = value.Data();
  const BaseFieldType type = value.DataType();
  if (type == kBaseVarBytes) return VarBytesContent(data, value.DataSize());
  if (IsStringBaseType(type) && !IsBlobBaseType(type)) {
    const std::string text = value.GetAsString();
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }
  return std::vector<std::uint8_t>(data, data + value.DataSize());
}

// The engine's interchange form of a value as the host's own variant.
host::Variant ToHostVariant(const HostVariant& value) {
  switch (value.type) {
    case varEmpty:
      return host::Variant();
    case varNull:
      return host::Variant::Null();
    case varBoolean:
      return host::Variant(value.integer != 0);
    case varSingle:
    case varDouble:
    case varCurrency:
      return host::Variant(value.real);
    case varDate:
      return host::Variant::FromDateTime(value.real);
    case varOleStr:
      return host::Variant(value.wide_text);
    case varByteArray:
      return host::Variant(value.bytes);
    default:
      if (value.type >= varString && value.type <= varStringLast) return host::Variant(value.text);
      return host::Variant(value.integer);
  }
}

// A text keeps no terminator in a BLOB: 'abc' reads back as three bytes.
void WriteBlob(const TQBXVariant& value, host::TField& field) {
  std::unique_ptr<host::TStream> stream = field.DataSet()->CreateBlobStream(&field, host::bmWrite);
  stream->SetSize(0);
  const std::vector<std::uint8_t> bytes = ByteContent(value);
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

}  // namespace

void AssignValueToField(const TQBXVariant* value, host::TField& field) {
  if (value == nullptr) throw EQBXException::Create(30359, "Value is Null");
  if (value->IsNull()) {
    field.Clear();
    return;
  }
  switch (field.DataType()) {
    case host::ftDate:
      field.SetAsDateTime(value->GetAsDate());
      break;
    case host::ftTime:
      field.SetAsDateTime(value->GetAsTime());
      break;
    case host::ftDateTime:
    case host::ftTimeStamp:
      field.SetAsDateTime(value->GetAsDateTime());
      break;
    case host::ftBytes:
    case host::ftVarBytes:
      // Cut or padded to the field's size (a variable one keeps the length):
      // the value's own size never decides how much of the record is written.
      if (auto* bytes = dynamic_cast<host::TBytesField*>(&field)) {
        bytes->SetAsBytes(ByteContent(*value));
      } else {
        field.SetAsVariant(host::Variant(ByteContent(*value)));
      }
      break;
    case host::ftBlob:
    case host::ftGraphic:
      WriteBlob(*value, field);
      break;
    case host::ftMemo:
    case host::ftFmtMemo:
      // A text of one byte is its terminator alone: the empty text.
      if (value->DataSize() > 1) {
        field.SetAsString(value->GetAsString());
      } else {
        field.Clear();
      }
      break;
    case host::ftLargeint:
      field.SetAsLargeInt(value->GetAsLargeInt());
      break;
    default:
      field.SetAsVariant(ToHostVariant(value->GetAsVariant()));
      break;
  }
}

}  // namespace qbx
