// The stream form of a temporary table, written by the table's SaveToStream
// and read back, under a new name, by its LoadFromStream. Little-endian, in
// this order:
//
//   part                     what                                      write / read codes
//   field definitions        the field manager's stream form           (field_manager.h)
//   index manager            index definitions, then the temporary     (index_manager.h,
//                            page manager's page set                    page_temporary_manager.h)
//   record store             record size, count, write buffer,         11208..11216 /
//                            memory figures, memory records, spill     11217..11227
//                            size and the spill file's bytes           (temporary_record_manager.h)
//   BLOB file size S, int64  0 when the table has no BLOB file         11194 / 11195
//   S bytes                  the whole BLOB file                       (temporary_blob_file.h)
//
// Every figure read is checked before it sizes an allocation or a copy; a
// figure that cannot be right raises the read code of its field.
#pragma once

#include "engine/core/base/stream.h"

namespace qbx {

class TQBXBaseFieldManager;
class TQBXTemporaryBlobFile;
class TQBXTemporaryRecordManager;

// The table's side of the stream.
class TQBXTemporaryTableStreamTable {
 public:
  virtual ~TQBXTemporaryTableStreamTable() = default;
  // The field manager's and the index manager's stream forms.
  virtual void SaveStreamDefinitions(TQBXStream& stream) = 0;
  // Reads them into new managers (the fields through
  // LoadTemporaryTableFields) and makes a new record store for the table's
  // record size.
  virtual void LoadStreamDefinitions(TQBXStream& stream) = 0;
  // The record store; on reading, the one LoadStreamDefinitions made.
  virtual TQBXTemporaryRecordManager& StreamRecords() = 0;
  // The BLOB file, null when there is none.
  virtual TQBXTemporaryBlobFile* StreamBlobFile() = 0;
  // Replaces the BLOB file with a new empty one when the table has BLOB
  // fields and gives it; null for a table without BLOB fields.
  virtual TQBXTemporaryBlobFile* NewStreamBlobFile() = 0;
};

// Reads the field manager's stream form and computes the record offsets;
// returns whether the table has BLOB fields. Raises 11333 "BLOB block size
// should be > 0 for field %s" for a BLOB field without a block size.
bool LoadTemporaryTableFields(TQBXStream& stream, TQBXBaseFieldManager& fields);

// Writes the whole stream form at the stream's position, then positions the
// stream at its end. Raises 11194 for a short write of the BLOB file size.
void SaveTemporaryTableStream(TQBXStream& stream, TQBXTemporaryTableStreamTable& table);

// Reads the whole stream form and leaves the stream after it. Raises 11195
// for a BLOB file size that is short, negative, beyond the stream, or given
// for a table without BLOB fields.
void LoadTemporaryTableStream(TQBXStream& stream, TQBXTemporaryTableStreamTable& table);

}  // namespace qbx
