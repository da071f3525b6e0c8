// Fields holding bytes: fixed and variable byte strings in the record, and
// BLOB values (binary, memo, graphic) read and written through the
// dataset's BLOB streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset_base/field.h"

namespace host {

class TBytesField : public TField {
 public:
  explicit TBytesField(int size = 16) : TBytesField(ftBytes, size) {}

  int DataSize() const override { return Size(); }
  std::vector<std::uint8_t> AsBytes() const;
  // More than Size bytes are cut; fewer are padded with zeros (Bytes) or
  // kept with their length (VarBytes).
  void SetAsBytes(const std::vector<std::uint8_t>& value);
  // The bytes as they are.
  std::string AsString() const override;
  Variant AsVariant() const override;
  void SetAsString(const std::string& value) override;
  void SetAsVariant(const Variant& value) override;

 protected:
  TBytesField(TFieldType type, int size) : TField(type, size) {}
};

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(int size = 16) : TBytesField(ftVarBytes, size) {}

  int DataSize() const override { return Size() + 2; }
};

class TBlobField : public TField {
 public:
  explicit TBlobField(TFieldType type = ftBlob) : TField(type, 0) {}

  bool IsBlob() const override { return true; }
  // The whole value, read through a stream of the dataset.
  std::string AsString() const override;
  Variant AsVariant() const override;
  // Replaces the whole value through a writing stream; empty makes it NULL.
  void SetAsString(const std::string& value) override;
  void SetAsVariant(const Variant& value) override;
};

class TMemoField : public TBlobField {
 public:
  TMemoField() : TBlobField(ftMemo) {}
};

class TGraphicField : public TBlobField {
 public:
  TGraphicField() : TBlobField(ftGraphic) {}
};

}  // namespace host
