// Field (column) definitions, their list and the record-buffer layout that
// follows from the list.
//
// Stream form of a field definition (little-endian), after the base part of
// meta_object_defs.h; the optional parts in brackets:
//   1  base type (storage type 1..24)
//   1  advanced type (declared type 1..35)
//   4  int32 size (declared length of texts and byte strings)
//  [1  BLOB compression algorithm ]  BLOB base types, and variable-length
//  [1  BLOB compression mode      ]  strings when the format version is
//  [4  int32 BLOB block size      ]  at least 2.099
//  [4  int32 sequence ID          ]  autoincrement advanced types
//  [8  int64 increment            ]
//  [8  int64 initial value        ]
//  [8  int64 minimum value        ]
//  [8  int64 maximum value        ]
//  [1  cycled flag                ]
//  [   default value: TQBXVariant stream form ]  all other types
// List: int32 count, then each definition.
//
// Record buffer of n fields (CalcFieldOffsets):
//   +0                 ceil(n/8)  NULL bitmap, bit i set = field i is NULL
//                                 (byte i div 8, bit i mod 8, LSB first)
//   +DataOffset(i)     DataSize(i) field i, in list order, no padding
//   +D                 6          TQBXRecordID       (cursor record buffers)
//   +D+6               1          bookmark flag      (cursor record buffers)
// where D is the record data size. A stored record uses RecordOffset and
// InRecordSize instead: BLOB and variable-length string fields take a
// 6-byte reference there.
#pragma once

#include <cstdint>

#include "engine/core/schema/meta_object_defs.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/variant.h"

namespace qbx {

// The format version of the current stream forms.
inline constexpr double kCurrentFormatVersion = 4.2;
// Format versions from this one on store BLOB settings for variable-length strings.
inline constexpr double kVarStringBlobSettingsVersion = 2.099;
inline constexpr std::int32_t kDefaultBlobBlockSize = 102400;
// In-record size of a BLOB or variable-length string field: a data-item reference.
inline constexpr std::int32_t kInRecordReferenceSize = 6;

class TQBXFieldDef : public TQBXMetaObjectDef {
 public:
  TQBXFieldDef() = default;

  // Copies every attribute except the table field number and format version.
  void Assign(const TQBXMetaObjectDef& source) override;
  // Raises the read codes 10187..10195, 10690..10694 and the value's codes;
  // a type code outside its range, a declared type that does not map onto
  // the base type, or a size without a data size raise the code of that field.
  void LoadFromStream(TQBXStream& stream) override;
  void SaveToStream(TQBXStream& stream) const override;
  std::string_view ClassName() const override { return "TQBXFieldDef"; }

  // Stores the declared type and size and derives the base type and sizes.
  // Raises 30007 for a declared type that cannot be stored.
  void SetDataType(AdvancedFieldType type, std::int32_t size);
  // Recomputes DataSize and InRecordSize from BaseType and Size.
  void CalcSizes();
  // Whether the stream form holds BLOB settings at the given format version.
  bool HasBlobSettings(double format_version) const;

  BaseFieldType BaseType = kBaseNone;
  AdvancedFieldType AdvancedType = kAdvNone;
  std::int32_t Size = 0;          // declared length of texts and byte strings
  std::int32_t DataSize = 0;      // DataTypeSize(BaseType, Size)
  std::int32_t InRecordSize = 0;  // 6 for BLOB and variable-length strings, else DataSize
  std::int32_t RecordOffset = 0;  // in a stored record
  std::int32_t DataOffset = 0;    // in a record buffer
  std::int32_t TableFieldNo = 0;  // position of the field in the table's list
  std::int32_t SequenceID = -1;   // ObjectID of the autoincrement sequence
  TQBXVariant DefaultValue;       // NULL when there is no default
  std::uint8_t BlobCompressionAlgorithm = 0;
  std::uint8_t BlobCompressionMode = 0;
  std::int32_t BlobBlockSize = kDefaultBlobBlockSize;
  std::int64_t AutoIncIncrement = 1;
  std::int64_t AutoIncInitialValue = 0;
  std::int64_t AutoIncMinValue = 0;
  std::int64_t AutoIncMaxValue = INT64_MAX;
  bool AutoIncCycled = false;
  double FormatVersion = kCurrentFormatVersion;  // set by the owning list
};

class TQBXFieldDefs : public TQBXMetaObjectDefs {
 public:
  TQBXMetaObjectDef& InternalAddCreated() override { return AddFieldDef(); }
  void LoadFromStream(TQBXStream& stream) override;
  void SaveToStream(TQBXStream& stream) const override;
  std::string_view ClassName() const override { return "TQBXFieldDefs"; }

  TQBXFieldDef& AddFieldDef();
  // Raises EListError for n outside the list. Inline: a record's fields are
  // walked by number on every post and every read.
  TQBXFieldDef& GetFieldDef(std::int32_t n) { return static_cast<TQBXFieldDef&>(GetItem(n)); }
  const TQBXFieldDef& GetFieldDef(std::int32_t n) const {
    return static_cast<const TQBXFieldDef&>(GetItem(n));
  }
  TQBXFieldDef* FindFieldDef(std::string_view name) const;

  // Lays the fields out behind the NULL bitmap (see the top of this file)
  // and recomputes the three flags.
  void CalcFieldOffsets();
  // Bytes of the NULL bitmap: ceil(count / 8).
  std::int32_t NullBitmapSize() const { return (GetCount() + 7) / 8; }
  // Record data size D of the last CalcFieldOffsets.
  std::int32_t RecordDataSize() const { return record_data_size_; }
  // Size of a stored record (NULL bitmap and in-record sizes).
  std::int32_t StoredRecordSize() const { return stored_record_size_; }

  double FormatVersion = kCurrentFormatVersion;
  bool HasBlobOrVarStringFields = false;
  bool HasAutoIncFields = false;
  bool HasNonNullDefaults = false;

 private:
  std::int32_t record_data_size_ = 0;
  std::int32_t stored_record_size_ = 0;
};

}  // namespace qbx
