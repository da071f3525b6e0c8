/*
 * Converts binary field values between their stored form and byte vectors, strings and variants.
 * TBytesField works on a record buffer of DataSize() bytes, where ftVarBytes puts a two-byte
 * length before the data; TBlobField works through a stream made by its dataset. In each class one
 * pair of methods touches the storage, AsBytes and SetAsBytes for the first, AsString and
 * SetAsString for the second, and the other conversions build on it. Strings carry the bytes
 * unchanged.
 */
#include "dataset_base/binary_fields.h"

#include <algorithm>
#include <cstring>

#include "dataset_base/dataset.h"
#include "dataset_base/stream.h"

namespace host {

std::vector<std::uint8_t> TBytesField::AsBytes() const {
  std::vector<std::uint8_t> data(DataSize(), 0);
  if (!GetData(data.data())) return {};
  // Other types have no stored length, so the whole buffer is returned, including any zeros that
  // padded a shorter value.
  if (DataType() != ftVarBytes) return data;
  std::uint16_t length = 0;
  std::memcpy(&length, data.data(), 2);
  // The stored length is capped at the field's size: with Size() 10, a prefix of 300 yields 10
  // bytes.
  length = std::min<std::uint16_t>(length, static_cast<std::uint16_t>(Size()));
  return std::vector<std::uint8_t>(data.begin() + 2, data.begin() + 2 + length);
}

void TBytesField::SetAsBytes(const std::vector<std::uint8_t>& value) {
  // The zero fill pads short values: 3 bytes in a fixed field of 8 are followed by 5 zeros.
  // ftVarBytes records the 3 in its prefix.
  std::vector<std::uint8_t> data(DataSize(), 0);
  // A value longer than the field is cut without an error.
  const std::size_t length = std::min(value.size(), static_cast<std::size_t>(Size()));
  const std::size_t start = DataType() == ftVarBytes ? 2 : 0;
  if (start != 0) {
    const auto stored = static_cast<std::uint16_t>(length);
    std::memcpy(data.data(), &stored, 2);
  }
  std::copy_n(value.begin(), length, data.begin() + static_cast<std::ptrdiff_t>(start));
  SetData(data.data());
}

std::string TBytesField::AsString() const {
  const std::vector<std::uint8_t> bytes = AsBytes();
  return std::string(bytes.begin(), bytes.end());
}

// AsBytes alone cannot tell null from an empty value, so null is tested first.
Variant TBytesField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsBytes()); }

void TBytesField::SetAsString(const std::string& value) {
  SetAsBytes(std::vector<std::uint8_t>(value.begin(), value.end()));
}

void TBytesField::SetAsVariant(const Variant& value) {
  if (value.kind() == Variant::Kind::Bytes) return SetAsBytes(value.AsBytes());
  TField::SetAsVariant(value);
}

std::string TBlobField::AsString() const {
  if (DataSet() == nullptr) return std::string();
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  if (!stream) return std::string();
  std::string value(static_cast<std::size_t>(stream->Size()), '\0');
  // Trimmed to the count Read returns, so a short read leaves no trailing zeros.
  value.resize(static_cast<std::size_t>(stream->Read(value.data(), stream->Size())));
  return value;
}

Variant TBlobField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  const std::string value = AsString();
  return Variant(std::vector<std::uint8_t>(value.begin(), value.end()));
}

void TBlobField::SetAsString(const std::string& value) {
  // The lines after both checks use the pointer, so they rely on AccessError not returning.
  if (DataSet() == nullptr) AccessError("String");
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmWrite);
  if (!stream) AccessError("String");
  stream->Write(value.data(), static_cast<std::int64_t>(value.size()));
}

void TBlobField::SetAsVariant(const Variant& value) {
  if (value.kind() == Variant::Kind::Bytes) {
    const auto& bytes = value.AsBytes();
    return SetAsString(std::string(bytes.begin(), bytes.end()));
  }
  TField::SetAsVariant(value);
}

}  // namespace host
