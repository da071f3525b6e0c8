// Definitions and definition lists: the shared base part and the list.
#include "engine/core/schema/meta_object_defs.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/stream_io.h"

namespace qbx {

// Holds definitions in an owned, ordered list, finds them by name or ObjectID, and reads and
// writes the part that all definitions share. Definitions enter the list through Adopt, which ties
// their name to the list's name map, so a later rename marks that map stale. Adding, replacing,
// moving or removing an item also marks the map stale and takes a new revision number. Copying a
// list creates each item through InternalAddCreated, which a derived list must override for Assign
// to work on a source that has items.
void CheckNameLength(std::string_view name, std::size_t max_length) {
  if (name.size() > max_length) throw ERangeError();
}

// Refuses a count the rest of the stream cannot hold, before a caller loops on it. With 5000 bytes
// left and items of at least 13 bytes, a count of 1000 needs 13000 and raises.
std::int32_t ReadItemCount(TQBXStream& stream, std::int32_t code, std::int64_t min_item_bytes) {
  const std::int64_t position = stream.GetPosition();
  const std::int32_t count = ReadInt32(stream, code);
  const std::int64_t left = RemainingBytes(stream);
  // Tested before the product, since a negative count would make it negative and let it pass.
  if (count < 0) RaiseInvalidStreamValue(stream, code, count);
  // Widened first: a large int32 count times the item size would not fit 32 bits.
  if (static_cast<std::int64_t>(count) * min_item_bytes > left) {
    RaiseStreamReadError(code, position, stream.GetSize(),
                         static_cast<std::int64_t>(count) * min_item_bytes, left);
  }
  return count;
}

// Raised under the code of the field that was read. The position reported is where the stream
// stands now, past the refused value.
void RaiseInvalidStreamValue(TQBXStream& stream, std::int32_t code, std::int64_t value) {
  throw EQBXException::CreateFmt(code, "Invalid value in stream. Position = %d, Stream size = %d, Value = %d",
                                 {stream.GetPosition(), stream.GetSize(), value});
}

// --- TQBXMetaObjectDef ------------------------------------------------------

void TQBXMetaObjectDef::AssignBase(const TQBXMetaObjectDef& source) {
  // Goes through the name's own assignment, so this definition stays tied to its own list and that
  // list's name map is marked stale.
  Name = source.Name;
  ObjectID = source.ObjectID;
}

void TQBXMetaObjectDef::Assign(const TQBXMetaObjectDef& source) { AssignBase(source); }

void TQBXMetaObjectDef::LoadBase(TQBXStream& stream) {
  Name = ReadShortString(stream, 10166, 10167);
  ObjectID = ReadInt32(stream, 10169);
}

void TQBXMetaObjectDef::SaveBase(TQBXStream& stream) const {
  WriteShortString(stream, Name, 10164, 10165);
  WriteInt32(stream, ObjectID, 10168);
}

void TQBXMetaObjectDef::LoadFromStream(TQBXStream& stream) { LoadBase(stream); }

// Validate is virtual, so a derived class's stricter checks run here too, before anything is
// written.
void TQBXMetaObjectDef::SaveToStream(TQBXStream& stream) const {
  Validate();
  SaveBase(stream);
}

void TQBXMetaObjectDef::Validate() const { CheckNameLength(Name, kMaxDefinitionNameLength); }

// --- TQBXMetaObjectDefs -----------------------------------------------------

namespace {

// Revisions of every list of the process: a list made where a freed one
// stood never takes up the old one's revision.
std::atomic<std::uint64_t> last_revision{0};

}  // namespace

TQBXMetaObjectDefs::TQBXMetaObjectDefs() { Revise(); }

void TQBXMetaObjectDefs::Revise() {
  // fetch_add gives the value before the addition, so adding 1 yields the number just taken; the
  // first list gets 1. Relaxed order is enough, as the number only has to be unique and publishes
  // no other data.
  revision_ = last_revision.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TQBXMetaObjectDefs::RaiseBadIndex(std::int32_t n) { throw EListError(n); }

// Each way of putting a definition into the list must pass through here; without the link to
// names_, a later rename would leave the map with the old name.
std::unique_ptr<TQBXMetaObjectDef> TQBXMetaObjectDefs::Adopt(
    std::unique_ptr<TQBXMetaObjectDef> definition) {
  names_.Invalidate();
  Revise();
  if (definition != nullptr) definition->Name.map_ = &names_;
  return definition;
}

void TQBXMetaObjectDefs::SetItem(std::int32_t n, std::unique_ptr<TQBXMetaObjectDef> definition) {
  // Checked before Adopt, so a bad index leaves the list, its map and its revision unchanged.
  CheckIndex(n, GetCount());
  items_[static_cast<std::size_t>(n)] = Adopt(std::move(definition));
}

std::int32_t TQBXMetaObjectDefs::Add(std::unique_ptr<TQBXMetaObjectDef> definition) {
  items_.push_back(Adopt(std::move(definition)));
  return GetCount() - 1;
}

void TQBXMetaObjectDefs::Insert(std::int32_t n, std::unique_ptr<TQBXMetaObjectDef> definition) {
  // One more than the count is allowed as the limit, so n equal to the count appends: with 3
  // items, 0 to 3 are accepted.
  CheckIndex(n, GetCount() + 1);
  items_.insert(items_.begin() + n, Adopt(std::move(definition)));
}

// The target is the position in the finished list. Moving 0 to 2 in A, B, C, D first leaves B, C,
// D and then gives B, C, A, D. The definition itself stays where it is in memory, so pointers to
// it remain good.
void TQBXMetaObjectDefs::Move(std::int32_t from, std::int32_t to) {
  CheckIndex(from, GetCount());
  CheckIndex(to, GetCount());
  // Nothing changes, so the name map and the revision are kept.
  if (from == to) return;
  names_.Invalidate();
  Revise();
  auto definition = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(definition));
}

// Destroys the definition, so pointers to it end here, and the items behind it move down by one.
void TQBXMetaObjectDefs::Delete(std::int32_t n) {
  CheckIndex(n, GetCount());
  names_.Invalidate();
  Revise();
  items_.erase(items_.begin() + n);
}

void TQBXMetaObjectDefs::Clear() {
  names_.Invalidate();
  Revise();
  items_.clear();
}

// Reached when Assign copies items into a list whose class does not override this; ClassName is
// virtual and names that class in the message.
TQBXMetaObjectDef& TQBXMetaObjectDefs::InternalAddCreated() {
  throw EQBXException::CreateFmt(30339, "The method '%s' not overrided in class '%s'",
                                 {"InternalAddCreated", ClassName()});
}

namespace {

[[noreturn]] void RaiseDuplicateName(const std::string& name) {
  throw EQBXException::CreateFmt(10424, "Duplicate field name %s", {name});
}

}  // namespace

// Replaces the content with copies in the same order. A repeated name raises midway, and the
// definitions copied before it stay in this list.
void TQBXMetaObjectDefs::Assign(const TQBXMetaObjectDefs& source) {
  // Without this test, Clear below would empty the source as well.
  if (&source == this) return;
  Clear();
  const std::size_t count = source.items_.size();
  if (count <= kAssignPairwiseLimit) {
    // A table's few fields: comparing each name with the ones before costs
    // less than hashing them.
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& name = source.items_[i]->Name;
      for (std::size_t j = 0; j < i; ++j) {
        if (SameName(source.items_[j]->Name, name)) RaiseDuplicateName(name);
      }
      InternalAddCreated().Assign(*source.items_[i]);
    }
    // Must come after the loop, since each added item and each assigned name marks names_ stale.
    // The source's map fits because the copies stand at the same positions.
    names_.CopyFrom(source.names_);
    return;
  }
  // The source's name map finds a repeated name (its first match lies
  // before it), and the copy takes the map along: a cursor's copy of a
  // table's 269 index definitions needs no map of its own built at its
  // first lookup, nor a search of the list per definition.
  source.PrepareNameMap();
  for (std::size_t i = 0; i < count; ++i) {
    const TQBXMetaObjectDef& definition = *source.items_[i];
    // With the names A, B, A, the third lookup gives 0 instead of 2 and raises.
    if (source.IndexOfName(definition.Name) != static_cast<std::int32_t>(i)) {
      RaiseDuplicateName(definition.Name);
    }
    InternalAddCreated().Assign(definition);
  }
  names_.CopyFrom(source.names_);
}

