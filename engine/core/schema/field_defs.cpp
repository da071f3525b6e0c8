// Field definitions: types and sizes, stream form and record layout.
#include "engine/core/schema/field_defs.h"

#include <limits>

#include "engine/core/base/checked_math.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/schema/declared_size.h"

namespace qbx {

namespace {

// Smallest stream form of a field definition: base part, the three type
// fields and a NULL default value.
constexpr std::int64_t kMinFieldDefBytes = 5 + 6 + 2;

}  // namespace

// Takes the source's derived sizes and offsets as they are, without calling CalcSizes, so a copied
// list keeps its layout until CalcFieldOffsets runs again. The reference form of dynamic_cast
// throws std::bad_cast for a source of another class.
void TQBXFieldDef::Assign(const TQBXMetaObjectDef& source) {
  AssignBase(source);
  const auto& other = dynamic_cast<const TQBXFieldDef&>(source);
  BaseType = other.BaseType;
  AdvancedType = other.AdvancedType;
  Size = other.Size;
  DataSize = other.DataSize;
  InRecordSize = other.InRecordSize;
  RecordOffset = other.RecordOffset;
  DataOffset = other.DataOffset;
  SequenceID = other.SequenceID;
  DefaultValue.Assign(other.DefaultValue, true);
  BlobCompressionAlgorithm = other.BlobCompressionAlgorithm;
  BlobCompressionMode = other.BlobCompressionMode;
  BlobBlockSize = other.BlobBlockSize;
  AutoIncIncrement = other.AutoIncIncrement;
  AutoIncInitialValue = other.AutoIncInitialValue;
  AutoIncMinValue = other.AutoIncMinValue;
  AutoIncMaxValue = other.AutoIncMaxValue;
  AutoIncCycled = other.AutoIncCycled;
}

// Looks up the base type before touching any member, so a refused type leaves the definition as it
// was.
void TQBXFieldDef::SetDataType(AdvancedFieldType type, std::int32_t size) {
  const BaseFieldType base = AdvancedToBaseType(type);
  if (base == kBaseNone) {
    throw EQBXException::CreateFmt(30007, "Unsuported data type '%s'", {AdvancedTypeName(type)});
  }
  AdvancedType = type;
  BaseType = base;
  Size = size;
  CalcSizes();
}

// Size must be set first. A variable-length string with DataSize 21 takes 21 bytes in a record
// buffer but 6 in a stored record; a field of another kind takes the same in both.
void TQBXFieldDef::CalcSizes() {
  DataSize = DataTypeSize(BaseType, Size);
  InRecordSize = (IsBlobBaseType(BaseType) || IsVarStringBaseType(BaseType))
                     ? kInRecordReferenceSize
                     : DataSize;
}

// Loading and saving both ask this, so the optional block is read exactly when it was written. A
// BLOB has it at any version; a variable-length string has none at 2.0 and has it at 2.099.
bool TQBXFieldDef::HasBlobSettings(double format_version) const {
  return IsBlobBaseType(BaseType) ||
         (IsVarStringBaseType(BaseType) && format_version >= kVarStringBlobSettingsVersion);
}

// FormatVersion must already hold the version of the stream: it decides whether the BLOB settings
// are read, and a wrong value would shift every later read.
void TQBXFieldDef::LoadFromStream(TQBXStream& stream) {
  LoadBase(stream);
  BaseType = ReadUInt8(stream, 10187);
  if (BaseType < 1 || BaseType > kMaxBaseFieldType) RaiseInvalidStreamValue(stream, 10187, BaseType);
  AdvancedType = ReadUInt8(stream, 10188);
  if (AdvancedToBaseType(AdvancedType) != BaseType) {
    RaiseInvalidStreamValue(stream, 10188, AdvancedType);
  }
  Size = ReadInt32(stream, 10189);
  // The upper bound keeps CalcSizes within int32: the largest accepted size, 1073741822, gives at
  // most (1073741822 + 1) x 2 = 2147483646 bytes.
  if (Size < 0 || Size > kMaxDeclaredSize) RaiseInvalidStreamValue(stream, 10189, Size);
  // Done for both branches below, as an autoincrement field reads no default value from the
  // stream.
  DefaultValue.SetDataType(BaseType);
  if (HasBlobSettings(FormatVersion)) {
    BlobCompressionAlgorithm = ReadUInt8(stream, 10192);
    BlobCompressionMode = ReadUInt8(stream, 10193);
    BlobBlockSize = ReadInt32(stream, 10194);
    // 0 is kept (a BLOB stream refuses it when opened); a negative size never sizes a block.
    if (BlobBlockSize < 0) RaiseInvalidStreamValue(stream, 10194, BlobBlockSize);
  }
  if (IsAutoIncAdvancedType(AdvancedType)) {
    SequenceID = ReadInt32(stream, 10195);
    AutoIncIncrement = ReadInt64(stream, 10690);
    AutoIncInitialValue = ReadInt64(stream, 10691);
    AutoIncMinValue = ReadInt64(stream, 10692);
    AutoIncMaxValue = ReadInt64(stream, 10693);
    AutoIncCycled = ReadUInt8(stream, 10694) != 0;
  } else {
    DefaultValue.LoadFromStream(stream);
  }
  // The stream holds only the type and Size, so the data sizes are derived again here.
  CalcSizes();
}

// Validate runs before the first write, so a name that is too long raises with nothing of this
// definition written. The order and conditions of the writes must mirror LoadFromStream.
void TQBXFieldDef::SaveToStream(TQBXStream& stream) const {
  Validate();
  SaveBase(stream);
  WriteUInt8(stream, BaseType, 10170);
  WriteUInt8(stream, AdvancedType, 10171);
  WriteInt32(stream, Size, 10172);
  if (HasBlobSettings(FormatVersion)) {
    WriteUInt8(stream, BlobCompressionAlgorithm, 10175);
    WriteUInt8(stream, BlobCompressionMode, 10176);
    WriteInt32(stream, BlobBlockSize, 10177);
  }
  if (IsAutoIncAdvancedType(AdvancedType)) {
    WriteInt32(stream, SequenceID, 10178);
    WriteInt64(stream, AutoIncIncrement, 10685);
    WriteInt64(stream, AutoIncInitialValue, 10686);
    WriteInt64(stream, AutoIncMinValue, 10687);
    WriteInt64(stream, AutoIncMaxValue, 10688);
    WriteUInt8(stream, AutoIncCycled ? 1 : 0, 10689);
  } else {
    DefaultValue.SaveToStream(stream);
  }
}

// The reference stays good while the list grows, because the list holds pointers and the
// definition itself does not move.
TQBXFieldDef& TQBXFieldDefs::AddFieldDef() {
  auto definition = std::make_unique<TQBXFieldDef>();
  TQBXFieldDef& added = *definition;
  Add(std::move(definition));
  return added;
}

// The cast relies on the list holding only TQBXFieldDef items. Gives null when no field has the
// name.
TQBXFieldDef* TQBXFieldDefs::FindFieldDef(std::string_view name) const {
  return static_cast<TQBXFieldDef*>(FindByName(name));
}

// The new definitions have offsets of 0 until CalcFieldOffsets is called. If one definition fails
// to load, those read before it stay in the list.
void TQBXFieldDefs::LoadFromStream(TQBXStream& stream) {
  Clear();
  const std::int32_t count = ReadItemCount(stream, 10159, kMinFieldDefBytes);
  for (std::int32_t i = 0; i < count; ++i) {
    auto definition = std::make_unique<TQBXFieldDef>();
    // Must precede the load, which reads the version to find out which parts are present.
    definition->FormatVersion = FormatVersion;
    definition->LoadFromStream(stream);
    Add(std::move(definition));
  }
}

void TQBXFieldDefs::SaveToStream(TQBXStream& stream) const {
  // Checks every definition before the count goes out, so a bad name in the last one still leaves
  // the stream untouched.
  Validate();
  WriteInt32(stream, GetCount(), 10158);
  for (const auto& item : items_) {
    // The list's version decides the form of every definition it writes.
    auto& definition = static_cast<TQBXFieldDef&>(*item);
    definition.FormatVersion = FormatVersion;
    definition.SaveToStream(stream);
  }
}

// Two running offsets start behind the same NULL bitmap and part at the first field whose
// InRecordSize differs. With DataSize 4 and then a variable-length string of DataSize 21, the
// bitmap takes 1 byte, both offsets are 1 and 5, the record data size is 26 and the stored size is
// 5 + 6 = 11. Call it again after fields or their sizes change.
void TQBXFieldDefs::CalcFieldOffsets() {
  Revise();
  std::int32_t data_offset = NullBitmapSize();
  std::int32_t record_offset = data_offset;
  // The flags are only ever raised in the loop, so they start from false; otherwise one would
  // outlive the field that set it.
  HasBlobOrVarStringFields = false;
  HasAutoIncFields = false;
  HasNonNullDefaults = false;
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    TQBXFieldDef& field = GetFieldDef(i);
    field.DataOffset = data_offset;
    field.RecordOffset = record_offset;
    // Each data size fits an int32, but the sum of two large ones need not, hence the checked
    // addition.
    data_offset = CheckedAdd(data_offset, field.DataSize);
    record_offset = CheckedAdd(record_offset, field.InRecordSize);
    if (IsBlobBaseType(field.BaseType) || IsVarStringBaseType(field.BaseType)) {
      HasBlobOrVarStringFields = true;
    }
    if (IsAutoIncAdvancedType(field.AdvancedType)) HasAutoIncFields = true;
    if (!field.DefaultValue.IsNull()) HasNonNullDefaults = true;
  }
  record_data_size_ = data_offset;
  stored_record_size_ = record_offset;
}

}  // namespace qbx
