// Packing record buffers into stored rows and back, with the string and BLOB
// values as data items.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/core/tables/table_data.h"
#include "engine/storage/codecs/block_codec.h"
#include "engine/storage/disk/rows/disk_record_manager.h"

namespace qbx {

namespace {

// Turns a record buffer into a stored row and a stored row back into a record buffer. Fixed fields
// are copied between DataOffset in the record and RecordOffset in the row, while a string or BLOB
// leaves just a reference in the row and has its bytes in a data item reached through items_. The
// copies follow a RowPlan cached for the field definitions: when all_fit holds its lists are used
// unchecked, otherwise the fields are walked one by one and a misfit that is not NULL raises.
// PackRecord, StoredStringUnchanged and UnpackRecord share row_buffer_, so the last two need the
// right row in it beforehand.
bool IsVariableField(const TQBXFieldDef& field) {
  return IsBlobBaseType(field.BaseType) || IsVarStringBaseType(field.BaseType);
}

// Also the size of a character unit: StringLength steps by it, so one zero byte inside a wide
// character does not end the string.
std::int32_t TerminatorSize(const TQBXFieldDef& field) {
  return field.BaseType == kBaseWideString ? 2 : 1;
}

// Bytes of the string at text up to and with its terminator, never more than
// the field's size: a string without terminator in its field is cut so that
// its last character unit becomes one.
std::int32_t StringLength(const std::uint8_t* text, std::int32_t field_size,
                          std::int32_t terminator) {
  // Looks at whole units only: with field_size 5 and a terminator of 2, offsets 0 and 2 are tested
  // and the odd byte at 4 is ignored. Zeroes at 2 and 3 give a length of 4.
  for (std::int32_t at = 0; at + terminator <= field_size; at += terminator) {
    bool zero = true;
    for (std::int32_t i = 0; i < terminator; ++i) zero = zero && text[at + i] == 0;
    if (zero) return at + terminator;
  }
  // No terminator found: the result is the field's size rounded down to whole units, so 5 bytes of
  // a wide string give 4.
  return field_size - field_size % terminator;
}

// The string a record holds for the field as it is stored: its bytes up to
// its terminator, which it always ends in, even when the field's did not.
std::vector<std::uint8_t> StoredStringOf(const TQBXFieldDef& field, const std::uint8_t* record) {
  const std::uint8_t* text = record + field.DataOffset;
  const std::int32_t terminator = TerminatorSize(field);
  const std::int32_t length = StringLength(text, field.DataSize, terminator);
  std::vector<std::uint8_t> value(text, text + length);
  // Changes nothing when a terminator was found. Otherwise it overwrites the last unit: a narrow
  // field of 4 bytes holding abcd is stored as abc and a zero.
  std::fill(value.end() - terminator, value.end(), std::uint8_t{0});
  return value;
}

// The code tells which way the bytes were going: 10517 when a record is packed or compared with
// its row, 10520 when a row is unpacked.
[[noreturn]] void RaiseFieldSize(std::int32_t code, const TQBXFieldDef& field) {
  throw EQBXException::CreateFmt(code,
                                 "Error - invalid field data size. FieldName = %s, BaseFieldType "
                                 "= %d, AdvancedFieldType = %d, MemoryDataSize = %d, DiskDataSize "
                                 "= %d",
                                 {field.Name, static_cast<int>(field.BaseType),
                                  static_cast<int>(field.AdvancedType), field.DataSize,
                                  field.InRecordSize});
}

// A row's fixed fields are mostly numbers of 4 or 8 bytes: copied without a
// call to the library's copy, which costs more than the bytes for each row.
void CopyFieldBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
  // A constant size lets the compiler turn the copy into a plain load and store. It stays a
  // memcpy, not a cast to an integer pointer, because field offsets need not be aligned.
  switch (size) {
    case 1:
      *to = *from;
      return;
    case 2:
      std::memcpy(to, from, 2);
      return;
    case 4:
      std::memcpy(to, from, 4);
      return;
    case 8:
      std::memcpy(to, from, 8);
      return;
    default:
      std::memcpy(to, from, size);
  }
}

}  // namespace

