// Sequence definitions: stream form and the next value.
#include "engine/core/schema/sequence_defs.h"

#include "engine/core/base/checked_math.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/stream_io.h"

namespace qbx {

// Copies, streams and advances sequences. Loading and saving handle the base part first, then the
// same fields in the same order and widths, so a change to one needs its match in the other.
// NextValue updates the CurrentValue that is saved, so a reloaded sequence continues after the
// last number handed out.
void TQBXSequenceDef::Assign(const TQBXMetaObjectDef& source) {
  AssignBase(source);
  // The reference cast throws std::bad_cast when source is not a sequence.
  const auto& other = dynamic_cast<const TQBXSequenceDef&>(source);
  DataType = other.DataType;
  MinValue = other.MinValue;
  MaxValue = other.MaxValue;
  CurrentValue = other.CurrentValue;
  Increment = other.Increment;
  Cycled = other.Cycled;
}

void TQBXSequenceDef::LoadFromStream(TQBXStream& stream) {
  LoadBase(stream);
  DataType = ReadUInt8(stream, 10212);
  MinValue = ReadInt64(stream, 10213);
  MaxValue = ReadInt64(stream, 10214);
  CurrentValue = ReadInt64(stream, 10215);
  Increment = ReadInt64(stream, 10216);
  // Any nonzero byte loads as true; saving writes it back as 1.
  Cycled = ReadUInt8(stream, 10217) != 0;
}

void TQBXSequenceDef::SaveToStream(TQBXStream& stream) const {
  Validate();
  SaveBase(stream);
  WriteUInt8(stream, DataType, 10206);
  WriteInt64(stream, MinValue, 10207);
  WriteInt64(stream, MaxValue, 10208);
  WriteInt64(stream, CurrentValue, 10209);
  WriteInt64(stream, Increment, 10210);
  WriteUInt8(stream, Cycled ? 1 : 0, 10211);
}

std::int64_t TQBXSequenceDef::NextValue() {
  CurrentValue = CheckedAdd(CurrentValue, Increment);
  // With MinValue 1, MaxValue 10 and Increment 4, a current 9 becomes 13 and restarts at 1; the
  // excess is not carried over.
  if (CurrentValue > MaxValue) {
    if (!Cycled) throw EQBXException::CreateFmt(30009, "Sequence '%s' overflow", {Name});
    CurrentValue = MinValue;
  }
  return CurrentValue;
}

TQBXSequenceDef& TQBXSequenceDefs::AddSequenceDef() {
  auto definition = std::make_unique<TQBXSequenceDef>();
  TQBXSequenceDef& added = *definition;
  Add(std::move(definition));
  return added;
}

TQBXSequenceDef& TQBXSequenceDefs::GetSequenceDef(std::int32_t n) {
  return static_cast<TQBXSequenceDef&>(GetItem(n));
}

}  // namespace qbx
