// The engine-specific field definitions a dataset keeps beside the host's:
// what the host definitions cannot say (the exact declared type, defaults,
// CHECK bounds, AutoInc sequence settings, BLOB compression).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/schema/field_defs.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/variant.h"
// TCompressionAlgorithm: declared once with the codecs, so a unit that sees
// both these definitions and the connection parameters still compiles.
#include "engine/storage/codecs/block_codec.h"

namespace qbx {

// Both directions keep 1, 2 and 3 and turn anything else into caNone.
TCompressionAlgorithm CompressionAlgorithmOfEngineId(std::uint8_t id);
std::uint8_t EngineIdOfCompressionAlgorithm(TCompressionAlgorithm algorithm);

class TQBXAdvFieldDef {
 public:
  TQBXAdvFieldDef() = default;
  TQBXAdvFieldDef(const TQBXAdvFieldDef&) = delete;
  TQBXAdvFieldDef& operator=(const TQBXAdvFieldDef&) = delete;

  // Copies every field, the values by their own copy.
  void Assign(const TQBXAdvFieldDef& source);

  std::string Name;
  AdvancedFieldType DataType = kAdvNone;
  bool Required = false;                // NOT NULL
  std::int32_t Size = 0;                // characters of a text, bytes of a byte string
  TQBXVariant DefaultValue;             // NULL: no default
  TQBXVariant CheckMinValue;            // NULL: no lower CHECK bound
  TQBXVariant CheckMaxValue;            // NULL: no upper CHECK bound
  std::int64_t Increment = 1;           // AutoInc sequence settings
  std::int64_t InitialValue = 0;
  std::int64_t MinValue = 0;            // restart value when cycled
  std::int64_t MaxValue = INT64_MAX;
  bool Cycled = false;
  TCompressionAlgorithm BlobCompressionAlgorithm = caNone;
  std::uint8_t BlobCompressionMode = 0;
  std::int32_t BlobBlockSize = kDefaultBlobBlockSize;
};

// An ordered list that owns its definitions.
class TQBXAdvFieldDefs {
 public:
  TQBXAdvFieldDefs() = default;
  TQBXAdvFieldDefs(const TQBXAdvFieldDefs&) = delete;
  TQBXAdvFieldDefs& operator=(const TQBXAdvFieldDefs&) = delete;

  std::int32_t GetCount() const { return static_cast<std::int32_t>(items_.size()); }
  // REQUIRES: 0 <= n < GetCount().
  TQBXAdvFieldDef& GetItem(std::int32_t n) const { return *items_[static_cast<std::size_t>(n)]; }
  // Appends an empty definition and returns it.
  TQBXAdvFieldDef& Add();
  // The first definition of that name (locale-aware, case-insensitive), or null.
  TQBXAdvFieldDef* Find(std::string_view name) const;
  // Removes the first definition of that name; raises 30349 when there is none.
  void Delete(std::string_view name);
  void Clear() { items_.clear(); }
  // Makes this list a copy of every definition of source, in order.
  void Assign(const TQBXAdvFieldDefs& source);
  // Exchanges the definitions of the two lists.
  void Swap(TQBXAdvFieldDefs& other) noexcept { items_.swap(other.items_); }
  // Whether a definition has a variable-length string type (VARCHAR, WIDEVARCHAR).
  bool HasVarStringField() const;

 private:
  std::vector<std::unique_ptr<TQBXAdvFieldDef>> items_;  // in list order
};

}  // namespace qbx
