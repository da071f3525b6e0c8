// The base of every metadata definition (fields, indexes, constraints,
// sequences) and of their lists: a name, an ObjectID, the binary stream form
// they share, and the owning, ordered list with lookups by name (without
// regard to case) and by ObjectID. Lists of more than a few definitions
// find names through a name map (name_map.h) instead of walking.
//
// Base part of every definition's stream form (little-endian):
//   +0  1  name length n (0..255)
//   +1  n  name characters (absent when n = 0)
//   +1+n 4 int32 ObjectID
//
// Definitions are checked with Validate before any byte is written, so a
// definition the stream form cannot hold is refused whole, never half
// written. Reading checks every count and length against the bytes left in
// the stream before it allocates or loops, and raises the field's read code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/schema/definition_name.h"
#include "engine/core/schema/name_map.h"

namespace qbx {

class TQBXStream;

// Longest name a length byte can hold.
inline constexpr std::size_t kMaxDefinitionNameLength = 255;

class TQBXMetaObjectDef {
 public:
  TQBXMetaObjectDef() = default;
  TQBXMetaObjectDef(const TQBXMetaObjectDef&) = delete;
  TQBXMetaObjectDef& operator=(const TQBXMetaObjectDef&) = delete;
  virtual ~TQBXMetaObjectDef() = default;

  // Copies every attribute from a definition of the same class.
  virtual void Assign(const TQBXMetaObjectDef& source);
  virtual void LoadFromStream(TQBXStream& stream);
  // Validates, then writes the stream form.
  virtual void SaveToStream(TQBXStream& stream) const;
  // Raises ERangeError when the stream form cannot hold the definition.
  virtual void Validate() const;
  // The class name, as messages name it.
  virtual std::string_view ClassName() const { return "TQBXMetaObjectDef"; }

  TQBXDefinitionName Name;     // at most 255 bytes on a stream
  std::int32_t ObjectID = -1;  // from the database's object-ID sequence

 protected:
  void AssignBase(const TQBXMetaObjectDef& source);
  void LoadBase(TQBXStream& stream);
  void SaveBase(TQBXStream& stream) const;
};

// An ordered list that owns its definitions.
class TQBXMetaObjectDefs {
 public:
  TQBXMetaObjectDefs();
  TQBXMetaObjectDefs(const TQBXMetaObjectDefs&) = delete;
  TQBXMetaObjectDefs& operator=(const TQBXMetaObjectDefs&) = delete;
  virtual ~TQBXMetaObjectDefs() = default;

  std::int32_t GetCount() const { return static_cast<std::int32_t>(items_.size()); }
  // Raises EListError for n outside 0..count-1 (also for SetItem, Insert, Move, Delete).
  TQBXMetaObjectDef& GetItem(std::int32_t n) {
    CheckIndex(n, GetCount());
    return *items_[static_cast<std::size_t>(n)];
  }
  const TQBXMetaObjectDef& GetItem(std::int32_t n) const {
    CheckIndex(n, GetCount());
    return *items_[static_cast<std::size_t>(n)];
  }
  // Replaces definition n; the old one is freed.
  void SetItem(std::int32_t n, std::unique_ptr<TQBXMetaObjectDef> definition);
  // Appends and returns the position.
  std::int32_t Add(std::unique_ptr<TQBXMetaObjectDef> definition);
  // Inserts at n (0..count).
  void Insert(std::int32_t n, std::unique_ptr<TQBXMetaObjectDef> definition);
  void Move(std::int32_t from, std::int32_t to);
  virtual void Delete(std::int32_t n);
  virtual void Clear();
  // Creates a definition of the list's item class, appends and returns it.
  // The base raises 30339.
  virtual TQBXMetaObjectDef& InternalAddCreated();

  // Clears, then copies every source definition in order; a name already
  // taken raises 10424. The copy takes the source's name map along.
  virtual void Assign(const TQBXMetaObjectDefs& source);
  // Clears, then reads the list's stream form; on failure the definitions
  // read before stay.
  virtual void LoadFromStream(TQBXStream& stream);
  // Validates every definition, then writes the list's stream form.
  virtual void SaveToStream(TQBXStream& stream) const;
  // Raises ERangeError when a definition cannot be written.
  virtual void Validate() const;
  virtual std::string_view ClassName() const { return "TQBXMetaObjectDefs"; }

  // First definition whose name equals name without regard to case (as
  // SameName compares); -1 / null.
  std::int32_t IndexOfName(std::string_view name) const;
  TQBXMetaObjectDef* FindByName(std::string_view name) const;
  // First definition with that ObjectID; -1 / null.
  std::int32_t IndexOfObjectID(std::int32_t id) const;
  TQBXMetaObjectDef* FindByObjectID(std::int32_t id) const;
  // Taken anew whenever a definition is added, replaced, moved or removed
  // (and, for field lists, when the layout is computed again); no two lists
  // of a process ever share one, so whoever derived something from a list
  // knows by it whether that still holds.
  std::uint64_t Revision() const { return revision_; }

 protected:
  // Lists up to this long find duplicate names in Assign by comparing pairs.
  static constexpr std::size_t kAssignPairwiseLimit = 16;
  // Lists shorter than this are walked by IndexOfName: comparing a few names
  // costs less than hashing the one looked up.
  static constexpr std::size_t kWalkedByName = 8;

  void CheckIndex(std::int32_t n, std::int32_t limit) const {
    if (n < 0 || n >= limit) RaiseBadIndex(n);
  }
  [[noreturn]] static void RaiseBadIndex(std::int32_t n);
  // A new Revision.
  void Revise();

  std::vector<std::unique_ptr<TQBXMetaObjectDef>> items_;  // in list order

 private:
  // Ties definition's name to names_, which every change of the list drops.
  std::unique_ptr<TQBXMetaObjectDef> Adopt(std::unique_ptr<TQBXMetaObjectDef> definition);
  std::int32_t WalkForName(std::string_view name) const;
  // Builds names_ now when it is dropped.
  void PrepareNameMap() const;

  TQBXNameMap names_;  // positions of items_ by name; built on a lookup
  std::uint64_t revision_;  // see Revision; set by the constructor
};

// --- helpers shared by the definition stream forms --------------------------

// Raises ERangeError when name does not fit max_length bytes.
void CheckNameLength(std::string_view name, std::size_t max_length);
// Reads an int32 count of items each at least min_item_bytes long; a negative
// count or one the bytes left cannot hold raises code.
std::int32_t ReadItemCount(TQBXStream& stream, std::int32_t code, std::int64_t min_item_bytes);
// Raises code for a value read from a stream that is not valid there.
[[noreturn]] void RaiseInvalidStreamValue(TQBXStream& stream, std::int32_t code,
                                          std::int64_t value);

}  // namespace qbx
