// Installing a table's definitions, the creation checks and the sequences
// block.
//
// Sequences block (little-endian):
//   +0  4  int32 count c: the sequences that follow
//   +4     c sequence definitions in the stream form of sequence_defs.h, one
//          per autoincrement field, in field order
#include <set>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/managers/field_manager.h"
#include "engine/core/tables/managers/sequence_manager.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/managers/table_data_names.h"

namespace qbx {

namespace {

// The smallest stream form of a sequence: an empty name, the ObjectID and
// the fixed part.
constexpr std::int64_t kMinSequenceBytes = 1 + 4 + 34;

// Fills the two placeholders of format in the order table, then name; the checks that call it do
// not continue afterwards.
[[noreturn]] void RaiseCreateError(std::int32_t code, const char* format, const std::string& table,
                                   const std::string& name) {
  throw EQBXException::CreateFmt(code, format, {table, name});
}

}  // namespace

// Numbers the caller's own definitions in list order, replacing any IDs they had, so the copies
// installed afterwards carry the same IDs.
void TQBXTableData::AssignObjectIDs(TQBXMetaObjectDefs& definitions) {
  for (std::int32_t i = 0; i < definitions.GetCount(); ++i) {
    definitions.GetItem(i).ObjectID = database_->GetNextObjectID();
  }
}

// Checks, numbers and copies the fields into a new manager, then swaps it in. An exception before
// the swap leaves field_manager_ and has_blob_fields_ alone, though the caller's definitions may
// already have new IDs.
void TQBXTableData::SetFieldDefs(TQBXFieldDefs& definitions) {
  for (std::int32_t i = 0; i < definitions.GetCount(); ++i) {
    const TQBXFieldDef& field = definitions.GetFieldDef(i);
    // Tested before any object ID is drawn, so a refused table uses none up.
    if (IsBlobBaseType(field.BaseType) && field.BlobBlockSize == 0) {
      throw EQBXException::CreateFmt(10421, "BLOB block size should be > 0 for field %s",
                                     {field.Name});
    }
  }
  AssignObjectIDs(definitions);
  // The field manager is given a plain pointer to the sequence manager, so that one has to exist
  // first.
  if (sequence_manager_ == nullptr) CreateSequenceManager();
  // The new manager replaces the old one only once it is complete.
  auto manager = std::make_unique<TQBXBaseFieldManager>(this, sequence_manager_.get());
  TQBXFieldDefs& installed = manager->FieldDefs();
  installed.FormatVersion = definitions.FormatVersion;
  installed.Assign(definitions);
  // Offsets depend on the whole field list, so they are worked out on the installed copy after
  // Assign.
  installed.CalcFieldOffsets();
  bool has_blobs = false;
  for (std::int32_t i = 0; i < installed.GetCount(); ++i) {
    has_blobs = has_blobs || IsBlobBaseType(installed.GetFieldDef(i).BaseType);
  }
  field_manager_ = std::move(manager);
  has_blob_fields_ = has_blobs;
}

// Prepares the caller's definitions and installs them in a new manager. The kinds are tested in a
// loop of their own, so an unsupported one is refused before any ID or table name is written.
void TQBXTableData::SetConstraintDefs(TQBXConstraintDefs& definitions) {
  for (std::int32_t i = 0; i < definitions.GetCount(); ++i) {
    if (definitions.GetConstraintDef(i).Kind > kConstraintForeignKeyAction) {
      throw EQBXException::Create(30040, "Not implemented yet");
    }
  }
  AssignObjectIDs(definitions);
  // Primary key, unique, NOT NULL and check constraints belong to this table, so their Reference2
  // is set to its cut name; foreign key kinds take the default branch and keep the names they came
  // with.
  const std::string table_name = CutDefinitionName(table_name_);
  for (std::int32_t i = 0; i < definitions.GetCount(); ++i) {
    TQBXConstraintDef& definition = definitions.GetConstraintDef(i);
    switch (definition.Kind) {
      case kConstraintPrimaryKey:
      case kConstraintUnique:
        static_cast<TQBXConstraintDefUnique&>(definition).Reference2.Name = table_name;
        break;
      case kConstraintNotNull:
      case kConstraintCheck:
        static_cast<TQBXConstraintDefFieldRule&>(definition).Reference2.Name = table_name;
        break;
      default:
        break;
    }
  }
  // The new manager replaces the old one only once it is complete.
  auto manager = std::make_unique<TQBXBaseConstraintManager>(*this);
  // The order matters: resolving and naming work on the manager's definitions, which Assign has to
  // fill first.
  manager->ConstraintDefs().Assign(definitions);
  manager->ResolveAllConstraints();
  manager->GenerateConstraintNames();
  constraint_manager_ = std::move(manager);
}

// As with fields, IDs go into the caller's definitions first, and the old manager stays in place
// until the new one has taken the indexes.
void TQBXTableData::SetIndexDefs(TQBXIndexDefs& definitions) {
  AssignObjectIDs(definitions);
  auto manager = std::make_unique<TQBXBaseIndexManager>(*this);
  manager->AssignIndexDefs(definitions);
  index_manager_ = std::move(manager);
}

void TQBXTableData::CreateSequenceManager() {
  // Emptied rather than replaced: the field manager hands out autoincrement
  // values through this very object.
  if (sequence_manager_ != nullptr) {
    sequence_manager_->SequenceDefs().Clear();
  } else {
    sequence_manager_ = std::make_unique<TQBXBaseSequenceManager>(database_);
  }
}

// Gives each autoincrement field a sequence of its own. Needs the fields installed, since it
// writes SequenceID into them, and it adds to the sequences already present without clearing them.
void TQBXTableData::CreateAutoIncSequences() {
  if (sequence_manager_ == nullptr) CreateSequenceManager();
  for (std::int32_t i = 0; i < FieldDefs().GetCount(); ++i) {
    TQBXFieldDef& field = FieldDefs().GetFieldDef(i);
    if (!IsAutoIncAdvancedType(field.AdvancedType)) continue;
    std::string name = sequence_manager_->MakeSequenceName(true, field.Name, table_name_);
    // One ID goes to both the sequence and the field; SaveSequenceDefs later finds the sequence
    // through it.
    const std::int32_t object_id = database_->GetNextObjectID();
    TQBXSequenceDef& sequence = sequence_manager_->SequenceDefs().AddSequenceDef();
    sequence.Name = CutDefinitionName(name);
    sequence.ObjectID = object_id;
    sequence.DataType = field.BaseType;
    sequence.MinValue = field.AutoIncMinValue;
    sequence.MaxValue = field.AutoIncMaxValue;
    sequence.CurrentValue = field.AutoIncInitialValue;
    sequence.Increment = field.AutoIncIncrement;
    sequence.Cycled = field.AutoIncCycled;
    field.SequenceID = object_id;
  }
}

void TQBXTableData::SaveSequenceDefs(TQBXStream& stream) {
  if (sequence_manager_ == nullptr) CreateSequenceManager();
  // The count is that of the definitions written, so that a reader always
  // finds as many as it is told.
  std::vector<std::int32_t> ids;
  std::set<std::int32_t> seen;
  const TQBXFieldDefs& fields = FieldDefs();
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    const TQBXFieldDef& field = fields.GetFieldDef(i);
    // insert reports false in second for an ID already seen, so fields with the IDs 5, 8, 5 give
    // the list 5, 8 and a count of 2.
    if (IsAutoIncAdvancedType(field.AdvancedType) && seen.insert(field.SequenceID).second) {
      ids.push_back(field.SequenceID);
    }
  }
  std::vector<const TQBXSequenceDef*> sequences;
  // The sequences are looked up before the count is written, so a lookup that throws leaves the
  // stream untouched.
  for (const std::int32_t id : ids) sequences.push_back(&sequence_manager_->FindSequence(id));
  WriteInt32(stream, static_cast<std::int32_t>(sequences.size()), 10205);
  for (const TQBXSequenceDef* sequence : sequences) sequence->SaveToStream(stream);
}