// The sums are made in 64 bits so that a large offset and size cannot wrap around and pass. With a
// RowSize of 100, a RecordOffset of 96 and an InRecordSize of 8 give 104 and the field is refused.
bool TQBXDiskRecordManager::FieldFits(const TQBXFieldDef& field) const {
  // Definitions that do not match the sizes this manager was made for must
  // not move bytes outside the row or the record buffer.
  if (field.RecordOffset < 0 || field.InRecordSize < 0 ||
      static_cast<std::int64_t>(field.RecordOffset) + field.InRecordSize > layout_.RowSize ||
      field.DataOffset < 0 || field.DataSize < 0 ||
      static_cast<std::int64_t>(field.DataOffset) + field.DataSize > record_buffer_size_) {
    return false;
  }
  // A variable field has only a reference in the row, whatever its DataSize. A fixed field is
  // copied both ways by DataSize alone, so a different size in the row would overrun its neighbour
  // or leave bytes behind.
  return IsVariableField(field) ? field.InRecordSize == kInRecordReferenceSize
                                : field.DataSize == field.InRecordSize;
}

// Raises where FieldFits only answers: a plan can thus be made for definitions that do not fit,
// and the error comes when such a field's bytes are about to move.
void TQBXDiskRecordManager::CheckFieldPlace(const TQBXFieldDef& field, std::int32_t code) const {
  if (!FieldFits(field)) RaiseFieldSize(code, field);
}

// Builds the row in row_buffer_, fixed fields first. The record is not const because a BLOB copy
// it holds in memory is written out here and replaced in the record by the reference of its item.
// An entry in kept names a field whose stored item is used again instead of writing a new one.
void TQBXDiskRecordManager::PackRecord(std::int32_t session, std::uint8_t* record,
                                       const std::vector<KeptItem>& kept) {
  const TQBXFieldDefs& fields = table_.FieldDefs();
  std::uint8_t* row = row_buffer_.get();
  // NULL fields leave zeroes, not the bytes of an earlier row.
  std::memset(row, 0, static_cast<std::size_t>(layout_.RowSize));
  // Row and record both begin with the NULL bitmap in the same form, so it is copied whole.
  std::memcpy(row, record, static_cast<std::size_t>(fields.NullBitmapSize()));
  const RowPlan& plan = FieldPlan(fields);
  if (plan.all_fit) {
    // Every field fits: the fixed ones copied by the plan, unchecked.
    for (const FixedCopy& fixed : plan.fixed) {
      if (IsNullBit(fixed.field_no, record)) continue;
      CopyFieldBytes(row + fixed.record_offset, record + fixed.data_offset,
                     static_cast<std::size_t>(fixed.size));
    }
  } else {
    // Variable fields are checked here too, though not copied: a misfit then raises before the
    // loop below has written any data item for the row.
    for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
      const TQBXFieldDef& field = fields.GetFieldDef(n);
      if (IsNullBit(n, record)) continue;
      CheckFieldPlace(field, 10517);
      if (IsVariableField(field)) continue;
      std::memcpy(row + field.RecordOffset, record + field.DataOffset,
                  static_cast<std::size_t>(field.DataSize));
    }
  }
  if (!fields.HasBlobOrVarStringFields) return;
  // plan.items is filled whether or not every field fits, so this loop serves both branches above.
  // A NULL field is skipped even if kept names it, and its reference stays zero from the memset.
  for (const FieldPlace& place : plan.items) {
    const std::int32_t n = place.field_no;
    const TQBXFieldDef& field = *place.field;
    if (IsNullBit(n, record)) continue;
    const auto same = std::find_if(kept.begin(), kept.end(),
                                   [n](const KeptItem& item) { return item.field_no == n; });
    if (same != kept.end()) {
      // The row points to the item it had before. The record's own bytes for the field are neither
      // read nor changed.
      StoreRecordID(row + field.RecordOffset, same->reference);
    } else {
      WriteVariableField(session, field, record);
    }
  }
}

