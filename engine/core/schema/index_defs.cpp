// Index definitions: columns, stream form and lookups.
#include "engine/core/schema/index_defs.h"

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream_io.h"

namespace qbx {

namespace {

// Keeps index definitions with their key columns, reads and writes them, and finds an index by
// name, by its primary flag or by its leading columns. The list reads a count and lets each
// definition read its own base part, header and columns; both levels compare a count with the
// bytes left before looping on it. Saving mirrors this, but validates first and passes over
// temporary indexes. Column order matters throughout, since a lookup compares from the first
// column on.
constexpr std::int64_t kMinIndexColumnBytes = 1 + 1 + 1;
// Base part, three one-byte fields, column count and root page make 16 bytes, so a list count of
// 10 needs at least 160 bytes left in the stream.
constexpr std::int64_t kMinIndexDefBytes = 5 + 3 + 4 + 4;

}  // namespace

// Unlike loading, copying keeps the Temporary flag, so a copy of a temporary index is also left
// out when its list is saved.
void TQBXIndexDef::Assign(const TQBXMetaObjectDef& source) {
  AssignBase(source);
  const auto& other = dynamic_cast<const TQBXIndexDef&>(source);
  Kind = other.Kind;
  Unique = other.Unique;
  Primary = other.Primary;
  RootPage = other.RootPage;
  Temporary = other.Temporary;
  Columns = other.Columns;
}

void TQBXIndexDef::SetColumnCount(std::int32_t n) {
  // Without this check a negative count would turn into a huge size_t in the cast below.
  if (n < 0) throw ERangeError();
  Columns.resize(static_cast<std::size_t>(n));
}

// The reference points into the Columns vector, so adding columns or resizing can leave it
// dangling.
TQBXIndexColumn& TQBXIndexDef::GetColumn(std::int32_t n) {
  if (n < 0 || n >= GetColumnCount()) throw EListError(n);
  return Columns[static_cast<std::size_t>(n)];
}

const TQBXIndexColumn& TQBXIndexDef::GetColumn(std::int32_t n) const {
  if (n < 0 || n >= GetColumnCount()) throw EListError(n);
  return Columns[static_cast<std::size_t>(n)];
}

// Holds column names to the lengths a load accepts. An index without columns passes.
void TQBXIndexDef::Validate() const {
  TQBXMetaObjectDef::Validate();
  for (const TQBXIndexColumn& column : Columns) {
    if (column.FieldName.empty()) throw ERangeError();
    CheckNameLength(column.FieldName, kMaxDefinitionNameLength);
  }
}

void TQBXIndexDef::LoadFromStream(TQBXStream& stream) {
  LoadBase(stream);
  Kind = ReadUInt8(stream, 10349);
  Unique = ReadUInt8(stream, 10350) != 0;
  Primary = ReadUInt8(stream, 10351) != 0;
  // Taken before the count is read, so that a refused count is reported at its own place and not
  // behind the root page.
  const std::int64_t count_position = stream.GetPosition();
  const std::int32_t count = ReadInt32(stream, 10352);
  RootPage = ReadInt32(stream, 10353);
  // Measured after the root page, so what is left is only what the columns can use.
  const std::int64_t left = RemainingBytes(stream);
  // Has to come before the product: a negative count would give a negative size and pass the next
  // test.
  if (count < 0) RaiseInvalidStreamValue(stream, 10352, count);
  // The constant is 64-bit, so the product cannot overflow. A count of 100 needs at least 300
  // bytes.
  if (count * kMinIndexColumnBytes > left) {
    RaiseStreamReadError(10352, count_position, stream.GetSize(), count * kMinIndexColumnBytes,
                         left);
  }
  // The flag is not in the stream; one left over from earlier use would make the list skip this
  // index when saving.
  Temporary = false;
  Columns.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    TQBXIndexColumn column;
    column.FieldName = ReadShortString(stream, 10358, 10359);
    // A column names a field: an empty name could not be saved again.
    if (column.FieldName.empty()) RaiseInvalidStreamValue(stream, 10358, 0);
    column.Descending = ReadUInt8(stream, 10360) != 0;
    column.CaseInsensitive = ReadUInt8(stream, 10361) != 0;
    Columns.push_back(std::move(column));
  }
}

void TQBXIndexDef::SaveToStream(TQBXStream& stream) const {
  Validate();
  SaveBase(stream);
  WriteUInt8(stream, Kind, 10344);
  WriteUInt8(stream, Unique ? 1 : 0, 10345);
  WriteUInt8(stream, Primary ? 1 : 0, 10346);
  WriteInt32(stream, GetColumnCount(), 10347);
  WriteInt32(stream, RootPage, 10348);
  for (const TQBXIndexColumn& column : Columns) {
    WriteShortString(stream, column.FieldName, 10354, 10355);
    WriteUInt8(stream, column.Descending ? 1 : 0, 10356);
    WriteUInt8(stream, column.CaseInsensitive ? 1 : 0, 10357);
  }
}