void TQBXTableData::LoadSequenceDefs(TQBXStream& stream) {
  if (sequence_manager_ == nullptr) CreateSequenceManager();
  TQBXSequenceDefs& sequences = sequence_manager_->SequenceDefs();
  // Loaded sequences replace the present ones, while the manager object stays the same because the
  // field manager points to it.
  sequences.Clear();
  // The smallest definition takes 1 + 4 + 34 = 39 bytes, so a count of 3 calls for at least 117
  // bytes after it.
  const std::int32_t count = ReadItemCount(stream, 10218, kMinSequenceBytes);
  for (std::int32_t i = 0; i < count; ++i) sequences.AddSequenceDef().LoadFromStream(stream);
}

// --- creation checks --------------------------------------------------------

void TQBXTableData::ValidateFieldDefs(const TQBXFieldDefs& definitions) const {
  if (definitions.GetCount() == 0) {
    throw EQBXException::CreateFmt(11429, "Cannot create table '%s'. No fields were defined",
                                   {table_name_});
  }
  // Each name is upper-cased once: casing it again for every pair made a
  // table's creation quadratic in case conversions.
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(definitions.GetCount()));
  for (std::int32_t i = 0; i < definitions.GetCount(); ++i) {
    names.push_back(UpperName(definitions.GetItem(i).Name));
  }
  // The first offender in field order decides the error: for A, A and an empty name, i = 0 already
  // meets the duplicate at j = 1, so the empty name at i = 2 is not reported.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty()) {
      throw EQBXException::CreateFmt(11432, "Cannot create table '%s'. Unnamed fields are not allowed",
                                     {table_name_});
    }
    for (std::size_t j = 0; j < names.size(); ++j) {
      if (j != i && names[j] == name) {
        RaiseCreateError(11430, "Cannot create table '%s'. Duplicate field name '%s'", table_name_,
                         name);
      }
    }
  }
}