// Compares the record's string with the item referred to by the row in row_buffer_. True is a
// proof of equality; false only means that none was found, so every doubtful case ends there.
bool TQBXDiskRecordManager::StoredStringUnchanged(std::int32_t session, const TQBXFieldDef& field,
                                                  const std::uint8_t* record) {
  // A compressed item is not unpacked just to be compared: it counts as changed.
  if (field.BlobCompressionAlgorithm != caNone) return false;
  try {
    CheckFieldPlace(field, 10517);
    // Compared with the record's bytes where they stand (StoredStringOf
    // without its copy): every row an update writes comes through here.
    const std::uint8_t* text = record + field.DataOffset;
    const std::int32_t terminator = TerminatorSize(field);
    const std::int32_t length = StringLength(text, field.DataSize, terminator);
    if (length < terminator) return false;  // no room for a terminator: written as any change
    const TQBXRecordID reference = LoadRecordID(row_buffer_.get() + field.RecordOffset);
    // Room for the field's whole size: a longer stored value (the string
    // got shorter) is told apart by its size, not raised and caught.
    const auto room = static_cast<std::size_t>(field.DataSize);
    // The buffer only grows, so bytes of an earlier, longer value may lie behind the ones read
    // now.
    if (compare_buffer_.size() < room) compare_buffer_.resize(room);
    TQBXDataItemHeader header;
    const std::int64_t read = items_.ReadDataItemInto(session, reference, header,
                                                      compare_buffer_.data(), field.DataSize);
    // The comparison below needs an item of exactly this length, or it would run into leftover
    // bytes. A stored abc has 4 bytes with its terminator; a record now holding ab has a length of
    // 3 and is told apart here.
    if (header.BlockCount != TQBXDataItemHeader::kStringMarker ||
        header.UncompressedSize != length || read != length) {
      return false;
    }
    const std::uint8_t* stored = compare_buffer_.data();
    // The terminator is tested apart because the record may lack one. A field of 4 bytes holding
    // abcd was stored as abc and a zero: the 3 bytes of the body match, the stored last byte is
    // zero, and the string counts as unchanged although the record's fourth byte is d.
    const std::int32_t body = length - terminator;
    if (std::memcmp(stored, text, static_cast<std::size_t>(body)) != 0) return false;
    return std::all_of(stored + body, stored + length, [](std::uint8_t b) { return b == 0; });
  } catch (const EQBXException&) {
    return false;
  }
}

// Writes the value as a new data item and puts its reference into the row. The caller has already
// passed over NULL fields and checked that the field fits.
void TQBXDiskRecordManager::WriteVariableField(std::int32_t session, const TQBXFieldDef& field,
                                               std::uint8_t* record) {
  std::uint8_t* row = row_buffer_.get();
  if (IsBlobBaseType(field.BaseType)) {
    // Without an in-record copy the record holds the stored item's reference: kept.
    if (!TQBXTableData::HasBLOBCopy(record, field)) {
      std::memcpy(row + field.RecordOffset, record + field.DataOffset, kRecordIDSize);
      return;
    }
    // With a copy in the record, the field holds a handle to a memory block: a header of
    // kBlobCopyHeaderSize bytes, then the BLOB's data.
    const std::uint32_t handle = GetBlobHandle(record, field);
    const std::uint8_t* block = ProcessBlobBlocks().Block(handle);
    if (block == nullptr) throw EQBXException::Create(10118, "Nil pointer occured");
    const std::int64_t block_size = MemoryManager().GetMemSize(block);
    // A block shorter than its header would give a negative StoredSize below.
    if (block_size < kBlobCopyHeaderSize) throw EQBXException::Create(10118, "Nil pointer occured");
    TQBXDataItemHeader header;
    std::memcpy(&header.BlockCount, block, sizeof header.BlockCount);
    std::memcpy(&header.UncompressedSize, block + sizeof header.BlockCount,
                sizeof header.UncompressedSize);
    // The data's size is not in the block's header: it is what the allocation holds beyond that
    // header.
    header.StoredSize = block_size - kBlobCopyHeaderSize;
    const TQBXRecordID reference =
        items_.WriteDataItem(session, header, kTablePageBlobItems, block + kBlobCopyHeaderSize);
    // Freed only after the item is written: if the write raises, the record still has its handle
    // and the block is still there.
    ProcessBlobBlocks().FreeBlock(handle);
    // The record now looks as it does after unpacking, with a reference and no copy marker.
    // Packing it again takes the early return above and never touches the freed handle.
    StoreRecordID(record + field.DataOffset, reference);
    TQBXTableData::SetBLOBCopyMarker(false, record, field);
    StoreRecordID(row + field.RecordOffset, reference);
    return;
  }
  // A copy, so that the terminator can be forced without changing the record.
  std::vector<std::uint8_t> value = StoredStringOf(field, record);
  const auto length = static_cast<std::int32_t>(value.size());
  TQBXDataItemHeader header;
  // The terminator counts: abc is 4 bytes as a narrow string and 8 as a wide one.
  header.UncompressedSize = length;
  const std::uint8_t* stored = value.data();
  // Declared outside the branch because stored may point into it until the item is written.
  HeapBuffer packed;
  if (field.BlobCompressionAlgorithm != caNone) {
    TQBXCompressedStreamBlockHeader block;
    if (!CompressBlock(field.BlobCompressionAlgorithm, field.BlobCompressionMode, value.data(),
                       block, packed, value.size())) {
      throw EQBXException::CreateFmt(
          10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
          {static_cast<int>(field.BlobCompressionAlgorithm),
           static_cast<int>(field.BlobCompressionMode), length, block.CompressedSize});
    }
    header.StoredSize = block.CompressedSize;
    stored = packed.get();
  } else {
    header.StoredSize = length;
  }
  const TQBXRecordID reference = items_.WriteDataItem(session, header, kTablePageStringItems, stored);
  StoreRecordID(row + field.RecordOffset, reference);
}

