// Constraint definitions: their stream forms and the constraint list.
#include "engine/core/schema/constraint_defs.h"

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream_io.h"

namespace qbx {

namespace {

// Native codes of the NOT NULL and check forms, which differ only in them.
struct NotNullCodes {
  // The first index of each array is the reference, 0 for Reference1 up to 2 for Reference3.
  std::int32_t write_ids[3];
  std::int32_t read_ids[3];
  std::int32_t write_names[3][2];  // count byte, then the bytes
  std::int32_t read_names[3][2];
};

constexpr NotNullCodes kNotNullCodes = {
    {10240, 10241, 10242},
    {10249, 10250, 10251},
    {{10243, 10244}, {10245, 10246}, {10247, 10248}},
    {{10252, 10253}, {10254, 10255}, {10256, 10257}},
};

constexpr NotNullCodes kCheckCodes = {
    {10227, 10228, 10229},
    {10230, 10231, 10232},
    {{10221, 10222}, {10223, 10224}, {10225, 10226}},
    {{10233, 10234}, {10235, 10236}, {10237, 10238}},
};

// Smallest stream forms, to bound counts read from a stream.
constexpr std::int64_t kMinConstraintBytes = 1 + 5 + 12 + 3 * 2;  // kind + NOT NULL form
// The ID, the int32 count and the length byte of an empty name: 9 bytes.
constexpr std::int64_t kMinUniqueColumnBytes = 4 + 4 + 1;
// The ID and the int32 length of an empty name, which has no length byte here: 8 bytes.
constexpr std::int64_t kMinForeignKeyColumnBytes = 4 + 4;

// A name as a count c = length + 1 followed by the length byte and the
// characters; the count is a byte (wide = false) or an int32.
void WriteCountedName(TQBXStream& stream, const std::string& name, bool wide_count,
                      std::int32_t count_code, std::int32_t bytes_code) {
  // For the name "ID" the count is 3, and the bytes after it are 2, 'I', 'D'.
  const std::size_t count = name.size() + 1;
  // A count byte holds at most 255, which limits the name to 254 bytes. The test comes before the
  // first write, so a refused name leaves nothing of itself in the stream.
  if (name.size() > kMaxDefinitionNameLength || (!wide_count && count > 255)) throw ERangeError();
  if (wide_count) {
    WriteInt32(stream, static_cast<std::int32_t>(count), count_code);
  } else {
    WriteUInt8(stream, static_cast<std::uint8_t>(count), count_code);
  }
  std::string bytes;
  bytes.reserve(count);
  bytes.push_back(static_cast<char>(name.size()));
  bytes.append(name);
  WriteStreamBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()), stream, bytes_code);
}

std::string ReadCountedName(TQBXStream& stream, bool wide_count, std::int32_t count_code,
                            std::int32_t bytes_code) {
  const std::int32_t count =
      wide_count ? ReadInt32(stream, count_code) : static_cast<std::int32_t>(ReadUInt8(stream, count_code));
  // A count of 0 would leave no room for the length byte read below; 256 is the length byte and a
  // name of 255 bytes. Testing it first also keeps a wrong int32 from setting the size of the
  // read.
  if (count < 1 || count > 256) RaiseInvalidStreamValue(stream, count_code, count);
  std::string bytes = ReadBytes(stream, count, bytes_code);
  // The length byte must agree with the count around it.
  if (static_cast<unsigned char>(bytes[0]) != count - 1) {
    RaiseInvalidStreamValue(stream, bytes_code, static_cast<unsigned char>(bytes[0]));
  }
  // Drops the length byte, which has done its work in the test above.
  return bytes.substr(1);
}

const NotNullCodes& CodesOf(std::uint8_t kind) {
  // A kind other than check gets the NOT NULL codes. That is enough because the two classes built
  // on the shared rule are these two.
  return kind == kConstraintCheck ? kCheckCodes : kNotNullCodes;
}

}  // namespace

// --- NOT NULL and check -------------------------------------------------------

TQBXConstraintDefFieldRule::TQBXConstraintDefFieldRule(std::uint8_t kind) : TQBXConstraintDef(kind) {
  ObjectID = 0;
}

