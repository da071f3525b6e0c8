// Autoincrement sequences of one table.
#include "engine/core/tables/managers/sequence_manager.h"

#include "engine/core/base/exception.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/managers/table_data_names.h"

namespace qbx {

// Finds a sequence definition by its ObjectID, advances it and keeps the value in the session that
// asked, so each session reads back its own last value. GetNextValue must run before GetLastValue
// in a session, as both go by the definition's name there. The definitions are owned here, while
// the database pointer is borrowed.
TQBXBaseSequenceManager::TQBXBaseSequenceManager(TQBXDatabaseData* database)
    : sequence_defs_(std::make_unique<TQBXSequenceDefs>()), database_(database) {}

TQBXSequenceDef* TQBXBaseSequenceManager::Lookup(std::int32_t sequence_id) const {
  return static_cast<TQBXSequenceDef*>(sequence_defs_->FindByObjectID(sequence_id));
}

TQBXSequenceDef& TQBXBaseSequenceManager::FindSequence(std::int32_t sequence_id) {
  TQBXSequenceDef* definition = Lookup(sequence_id);
  if (definition == nullptr) {
    throw EQBXException::CreateFmt(30013, "Sequence #%d not found", {sequence_id});
  }
  return *definition;
}

std::int64_t TQBXBaseSequenceManager::GetNextValue(TQBXBaseSession& session,
                                                    std::int32_t sequence_id) {
  TQBXSequenceDef* definition = Lookup(sequence_id);
  if (definition == nullptr) {
    throw EQBXException::CreateFmt(30010, "Sequence #%d not found", {sequence_id});
  }
  const std::int64_t value = definition->NextValue();
  // Runs only after NextValue has returned, so an overflow raised there leaves the session's
  // earlier value in place.
  session.SetSequenceValue(definition->Name, value);
  return value;
}

std::int64_t TQBXBaseSequenceManager::GetLastValue(TQBXBaseSession& session,
                                                    std::int32_t sequence_id) {
  TQBXSequenceDef* definition = Lookup(sequence_id);
  if (definition == nullptr) {
    throw EQBXException::CreateFmt(30011, "Sequence #%d not found", {sequence_id});
  }
  // A missing object and one of another type both give null here, and both end in 30012. The
  // sequence itself is not advanced.
  const auto* stored =
      dynamic_cast<const TQBXSessionNamedObjectSequenceValue*>(session.FindNamedObject(definition->Name));
  if (stored == nullptr) {
    throw EQBXException::CreateFmt(
        30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
        {definition->Name});
  }
  return stored->Value;
}

std::string TQBXBaseSequenceManager::MakeSequenceName(bool autoincrement,
                                                      std::string_view field_name,
                                                      std::string_view table_name) const {
  std::string base = "$";
  base += autoincrement ? "S_Autoinc" : "S_Linked";
  base += "$";
  base += table_name;
  base += "$";
  base += field_name;
  // Table Orders and field ID give "$S_Autoinc$Orders$ID"; if taken, a draw of 4711 gives
  // "$S_Autoinc$Orders$ID4711". The name is not reserved until its definition is in the list.
  return UniqueDefinitionName(*sequence_defs_, base, kNameSuffixLimit);
}

}  // namespace qbx