const TQBXDiskRecordManager::RowPlan& TQBXDiskRecordManager::FieldPlan() {
  return FieldPlan(table_.FieldDefs());
}

// Returns the cached plan while the definitions' address, their first field's address and their
// count are the same. The places hold pointers to the definitions, so a list that moved its fields
// must lead to a new plan. The result is a reference to field_plan_, which the next rebuild
// overwrites.
const TQBXDiskRecordManager::RowPlan& TQBXDiskRecordManager::FieldPlan(
    const TQBXFieldDefs& fields) {
  const void* first = fields.GetCount() == 0 ? nullptr : &fields.GetFieldDef(0);
  if (plan_fields_ == &fields && plan_first_field_ == first &&
      field_plan_.places.size() == static_cast<std::size_t>(fields.GetCount())) {
    return field_plan_;
  }
  MakeFieldPlan(fields, first);
  return field_plan_;
}

void TQBXDiskRecordManager::MakeFieldPlan(const TQBXFieldDefs& fields, const void* first) {
  RowPlan& plan = field_plan_;
  plan = RowPlan{};
  // Marks the plan as unusable while it is built: if an allocation fails halfway, the next
  // FieldPlan call starts over instead of accepting a partial plan.
  plan_fields_ = nullptr;
  for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
    const TQBXFieldDef& field = fields.GetFieldDef(n);
    const FieldPlace::Kind kind = IsVarStringBaseType(field.BaseType) ? FieldPlace::kString
                                  : IsBlobBaseType(field.BaseType)    ? FieldPlace::kBlob
                                                                      : FieldPlace::kFixed;
    const FieldPlace place{&field, n, kind, FieldFits(field)};
    plan.places.push_back(place);
    plan.all_fit = plan.all_fit && place.fits;
    if (kind != FieldPlace::kFixed) plan.items.push_back(place);
    switch (kind) {
      case FieldPlace::kFixed:
        plan.fixed.push_back({n, field.RecordOffset, field.DataOffset, field.DataSize});
        break;
      case FieldPlace::kBlob:
        plan.blobs.push_back(place);
        break;
      case FieldPlace::kString:
        plan.strings.push_back(place);
        break;
    }
  }
  // The lists that are used unchecked are emptied, so no copy can be made from them. places and
  // items stay: the slower paths walk them and check each field.
  if (!plan.all_fit) {
    plan.fixed.clear();
    plan.blobs.clear();
    plan.strings.clear();
  }
  plan_fields_ = &fields;
  plan_first_field_ = first;
  // Tells PlanForMarks that a plan it derived earlier is out of date, even if the marks are the
  // same.
  ++plan_generation_;
}

// Narrows field_plan_ to the fields marked in fields_to_read_, which must not be null. The result
// is cached and made again when the marks or the plan's generation differ.
const TQBXDiskRecordManager::MarkedPlan& TQBXDiskRecordManager::PlanForMarks() {
  const std::vector<std::uint8_t>& marks = *fields_to_read_;
  MarkedPlan& marked = marked_plan_;
  if (marked.made_from == plan_generation_ && marked.marks == marks) return marked;
  const RowPlan& whole = field_plan_;
  const auto is_marked = [&marks](std::int32_t n) {
    // A field beyond the end of marks counts as marked, so a short list never leaves out a field
    // by accident.
    return static_cast<std::size_t>(n) >= marks.size() || marks[static_cast<std::size_t>(n)] != 0;
  };
  marked.plan = RowPlan{};
  // All places are kept, not just the marked ones, because the size of the NULL bitmap is worked
  // out from their count.
  marked.plan.places = whole.places;
  // One bit per field, rounded up to whole bytes: 10 fields need (10 + 7) / 8 = 2.
  marked.unread.assign((whole.places.size() + 7) / 8, 0);
  for (const FieldPlace& place : whole.places) {
    if (!is_marked(place.field_no)) SetNullBit(true, place.field_no, marked.unread.data());
  }
  for (const FixedCopy& fixed : whole.fixed) {
    if (is_marked(fixed.field_no)) marked.plan.fixed.push_back(fixed);
  }
  for (const FieldPlace& place : whole.blobs) {
    if (is_marked(place.field_no)) marked.plan.blobs.push_back(place);
  }
  for (const FieldPlace& place : whole.strings) {
    if (is_marked(place.field_no)) marked.plan.strings.push_back(place);
  }
  marked.marks = marks;
  marked.made_from = plan_generation_;
  return marked;
}