TQBXIndexDef& TQBXIndexDefs::AddIndexDef() {
  auto definition = std::make_unique<TQBXIndexDef>();
  TQBXIndexDef& added = *definition;
  Add(std::move(definition));
  return added;
}

// Destroys the definition that stood at n, so pointers to it obtained earlier must no longer be
// used.
void TQBXIndexDefs::SetIndexDef(std::int32_t n, std::unique_ptr<TQBXIndexDef> definition) {
  SetItem(n, std::move(definition));
}

TQBXIndexDef* TQBXIndexDefs::FindIndexDef(std::string_view name) const {
  return static_cast<TQBXIndexDef*>(FindByName(name));
}

TQBXIndexDef* TQBXIndexDefs::GetPrimaryIndex() const {
  for (const auto& item : items_) {
    auto* index = static_cast<TQBXIndexDef*>(item.get());
    if (index->Primary) return index;
  }
  return nullptr;
}

// Compares the requested columns with each index's first columns, in order. With an index on A
// descending, B, C, the names A, B with orders DESC and an empty entry match; the name B alone
// does not, as it is compared with A. Empty lists match the first index there is.
std::int32_t TQBXIndexDefs::FindIndexByColumns(const std::vector<std::string>* names,
                                               const std::vector<std::string>* orders,
                                               const std::vector<std::string>* cases) const {
  if (names == nullptr) throw EQBXException::Create(10389, "Nil pointer occured");
  if (orders == nullptr) throw EQBXException::Create(10390, "Nil pointer occured");
  if (cases == nullptr) throw EQBXException::Create(10391, "Nil pointer occured");
  if (names->size() != orders->size()) {
    throw EQBXException::CreateFmt(10276, "Error - different lists length. L1 = %d, L2 = %d",
                                   {names->size(), orders->size()});
  }
  if (names->size() != cases->size()) {
    throw EQBXException::CreateFmt(10277, "Error - different lists length. L1 = %d, L2 = %d",
                                   {names->size(), cases->size()});
  }
  for (const auto& item : items_) {
    const auto& index = static_cast<const TQBXIndexDef&>(*item);
    // An index may have more columns than asked for, but not fewer; this also keeps Columns[i] in
    // range below.
    if (index.Columns.size() < names->size()) continue;
    bool matches = true;
    for (std::size_t i = 0; i < names->size() && matches; ++i) {
      const TQBXIndexColumn& column = index.Columns[i];
      const std::string order = UpperName((*orders)[i]);
      const std::string case_mode = UpperName((*cases)[i]);
      // Each order or case entry can only rule a column out, so an entry that is none of the four
      // known words rules out nothing.
      matches = SameName(column.FieldName, (*names)[i]) &&
                !(order == "ASC" && column.Descending) &&
                !(order == "DESC" && !column.Descending) &&
                !(case_mode == "CASE" && column.CaseInsensitive) &&
                !(case_mode == "NO_CASE" && !column.CaseInsensitive);
    }
    if (matches) return index.ObjectID;
  }
  return -1;
}

void TQBXIndexDefs::LoadFromStream(TQBXStream& stream) {
  Clear();
  const std::int32_t count = ReadItemCount(stream, 10159, kMinIndexDefBytes);
  for (std::int32_t i = 0; i < count; ++i) {
    auto definition = std::make_unique<TQBXIndexDef>();
    definition->LoadFromStream(stream);
    Add(std::move(definition));
  }
}

void TQBXIndexDefs::SaveToStream(TQBXStream& stream) const {
  std::vector<std::int64_t> starts;
  SaveToStream(stream, starts);
}

// The first pass validates and counts, the second writes, because the count stands before the
// definitions. Both must skip by the same test. With three indexes of which the first is
// temporary, the count is 2 and starts[0] belongs to the second item in the list.
void TQBXIndexDefs::SaveToStream(TQBXStream& stream, std::vector<std::int64_t>& starts) const {
  starts.clear();
  std::int32_t stored = 0;
  for (const auto& item : items_) {
    const auto& index = static_cast<const TQBXIndexDef&>(*item);
    if (index.Temporary) continue;
    index.Validate();
    ++stored;
  }
  WriteInt32(stream, stored, 10343);
  for (const auto& item : items_) {
    const auto& index = static_cast<const TQBXIndexDef&>(*item);
    if (index.Temporary) continue;
    starts.push_back(stream.GetPosition());
    index.SaveToStream(stream);
  }
}

}  // namespace qbx