void TQBXConstraintDefFieldRule::Assign(const TQBXMetaObjectDef& source) {
  AssignBase(source);
  // The cast is to a reference, so a source of an unrelated class raises std::bad_cast. Kind is
  // const and stays that of the target.
  const auto& other = dynamic_cast<const TQBXConstraintDefFieldRule&>(source);
  Reference1 = other.Reference1;
  Reference2 = other.Reference2;
  Reference3 = other.Reference3;
}

void TQBXConstraintDefFieldRule::Validate() const {
  TQBXConstraintDef::Validate();
  for (const auto* reference : {&Reference1, &Reference2, &Reference3}) {
    CheckNameLength(reference->Name, kMaxDefinitionNameLength - 1);
  }
}

void TQBXConstraintDefFieldRule::LoadFromStream(TQBXStream& stream) {
  const NotNullCodes& codes = CodesOf(Kind);
  LoadBase(stream);
  TQBXConstraintReference* references[3] = {&Reference1, &Reference2, &Reference3};
  // The three IDs stand together before the three names, so the loops must not be merged into one
  // per reference.
  for (int i = 0; i < 3; ++i) references[i]->ID = ReadInt32(stream, codes.read_ids[i]);
  for (int i = 0; i < 3; ++i) {
    references[i]->Name =
        ReadCountedName(stream, false, codes.read_names[i][0], codes.read_names[i][1]);
  }
}

void TQBXConstraintDefFieldRule::SaveToStream(TQBXStream& stream) const {
  // Runs before the first write, so a refused definition leaves no partial form in the stream.
  Validate();
  const NotNullCodes& codes = CodesOf(Kind);
  SaveBase(stream);
  const TQBXConstraintReference* references[3] = {&Reference1, &Reference2, &Reference3};
  for (int i = 0; i < 3; ++i) WriteInt32(stream, references[i]->ID, codes.write_ids[i]);
  for (int i = 0; i < 3; ++i) {
    // false selects the one-byte count; LoadFromStream must pass the same, or the two sides
    // disagree on the width.
    WriteCountedName(stream, references[i]->Name, false, codes.write_names[i][0],
                     codes.write_names[i][1]);
  }
}

void TQBXConstraintDefCheck::Assign(const TQBXMetaObjectDef& source) {
  TQBXConstraintDefFieldRule::Assign(source);
  // The inherited Assign accepts a NOT NULL source as well; this cast refuses it, because such a
  // source has no bounds to copy.
  const auto& other = dynamic_cast<const TQBXConstraintDefCheck&>(source);
  MinValue.Assign(other.MinValue, true);
  MaxValue.Assign(other.MaxValue, true);
}

void TQBXConstraintDefCheck::LoadFromStream(TQBXStream& stream) {
  TQBXConstraintDefFieldRule::LoadFromStream(stream);
  // The bounds follow the shared part, minimum first. SaveToStream keeps the same order, and
  // nothing in the stream marks which is which.
  MinValue.LoadFromStream(stream);
  MaxValue.LoadFromStream(stream);
}

void TQBXConstraintDefCheck::SaveToStream(TQBXStream& stream) const {
  TQBXConstraintDefFieldRule::SaveToStream(stream);
  MinValue.SaveToStream(stream);
  MaxValue.SaveToStream(stream);
}

// --- unique and primary key ---------------------------------------------------

TQBXConstraintDefUnique::TQBXConstraintDefUnique(std::uint8_t kind) : TQBXConstraintDef(kind) {}

void TQBXConstraintDefUnique::Assign(const TQBXMetaObjectDef& source) {
  AssignBase(source);
  // Primary keys derive from this class, so a unique definition may be assigned from a primary one
  // and the reverse. The target keeps its own Kind.
  const auto& other = dynamic_cast<const TQBXConstraintDefUnique&>(source);
  Reference1 = other.Reference1;
  Reference2 = other.Reference2;
  Reference3 = other.Reference3;
  Columns = other.Columns;
}

void TQBXConstraintDefUnique::Validate() const {
  TQBXConstraintDef::Validate();
  for (const auto* reference : {&Reference1, &Reference2, &Reference3}) {
    // The full length is allowed here, one more than for NOT NULL and check, because the count
    // around these names is an int32.
    CheckNameLength(reference->Name, kMaxDefinitionNameLength);
  }
  for (const auto& column : Columns) CheckNameLength(column.Name, kMaxDefinitionNameLength);
}

