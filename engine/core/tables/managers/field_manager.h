// TQBXBaseFieldManager: a table's field definitions and the filling of new
// records with default values and autoincrement values.
//
// An autoincrement value is stored as the low-order bytes of the int64 the
// field's sequence hands out, as many as the field's data size. A value the
// field's type cannot hold would come back as a different, earlier value
// (a duplicate key); it raises the sequence overflow error instead.
//
// Thread safety: none of its own; the table object's lock surrounds its use.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/schema/field_defs.h"

namespace qbx {

class TQBXBaseSequenceManager;
class TQBXBaseSession;
class TQBXStream;
class TQBXTableData;

class TQBXBaseFieldManager {
 public:
  // Empty definitions, format version 4.2. Both are borrowed; either may be
  // null where no autoincrement value is needed.
  TQBXBaseFieldManager(TQBXTableData* table, TQBXBaseSequenceManager* sequences);
  virtual ~TQBXBaseFieldManager() = default;
  TQBXBaseFieldManager(const TQBXBaseFieldManager&) = delete;
  TQBXBaseFieldManager& operator=(const TQBXBaseFieldManager&) = delete;

  // The manager's format version goes into the list, then the list's stream form.
  virtual void LoadFromStream(TQBXStream& stream);
  virtual void SaveToStream(TQBXStream& stream);

  // Writes every non-NULL default into record (offsets of the list) and,
  // with with_autoinc, the next value of each autoincrement field's sequence
  // for the session. Raises 30009 "Sequence '%s' overflow" when that value
  // does not fit the field's type, 10425 when an autoincrement value is
  // needed without a session or sequence manager, and the sequence
  // manager's errors.
  void ApplyDefaults(TQBXBaseSession* session, std::uint8_t* record, bool with_autoinc);

  TQBXFieldDefs& FieldDefs() { return *field_defs_; }
  const TQBXFieldDefs& FieldDefs() const { return *field_defs_; }
  TQBXTableData* Table() const { return table_; }
  TQBXBaseSequenceManager* SequenceManager() const { return sequences_; }

  double FormatVersion = kCurrentFormatVersion;  // the disk table sets the file's

 private:
  void WriteDefault(const TQBXFieldDef& field, std::int32_t n, std::uint8_t* record) const;
  void WriteAutoIncValue(TQBXBaseSession* session, const TQBXFieldDef& field, std::int32_t n,
                         std::uint8_t* record);

  std::unique_ptr<TQBXFieldDefs> field_defs_;  // owned
  TQBXTableData* table_;                       // borrowed owner
  TQBXBaseSequenceManager* sequences_;         // borrowed: the table's sequence manager
};

// Whether value fits the integer storage type (any value for other types).
bool WholeNumberFits(BaseFieldType type, std::int64_t value);

}  // namespace qbx
