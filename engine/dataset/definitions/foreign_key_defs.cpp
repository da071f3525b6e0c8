/*
 * Implements copying and lookup for foreign-key definitions and the list that owns them. Each item
 * lives behind its own pointer, so references from Add stay valid while the list grows, until
 * Clear or Assign destroys the items. GetItem accepts the -1 of a failed IndexOf, which lets Find
 * chain the two.
 */
#include "engine/dataset/definitions/foreign_key_defs.h"

#include "engine/core/base/name_case.h"

namespace qbx {

void TQBXForeignKeyDef::Assign(const TQBXForeignKeyDef& source) {
  if (&source == this) return;
  Name = source.Name;
  MatchType = source.MatchType;
  OnDeleteRule = source.OnDeleteRule;
  OnUpdateRule = source.OnUpdateRule;
  ReferencedTableName = source.ReferencedTableName;
  FieldNames = source.FieldNames;
}

TQBXForeignKeyDef* TQBXForeignKeyDefs::GetItem(std::int32_t n) const {
  if (n < 0 || n >= GetCount()) return nullptr;
  return items_[static_cast<std::size_t>(n)].get();
}

TQBXForeignKeyDef& TQBXForeignKeyDefs::Add() {
  items_.push_back(std::make_unique<TQBXForeignKeyDef>());
  return *items_.back();
}

std::int32_t TQBXForeignKeyDefs::IndexOf(std::string_view name) const {
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    if (SameName(items_[static_cast<std::size_t>(i)]->Name, name)) return i;
  }
  return -1;
}

void TQBXForeignKeyDefs::Assign(const TQBXForeignKeyDefs& source) {
  // Without this test, Clear would destroy the very items about to be copied.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) Add().Assign(*item);
}

}  // namespace qbx