void TQBXConstraintDefUnique::LoadFromStream(TQBXStream& stream) {
  LoadBase(stream);
  Reference1.ID = ReadInt32(stream, 30303);
  Reference2.ID = ReadInt32(stream, 30304);
  Reference3.ID = ReadInt32(stream, 30317);
  Reference1.Name = ReadCountedName(stream, true, 30305, 30306);
  Reference2.Name = ReadCountedName(stream, true, 30307, 30308);
  Reference3.Name = ReadCountedName(stream, true, 30321, 30322);
  // The smallest column form goes along so that the count can be held against what the stream can
  // contain.
  const std::int32_t count = ReadItemCount(stream, 30309, kMinUniqueColumnBytes);
  // Loading replaces the columns. They are dropped after the count was read, so a failure before
  // this point leaves the old ones in place.
  Columns.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    TQBXConstraintColumn column;
    column.ID = ReadInt32(stream, 30310);
    column.Name = ReadCountedName(stream, true, 30311, 30312);
    Columns.push_back(std::move(column));
  }
}

void TQBXConstraintDefUnique::SaveToStream(TQBXStream& stream) const {
  Validate();
  SaveBase(stream);
  WriteInt32(stream, Reference1.ID, 30313);
  WriteInt32(stream, Reference2.ID, 30314);
  WriteInt32(stream, Reference3.ID, 30318);
  WriteCountedName(stream, Reference1.Name, true, 30315, 30316);
  WriteCountedName(stream, Reference2.Name, true, 30317, 30318);
  WriteCountedName(stream, Reference3.Name, true, 30323, 30324);
  // Writes the number of columns ahead of them, because the columns have no end mark and
  // LoadFromStream depends on this count.
  WriteInt32(stream, static_cast<std::int32_t>(Columns.size()), 30319);
  for (const auto& column : Columns) {
    WriteInt32(stream, column.ID, 30320);
    WriteCountedName(stream, column.Name, true, 30321, 30322);
  }
}

// --- foreign key and foreign-key action ---------------------------------------

TQBXConstraintDefForeignKeyAction::TQBXConstraintDefForeignKeyAction(std::uint8_t kind)
    : TQBXConstraintDef(kind) {}

void TQBXConstraintDefForeignKeyAction::Assign(const TQBXMetaObjectDef& source) {
  AssignBase(source);
  // A foreign key derives from the action class, so either can be the source for the other; Kind
  // is not copied.
  const auto& other = dynamic_cast<const TQBXConstraintDefForeignKeyAction&>(source);
  Reference1 = other.Reference1;
  Reference2 = other.Reference2;
  DeleteRule = other.DeleteRule;
  UpdateRule = other.UpdateRule;
  MatchType = other.MatchType;
  Columns = other.Columns;
}

void TQBXConstraintDefForeignKeyAction::LoadFromStream(TQBXStream& stream) {
  LoadBase(stream);
  // Unlike in the unique form, each name comes before its ID, and it has a plain int32 length
  // without an extra length byte.
  Reference1.Name = ReadLongString(stream, 11398, 11399);
  Reference1.ID = ReadInt32(stream, 11400);
  Reference2.Name = ReadLongString(stream, 11439, 11440);
  Reference2.ID = ReadInt32(stream, 11441);
  DeleteRule = ReadUInt8(stream, 11402);
  UpdateRule = ReadUInt8(stream, 11403);
  // The match type is third in the stream although its code is lower than those of the two rules.
  // The order of these calls defines the format, not the order of the codes.
  MatchType = ReadUInt8(stream, 11401);
  const std::int32_t count = ReadItemCount(stream, 11404, kMinForeignKeyColumnBytes);
  Columns.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    TQBXConstraintColumn column;
    column.ID = ReadInt32(stream, 11405);
    column.Name = ReadLongString(stream, 11406, 11407);
    Columns.push_back(std::move(column));
  }
}

