// Index definitions, their columns and their list.
//
// Stream form of an index definition (little-endian), after the base part of
// meta_object_defs.h:
//   +0  1  kind (0)
//   +1  1  unique flag
//   +2  1  primary flag
//   +3  4  int32 column count c
//   +7  4  int32 root page (-1 while the index has no pages)
//   +11    c columns, each:
//            1  name length n (1..255)
//            n  name characters
//            1  descending flag
//            1  case-insensitive flag
// List: int32 count of the definitions that are not temporary, then those
// definitions in list order. Temporary indexes are never written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/schema/meta_object_defs.h"

namespace qbx {

struct TQBXIndexColumn {
  std::string FieldName;       // 1..255 bytes on a stream
  bool Descending = false;
  bool CaseInsensitive = false;
};

class TQBXIndexDef : public TQBXMetaObjectDef {
 public:
  void Assign(const TQBXMetaObjectDef& source) override;
  // Reading clears the temporary flag.
  void LoadFromStream(TQBXStream& stream) override;
  void SaveToStream(TQBXStream& stream) const override;
  // Also refuses column names that are empty or longer than 255 bytes.
  void Validate() const override;
  std::string_view ClassName() const override { return "TQBXIndexDef"; }

  std::int32_t GetColumnCount() const { return static_cast<std::int32_t>(Columns.size()); }
  // Grows with empty columns or drops the surplus.
  void SetColumnCount(std::int32_t n);
  // Raises EListError for n outside the columns.
  TQBXIndexColumn& GetColumn(std::int32_t n);
  const TQBXIndexColumn& GetColumn(std::int32_t n) const;

  std::uint8_t Kind = 0;
  bool Unique = false;
  bool Primary = false;
  std::int32_t RootPage = -1;   // the B-tree's root page; -1 while it has none
  bool Temporary = false;       // lives in temporary pages, never written
  std::vector<TQBXIndexColumn> Columns;  // in key order
};

class TQBXIndexDefs : public TQBXMetaObjectDefs {
 public:
  TQBXMetaObjectDef& InternalAddCreated() override { return AddIndexDef(); }
  void LoadFromStream(TQBXStream& stream) override;
  void SaveToStream(TQBXStream& stream) const override;
  // As SaveToStream, giving in starts the stream position each written
  // definition's form begins at, in list order.
  void SaveToStream(TQBXStream& stream, std::vector<std::int64_t>& starts) const;
  std::string_view ClassName() const override { return "TQBXIndexDefs"; }

  TQBXIndexDef& AddIndexDef();
  // Raises EListError for n outside the list. Inline: a post walks every
  // index definition.
  TQBXIndexDef& GetIndexDef(std::int32_t n) { return static_cast<TQBXIndexDef&>(GetItem(n)); }
  const TQBXIndexDef& GetIndexDef(std::int32_t n) const {
    return static_cast<const TQBXIndexDef&>(GetItem(n));
  }
  void SetIndexDef(std::int32_t n, std::unique_ptr<TQBXIndexDef> definition);
  TQBXIndexDef* FindIndexDef(std::string_view name) const;
  // The first index with the primary flag, or null.
  TQBXIndexDef* GetPrimaryIndex() const;
  // ObjectID of the first index whose leading columns match the names and
  // the order ("ASC"/"DESC") and case ("CASE"/"NO_CASE") entries (other
  // entries accept both); -1 when none. A null list raises 10389, 10390 or
  // 10391; lists of different lengths raise 10276 / 10277.
  std::int32_t FindIndexByColumns(const std::vector<std::string>* names,
                                  const std::vector<std::string>* orders,
                                  const std::vector<std::string>* cases) const;
};

}  // namespace qbx