void TQBXMetaObjectDefs::LoadFromStream(TQBXStream& stream) {
  Clear();
  // Only the count: lists that hold more override this.
  ReadInt32(stream, 10159);
}

void TQBXMetaObjectDefs::SaveToStream(TQBXStream& stream) const {
  Validate();
  WriteInt32(stream, GetCount(), 10158);
}

void TQBXMetaObjectDefs::Validate() const {
  for (const auto& definition : items_) definition->Validate();
}

// A short list is compared name by name; a longer one asks the map, which gets the current name at
// a position through the callback. Gives -1 when the name is not found.
std::int32_t TQBXMetaObjectDefs::IndexOfName(std::string_view name) const {
  if (items_.size() < kWalkedByName) return WalkForName(name);
  return names_.Find(name, GetCount(), [this](std::int32_t n) -> std::string_view {
    return items_[static_cast<std::size_t>(n)]->Name;
  });
}

void TQBXMetaObjectDefs::PrepareNameMap() const {
  names_.Prepare(GetCount(), [this](std::int32_t n) -> std::string_view {
    return items_[static_cast<std::size_t>(n)]->Name;
  });
}

std::int32_t TQBXMetaObjectDefs::WalkForName(std::string_view name) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (SameName(items_[i]->Name, name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// The pointer belongs to the list and holds until that definition is replaced or removed; adding
// or moving items does not disturb it.
TQBXMetaObjectDef* TQBXMetaObjectDefs::FindByName(std::string_view name) const {
  const std::int32_t n = IndexOfName(name);
  return n < 0 ? nullptr : items_[static_cast<std::size_t>(n)].get();
}

// ObjectID is a plain member that can change without the list knowing, so the items are compared
// afresh on each call. If several share an id, the first one is found.
std::int32_t TQBXMetaObjectDefs::IndexOfObjectID(std::int32_t id) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->ObjectID == id) return static_cast<std::int32_t>(i);
  }
  return -1;
}

TQBXMetaObjectDef* TQBXMetaObjectDefs::FindByObjectID(std::int32_t id) const {
  const std::int32_t n = IndexOfObjectID(id);
  return n < 0 ? nullptr : items_[static_cast<std::size_t>(n)].get();
}

}  // namespace qbx