void TQBXTableData::ValidateIndexDefs(const TQBXIndexDefs& definitions) const {
  // Counted along the way and judged after the loop, so an unnamed, column-less or duplicate index
  // is reported first. Having no primary index at all is accepted.
  std::int32_t primaries = 0;
  for (std::int32_t i = 0; i < definitions.GetCount(); ++i) {
    const TQBXIndexDef& index = definitions.GetIndexDef(i);
    const std::string name = UpperName(index.Name);
    if (name.empty()) {
      throw EQBXException::CreateFmt(11433, "Cannot create table '%s'. Unnamed indexes are not allowed",
                                     {table_name_});
    }
    if (index.GetColumnCount() == 0) {
      RaiseCreateError(11434, "Cannot create table '%s'. No fields defined in index '%s'",
                       table_name_, name);
    }
    for (std::int32_t j = 0; j < definitions.GetCount(); ++j) {
      // Compared in upper case, so Idx and IDX collide.
      if (j != i && UpperName(definitions.GetItem(j).Name) == name) {
        RaiseCreateError(11428, "Cannot create table '%s'. Duplicate index name '%s'", table_name_,
                         name);
      }
    }
    if (index.Primary) ++primaries;
  }
  if (primaries > 1) {
    throw EQBXException::CreateFmt(
        11427,
        "Cannot create table '%s'. Error in indexes definition - multiple primary indexes are not allowed",
        {table_name_});
  }
}

void TQBXTableData::ValidateConstraintDefs(const TQBXConstraintDefs& definitions) const {
  for (std::int32_t i = 0; i < definitions.GetCount(); ++i) {
    const std::string name = UpperName(definitions.GetItem(i).Name);
    // Several constraints may be unnamed without counting as duplicates; SetConstraintDefs runs
    // GenerateConstraintNames over the installed list.
    if (name.empty()) continue;
    for (std::int32_t j = 0; j < definitions.GetCount(); ++j) {
      if (j != i && UpperName(definitions.GetItem(j).Name) == name) {
        RaiseCreateError(11431, "Cannot create table '%s'. Duplicate constraint name '%s'",
                         table_name_, name);
      }
    }
  }
}

}  // namespace qbx