void TQBXDiskRecordManager::UnpackRecord(std::int32_t session, std::uint8_t* destination) {
  UnpackRow(FieldPlan(), session, row_buffer_.get(), destination);
}

// Picks one of three ways. Misfitting definitions go field by field with checks. The narrowed plan
// is derived from field_plan_, so it applies only when plan is that very object and the
// destination is partial_buffer_. Other reads fill the fields of the whole plan.
void TQBXDiskRecordManager::UnpackRow(const RowPlan& plan, std::int32_t session,
                                      const std::uint8_t* row, std::uint8_t* destination) {
  if (!plan.all_fit) {
    UnpackRowByPlaces(plan.places, session, row, destination);
    return;
  }
  // A read told to leave out every field it need not fill leaves them NULL;
  // one told to leave out strings only passes them over in UnpackString.
  if (fields_to_read_ != nullptr && destination == partial_buffer_ &&
      unmarked_ == TQBXUnmarkedFields::kAllLeftOut && &plan == &field_plan_) {
    const MarkedPlan& marked = PlanForMarks();
    UnpackPlannedFields(marked.plan, session, row, destination, marked.unread.data());
    return;
  }
  UnpackPlannedFields(plan, session, row, destination, nullptr);
}

void TQBXDiskRecordManager::UnpackPlannedFields(const RowPlan& plan, std::int32_t session,
                                                const std::uint8_t* row, std::uint8_t* destination,
                                                const std::uint8_t* unread) {
  // The plan's fields are the definitions': a NULL bit per field.
  const std::size_t bitmap_size = (plan.places.size() + 7) / 8;
  CopyFieldBytes(destination, row, bitmap_size);
  // Adds NULL bits and clears none: a row byte of 0x01 with an unread byte of 0x04 gives 0x05, so
  // fields that are NULL in the row stay so.
  for (std::size_t i = 0; unread != nullptr && i < bitmap_size; ++i) destination[i] |= unread[i];
  // The NULL bits are read from the row: reading back the bytes just copied
  // would wait for the copy to land.
  for (const FixedCopy& fixed : plan.fixed) {
    // The bytes of a NULL field are left as they were in the destination; only its bit tells that
    // they mean nothing.
    if (IsNullBit(fixed.field_no, row)) continue;
    CopyFieldBytes(destination + fixed.data_offset, row + fixed.record_offset,
                   static_cast<std::size_t>(fixed.size));
  }
  for (const FieldPlace& place : plan.blobs) {
    if (IsNullBit(place.field_no, row)) continue;
    const TQBXFieldDef& field = *place.field;
    // Without the marker, the field's bytes are taken as the reference of a stored item, not as a
    // handle to memory. The BLOB itself is not read here.
    TQBXTableData::SetBLOBCopyMarker(false, destination, field);
    std::memcpy(destination + field.DataOffset, row + field.RecordOffset, kRecordIDSize);
  }
  for (const FieldPlace& place : plan.strings) {
    if (!IsNullBit(place.field_no, row)) UnpackString(place, session, row, destination);
  }
}

