/*
 * Maps compression algorithms to and from their engine ids, and keeps a list of field definitions
 * looked up by name. The list owns its definitions through pointers, so Add, Find and Delete work
 * on objects that stay put while the list grows. Assign copies values, never pointers, so two
 * lists share no definition.
 */
#include "engine/dataset/definitions/adv_field_defs.h"

#include <algorithm>

#include "engine/core/base/exception.h"
#include "platform/collation.h"

namespace qbx {

// The cast relies on the enumerators having the engine's own numbers; an id outside caZLIB to
// caPPM gives caNone.
TCompressionAlgorithm CompressionAlgorithmOfEngineId(std::uint8_t id) {
  return id >= caZLIB && id <= caPPM ? static_cast<TCompressionAlgorithm>(id) : caNone;
}

std::uint8_t EngineIdOfCompressionAlgorithm(TCompressionAlgorithm algorithm) {
  return algorithm >= caZLIB && algorithm <= caPPM ? static_cast<std::uint8_t>(algorithm) : 0;
}

void TQBXAdvFieldDef::Assign(const TQBXAdvFieldDef& source) {
  if (&source == this) return;
  Name = source.Name;
  DataType = source.DataType;
  Required = source.Required;
  Size = source.Size;
  DefaultValue.Assign(source.DefaultValue);
  CheckMinValue.Assign(source.CheckMinValue);
  CheckMaxValue.Assign(source.CheckMaxValue);
  Increment = source.Increment;
  InitialValue = source.InitialValue;
  MinValue = source.MinValue;
  MaxValue = source.MaxValue;
  Cycled = source.Cycled;
  BlobCompressionAlgorithm = source.BlobCompressionAlgorithm;
  BlobCompressionMode = source.BlobCompressionMode;
  BlobBlockSize = source.BlobBlockSize;
}

TQBXAdvFieldDef& TQBXAdvFieldDefs::Add() {
  // Held by pointer, so the reference returned stays valid when later additions make the vector
  // reallocate.
  items_.push_back(std::make_unique<TQBXAdvFieldDef>());
  return *items_.back();
}

// Searches from the front, so the first of several matching names wins. The pointer is borrowed
// and ends with the definition.
TQBXAdvFieldDef* TQBXAdvFieldDefs::Find(std::string_view name) const {
  for (const auto& item : items_) {
    if (platform::CollateUtf8(item->Name, name, true) == 0) return item.get();
  }
  return nullptr;
}

void TQBXAdvFieldDefs::Delete(std::string_view name) {
  const TQBXAdvFieldDef* found = Find(name);
  if (found == nullptr) throw EQBXException::CreateFmt(30349, "Field '%s' not found", {name});
  // Matches by address, so only the definition Find returned is removed, even if another has the
  // same name.
  items_.erase(std::find_if(items_.begin(), items_.end(),
                            [found](const auto& item) { return item.get() == found; }));
}

void TQBXAdvFieldDefs::Assign(const TQBXAdvFieldDefs& source) {
  if (&source == this) return;
  // Definitions already held are copied over in place: a dataset copies its
  // list on every open, and the new list is mostly as long as the old one.
  const std::size_t count = source.items_.size();
  // With 5 held and 3 to copy, the last two are destroyed; with 3 held and 5 to copy, three are
  // overwritten and two added below.
  if (items_.size() > count) items_.resize(count);
  items_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i == items_.size()) items_.push_back(std::make_unique<TQBXAdvFieldDef>());
    items_[i]->Assign(*source.items_[i]);
  }
}

bool TQBXAdvFieldDefs::HasVarStringField() const {
  return std::any_of(items_.begin(), items_.end(), [](const auto& item) {
    return item->DataType == kAdvVarchar || item->DataType == kAdvWideVarchar;
  });
}

}  // namespace qbx