void TQBXConstraintDefForeignKeyAction::SaveToStream(TQBXStream& stream) const {
  Validate();
  SaveBase(stream);
  WriteLongString(stream, Reference1.Name, 11408, 11409);
  WriteInt32(stream, Reference1.ID, 11410);
  WriteLongString(stream, Reference2.Name, 11436, 11437);
  WriteInt32(stream, Reference2.ID, 11438);
  WriteUInt8(stream, DeleteRule, 11412);
  WriteUInt8(stream, UpdateRule, 11413);
  WriteUInt8(stream, MatchType, 11411);
  // The columns are written in vector order and read back in the same order, so their positions
  // within the key survive saving and loading.
  WriteInt32(stream, static_cast<std::int32_t>(Columns.size()), 11414);
  for (const auto& column : Columns) {
    WriteInt32(stream, column.ID, 11415);
    WriteLongString(stream, column.Name, 11416, 11417);
  }
}

// --- the list -----------------------------------------------------------------

std::unique_ptr<TQBXConstraintDef> TQBXConstraintDefs::CreateByKind(std::uint8_t kind,
                                                                     std::int32_t code) {
  // Each class sets its own Kind in its constructor, so the new definition has the kind asked for.
  // A new kind needs a case here before the list can copy or load it.
  switch (kind) {
    case kConstraintPrimaryKey:
      return std::make_unique<TQBXConstraintDefPrimary>();
    case kConstraintForeignKey:
      return std::make_unique<TQBXConstraintDefForeignKey>();
    case kConstraintUnique:
      return std::make_unique<TQBXConstraintDefUnique>();
    case kConstraintNotNull:
      return std::make_unique<TQBXConstraintDefNotNull>();
    case kConstraintCheck:
      return std::make_unique<TQBXConstraintDefCheck>();
    case kConstraintForeignKeyAction:
      return std::make_unique<TQBXConstraintDefForeignKeyAction>();
    default:
      // LoadFromStream passes 30316, whose message takes the kind as an argument; Assign passes
      // 30035 and gets the fixed text.
      if (code == 30316) {
        throw EQBXException::CreateFmt(30316, "Unknown Constraint Type: '%d'", {kind});
      }
      throw EQBXException::Create(code, "Not implemented yet");
  }
}

TQBXConstraintDef& TQBXConstraintDefs::GetConstraintDef(std::int32_t n) {
  // The cast is unchecked and relies on the list holding nothing but constraint definitions. An
  // item of another class would make this undefined behavior.
  return static_cast<TQBXConstraintDef&>(GetItem(n));
}

const TQBXConstraintDef& TQBXConstraintDefs::GetConstraintDef(std::int32_t n) const {
  return static_cast<const TQBXConstraintDef&>(GetItem(n));
}

// Takes the reference before the pointer is moved away. The object stays where it is on the heap
// while the list owns it, so the reference is good until the item is deleted or the list cleared.
template <typename T>
T& TQBXConstraintDefs::AddOfKind() {
  auto definition = std::make_unique<T>();
  T& added = *definition;
  Add(std::move(definition));
  return added;
}

TQBXConstraintDefNotNull& TQBXConstraintDefs::AddNotNull() {
  return AddOfKind<TQBXConstraintDefNotNull>();
}
TQBXConstraintDefCheck& TQBXConstraintDefs::AddCheck() { return AddOfKind<TQBXConstraintDefCheck>(); }
TQBXConstraintDefPrimary& TQBXConstraintDefs::AddPrimaryKey() {
  return AddOfKind<TQBXConstraintDefPrimary>();
}
TQBXConstraintDefUnique& TQBXConstraintDefs::AddUnique() {
  return AddOfKind<TQBXConstraintDefUnique>();
}
TQBXConstraintDefForeignKey& TQBXConstraintDefs::AddForeignKey() {
  // Adding can only turn the flag on, so it is set without a scan of the list. Removing needs
  // RecomputeFlags.
  HasForeignKeys = true;
  return AddOfKind<TQBXConstraintDefForeignKey>();
}
TQBXConstraintDefForeignKeyAction& TQBXConstraintDefs::AddForeignKeyAction() {
  HasForeignKeyActions = true;
  return AddOfKind<TQBXConstraintDefForeignKeyAction>();
}

void TQBXConstraintDefs::RecomputeFlags() {
  // Both flags start from false and are rebuilt from the items: after one of two foreign keys is
  // deleted, the other still sets HasForeignKeys.
  HasForeignKeys = false;
  HasForeignKeyActions = false;
  for (const auto& item : items_) {
    const auto kind = static_cast<const TQBXConstraintDef&>(*item).Kind;
    if (kind == kConstraintForeignKey) HasForeignKeys = true;
    if (kind == kConstraintForeignKeyAction) HasForeignKeyActions = true;
  }
}