// The checked way for definitions of which at least one does not fit. A misfit raises only if its
// field is not NULL in this row.
void TQBXDiskRecordManager::UnpackRowByPlaces(const std::vector<FieldPlace>& places,
                                              std::int32_t session, const std::uint8_t* row,
                                              std::uint8_t* destination) {
  CopyFieldBytes(destination, row, (places.size() + 7) / 8);
  // Strings wait for a second pass, so that a misfit further on raises before any string's item is
  // read.
  bool strings = false;
  for (const FieldPlace& place : places) {
    if (IsNullBit(place.field_no, row)) continue;
    const TQBXFieldDef& field = *place.field;
    if (!place.fits) CheckFieldPlace(field, 10520);
    switch (place.kind) {
      case FieldPlace::kString:
        strings = true;
        break;
      case FieldPlace::kBlob:
        TQBXTableData::SetBLOBCopyMarker(false, destination, field);
        std::memcpy(destination + field.DataOffset, row + field.RecordOffset, kRecordIDSize);
        break;
      case FieldPlace::kFixed:
        CopyFieldBytes(destination + field.DataOffset, row + field.RecordOffset,
                       static_cast<std::size_t>(field.DataSize));
        break;
    }
  }
  if (!strings) return;
  for (const FieldPlace& place : places) {
    if (place.kind != FieldPlace::kString || IsNullBit(place.field_no, row)) continue;
    UnpackString(place, session, row, destination);
  }
}

// Used by both ways of unpacking. The caller has already seen that the field is not NULL in the
// row, so a NULL bit set here means left out or unreadable.
void TQBXDiskRecordManager::UnpackString(const FieldPlace& place, std::int32_t session,
                                         const std::uint8_t* row, std::uint8_t* destination) {
  const std::int32_t n = place.field_no;
  if (!MustReadField(destination, n)) {
    SetNullBit(true, n, destination);  // never the bytes of another row
    return;
  }
  try {
    ReadVariableField(session, *place.field, row, destination);
  } catch (const EQBXException&) {
    // Mode 0 passes the error on. In another mode the bit set below also hides bytes that a failed
    // read may have left in the field.
    if (table_.RecordManagerReadMode == 0) throw;
    SetNullBit(true, n, destination);  // repair reads keep what can be read
  }
}

// Fills the field's whole DataSize: the value, a terminator and zeroes up to the end. If it
// raises, the field may be partly written, and the caller must not use it.
void TQBXDiskRecordManager::ReadVariableField(std::int32_t session, const TQBXFieldDef& field,
                                              const std::uint8_t* row, std::uint8_t* destination) {
  const TQBXRecordID reference = LoadRecordID(row + field.RecordOffset);
  std::uint8_t* text = destination + field.DataOffset;
  const std::int32_t terminator = TerminatorSize(field);
  TQBXDataItemHeader header;
  std::int64_t length = 0;
  if (field.BlobCompressionAlgorithm == caNone) {
    // Read straight into the field, never past it.
    length = items_.ReadDataItemInto(session, reference, header, text, field.DataSize);
  } else {
    std::int64_t stored = 0;
    const QBXMemPtr packed = items_.ReadDataItem(session, reference, stored, header);
    // This size comes from the stored item and later sets how many bytes are copied into the
    // field, so it must lie between 1 and DataSize.
    if (header.UncompressedSize < 1 || header.UncompressedSize > field.DataSize) {
      throw EQBXException::CreateFmt(10087,
                                     "Decompress buffer failed. CompAlg = %d, InSize = %d, "
                                     "OutSize = %d",
                                     {static_cast<int>(field.BlobCompressionAlgorithm), stored,
                                      header.UncompressedSize});
    }
    // Passed in as the expected size and compared again afterwards: a block that unpacks to a
    // different size is refused like one that fails to unpack.
    auto size = static_cast<std::size_t>(header.UncompressedSize);
    HeapBuffer unpacked;
    if (!DecompressBlock(field.BlobCompressionAlgorithm, packed.get(),
                         static_cast<std::size_t>(stored), size, unpacked) ||
        size != static_cast<std::size_t>(header.UncompressedSize)) {
      throw EQBXException::CreateFmt(10087,
                                     "Decompress buffer failed. CompAlg = %d, InSize = %d, "
                                     "OutSize = %d",
                                     {static_cast<int>(field.BlobCompressionAlgorithm), stored,
                                      static_cast<std::int64_t>(size)});
    }
    std::memcpy(text, unpacked.get(), size);
    length = static_cast<std::int64_t>(size);
  }
  // A damaged item may lack its terminator; the field always gets one.
  std::memset(text + length, 0, static_cast<std::size_t>(field.DataSize - length));
  // Rounds down to whole units, but to no less than one, so the indexes below cannot be negative.
  // A wide string of 5 bytes gives 4, and bytes 2 and 3 become the terminator; a length of 0 gives
  // 2, an empty string.
  const std::int64_t end = std::max<std::int64_t>(length - length % terminator, terminator);
  text[end - 1] = 0;
  if (terminator == 2) text[end - 2] = 0;
}

}  // namespace qbx
