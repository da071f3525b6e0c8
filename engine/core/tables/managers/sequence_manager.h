// TQBXBaseSequenceManager: a table's autoincrement sequences. It hands out
// the next value of a sequence, remembers in the asking session the last
// value that session received, and makes the generated sequence names.
//
// Thread safety: none of its own; the owning table object's lock serialises
// the sessions that call it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/schema/sequence_defs.h"

namespace qbx {

class TQBXBaseSession;
class TQBXDatabaseData;

class TQBXBaseSequenceManager {
 public:
  // Empty definitions; database is borrowed and may be null in tests.
  explicit TQBXBaseSequenceManager(TQBXDatabaseData* database);
  virtual ~TQBXBaseSequenceManager() = default;
  TQBXBaseSequenceManager(const TQBXBaseSequenceManager&) = delete;
  TQBXBaseSequenceManager& operator=(const TQBXBaseSequenceManager&) = delete;

  // The definition with that ObjectID. Raises 30013 when there is none.
  virtual TQBXSequenceDef& FindSequence(std::int32_t sequence_id);
  // Advances the sequence and stores the value in the session under the
  // sequence's name. Raises 30010 for an unknown ID, 30009 on overflow (the
  // session's value is then unchanged).
  virtual std::int64_t GetNextValue(TQBXBaseSession& session, std::int32_t sequence_id);
  // The last value the session received from the sequence. Raises 30011 for
  // an unknown ID, 30012 when the session has not received one yet.
  virtual std::int64_t GetLastValue(TQBXBaseSession& session, std::int32_t sequence_id);

  // "$S_Autoinc$<table>$<field>" ("S_Linked" without the flag); a name taken
  // by another sequence of the table gets a random number appended.
  std::string MakeSequenceName(bool autoincrement, std::string_view field_name,
                               std::string_view table_name) const;

  TQBXSequenceDefs& SequenceDefs() { return *sequence_defs_; }
  const TQBXSequenceDefs& SequenceDefs() const { return *sequence_defs_; }
  TQBXDatabaseData* Database() const { return database_; }

 private:
  // The definition of that ID or null.
  TQBXSequenceDef* Lookup(std::int32_t sequence_id) const;

  std::unique_ptr<TQBXSequenceDefs> sequence_defs_;  // owned, in table field order
  TQBXDatabaseData* database_;                       // borrowed
};

}  // namespace qbx