bool TQBXConstraintDefs::HasUpdateActions() const {
  // The flag saves the scan for tables without actions. It must therefore be right: a false one
  // would hide the actions in the list.
  if (!HasForeignKeyActions) return false;
  for (const auto& item : items_) {
    const auto& definition = static_cast<const TQBXConstraintDef&>(*item);
    // Foreign keys carry an UpdateRule too, but theirs does not count here; the question concerns
    // the actions kept in the referenced table.
    if (definition.Kind != kConstraintForeignKeyAction) continue;
    // Restrict counts as an action. A definition fresh from AddForeignKeyAction has the default
    // kRuleRestrict, 0, which differs from kRuleNoAction, 4, so the result is true.
    if (static_cast<const TQBXConstraintDefForeignKeyAction&>(definition).UpdateRule != kRuleNoAction) {
      return true;
    }
  }
  return false;
}

bool TQBXConstraintDefs::HasDeleteActions() const {
  if (!HasForeignKeyActions) return false;
  for (const auto& item : items_) {
    const auto& definition = static_cast<const TQBXConstraintDef&>(*item);
    if (definition.Kind != kConstraintForeignKeyAction) continue;
    // The same test on DeleteRule. The two rules are independent: with update set to no action and
    // delete set to cascade, this gives true and HasUpdateActions false.
    if (static_cast<const TQBXConstraintDefForeignKeyAction&>(definition).DeleteRule != kRuleNoAction) {
      return true;
    }
  }
  return false;
}

void TQBXConstraintDefs::Delete(std::int32_t n) {
  TQBXMetaObjectDefs::Delete(n);
  // Must follow the removal, or the deleted item would still be counted.
  RecomputeFlags();
}

void TQBXConstraintDefs::Clear() {
  TQBXMetaObjectDefs::Clear();
  // An empty list needs no scan; both flags are false by definition.
  HasForeignKeys = false;
  HasForeignKeyActions = false;
}

void TQBXConstraintDefs::Assign(const TQBXMetaObjectDefs& source) {
  // Without this test, Clear would empty the source before anything was copied.
  if (&source == this) return;
  Clear();
  for (std::int32_t i = 0; i < source.GetCount(); ++i) {
    const auto& definition = static_cast<const TQBXConstraintDef&>(source.GetItem(i));
    // A new object of the same kind is what lets the dynamic_cast inside its Assign succeed. The
    // list owns copies and shares no definition with the source.
    auto copy = CreateByKind(definition.Kind, 30035);
    copy->Assign(definition);
    Add(std::move(copy));
  }
  // The copies came in through Add and not through AddForeignKey or AddForeignKeyAction, so the
  // flags have not been set yet.
  RecomputeFlags();
}

void TQBXConstraintDefs::LoadFromStream(TQBXStream& stream) {
  Clear();
  try {
    const std::int32_t count = ReadItemCount(stream, 10159, kMinConstraintBytes);
    for (std::int32_t i = 0; i < count; ++i) {
      // The kind byte comes first because it decides which class reads the bytes that follow.
      const std::uint8_t kind = ReadUInt8(stream, 10220);
      // The definition joins the list before it is loaded, so the list owns it even when its load
      // fails halfway.
      TQBXConstraintDef& definition = static_cast<TQBXConstraintDef&>(
          GetItem(Add(CreateByKind(kind, 30316))));
      definition.LoadFromStream(stream);
    }
  } catch (...) {
    // Brings the flags in line with the items read so far, then passes the same exception on.
    RecomputeFlags();
    throw;
  }
  RecomputeFlags();
}

void TQBXConstraintDefs::SaveToStream(TQBXStream& stream) const {
  // Checks the list before the count is written, so an invalid definition is refused while the
  // stream is still untouched.
  Validate();
  WriteInt32(stream, GetCount(), 10158);
  for (const auto& item : items_) {
    const auto& definition = static_cast<const TQBXConstraintDef&>(*item);
    // The list writes the kind, not the definition. A definition saved on its own therefore has no
    // kind byte, and its reader must already know the class.
    WriteUInt8(stream, definition.Kind, 10219);
    definition.SaveToStream(stream);
  }
}

}  // namespace qbx
