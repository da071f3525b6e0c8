// Index manager: definitions, open index objects and key maintenance.
#include "engine/core/tables/managers/index_manager.h"

#include <algorithm>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/cursor/changed_fields.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/session.h"
#include "engine/core/schema/field_defs.h"

namespace qbx {
namespace {

// Keeps a table's index definitions, the index objects opened from them and their root pages in
// step while records are inserted, updated, deleted and stepped over. GetIndex hands out an open
// object or opens one from its definition, and key changes copy a new root page back to that
// definition. Updates map the changed fields to the indexes over them and visit only those when
// both records are at hand. last_step_ remembers where a step ended, so that the next can start
// there; key changes clear it. Temporary indexes have their own page manager, made on first use.
constexpr std::int32_t kDatabaseSession = -2;

bool SessionInTransaction(const TQBXCursor& cursor) {
  // A cursor without a session counts as outside a transaction, so its temporary pages are
  // committed at once.
  return cursor.Session != nullptr && cursor.Session->InTransaction();
}

}  // namespace

TQBXBaseIndexManager::TQBXBaseIndexManager(TQBXIndexedTable& table)
    : table_(table), pages_(table.IndexPageManager()) {
  // Captures the table by pointer, so the table must outlive everything that holds this callback.
  reread_check_ = [table = &table_](std::int32_t state) { return table->IndexPagesNeedReread(state); };
}

TQBXBaseIndexManager::~TQBXBaseIndexManager() {
  // Without a temporary page manager no temporary index has a page.
  if (temporary_pages_ != nullptr) {
    // An exception leaving a destructor would end the process, so a failed drop is swallowed.
    try {
      DropTemporaryIndexes(kDatabaseSession);
    } catch (...) {
      // Temporary pages go with the temporary page manager below.
    }
  }
  // Index objects go before the temporary page manager, since those of temporary indexes work on
  // its pages.
  open_.clear();
  temporary_pages_.reset();
}

void TQBXBaseIndexManager::LoadFromStream(TQBXStream& stream) {
  // The last step, the open objects and the cached field numbers all describe the definitions
  // about to be replaced.
  last_step_ = {};
  open_.clear();
  ForgetFieldNumbers();
  definitions_.LoadFromStream(stream);
  // Pages follow the definitions in the stream, the order in which SaveToStream writes them.
  // Without a page manager only the definitions are read.
  if (pages_ != nullptr) table_.IndexEngine().LoadPages(*pages_, stream);
}

void TQBXBaseIndexManager::CheckLoadedIndexes(std::int64_t record_count, std::int32_t error_code) {
  try {
    for (std::int32_t n = 0; n < definitions_.GetCount(); ++n) {
      const TQBXIndexDef& definition = definitions_.GetIndexDef(n);
      if (!definition.Temporary) {
        GetIndex(definition.ObjectID).CheckStoredPages(kDatabaseSession, record_count, error_code);
      }
    }
  } catch (...) {
    // One failed check discards the stored pages of every non-temporary index, not just of the one
    // that failed, before the error goes on.
    ForgetStoredPages();
    throw;
  }
}

void TQBXBaseIndexManager::ForgetStoredPages() noexcept {
  // Open objects would keep their old root pages, so they are closed before the definitions are
  // reset.
  open_.clear();
  for (std::int32_t n = 0; n < definitions_.GetCount(); ++n) {
    TQBXIndexDef& definition = definitions_.GetIndexDef(n);
    // A root page of -1 marks an index without pages. Temporary definitions keep theirs, because
    // their pages lie in the other page manager.
    if (!definition.Temporary) definition.RootPage = -1;
  }
}

void TQBXBaseIndexManager::SaveToStream(TQBXStream& stream) {
  saved_definitions_.SaveToStream(definitions_, stream);
  if (pages_ != nullptr) table_.IndexEngine().SavePages(*pages_, stream);
}

TQBXPageManager* TQBXBaseIndexManager::GetTemporaryPageManager() {
  // Made at first request, so a null temporary_pages_ means that no temporary index has pages. The
  // destructor and CommitTemporaryPages rely on this.
  if (temporary_pages_ == nullptr) temporary_pages_ = table_.IndexEngine().NewTemporaryPageManager();
  return temporary_pages_.get();
}

void TQBXBaseIndexManager::AssignIndexDefs(const TQBXIndexDefs& definitions) {
  open_.clear();
  last_step_ = {};
  ForgetFieldNumbers();
  definitions_.Assign(definitions);
}

TQBXPageManager* TQBXBaseIndexManager::GetIndexPageManager(bool temporary) {
  return temporary ? GetTemporaryPageManager() : pages_;
}

std::int32_t TQBXBaseIndexManager::FindIndexByFields(const std::vector<std::string>* names,
                                                     const std::vector<std::string>* orders,
                                                     const std::vector<std::string>* cases) const {
  return definitions_.FindIndexByColumns(names, orders, cases);
}

std::int32_t TQBXBaseIndexManager::CreateIndexForFields(const std::vector<std::string>& /*names*/) {
  throw EQBXException::Create(11389, "Error - operation is not supported");
}

std::int32_t TQBXBaseIndexManager::EnsureIndexForFields(const std::vector<std::string>& /*names*/) {
  throw EQBXException::Create(11390, "Error - operation is not supported");
}

TQBXIndexDef* TQBXBaseIndexManager::ListedDefinition(std::int32_t id) const {
  // Hands out a changeable definition from a const method; ClearIndex and BuildIndex write through
  // it.
  return static_cast<TQBXIndexDef*>(definitions_.FindByObjectID(id));
}

void TQBXBaseIndexManager::DeleteListedDefinition(std::int32_t id) {
  const std::int32_t n = definitions_.IndexOfObjectID(id);
  if (n >= 0) definitions_.Delete(n);
  // Deleting an entry moves the later ones down, so numbers cached by position would belong to the
  // wrong index: with three indexes, removing position 1 turns position 2 into 1.
  ForgetFieldNumbers();
}

TQBXIndex* TQBXBaseIndexManager::FindOpenIndex(std::int32_t id) const {
  const auto found = open_.find(id);
  return found == open_.end() ? nullptr : found->second.get();
}

// The reference lasts only until the index is closed, which ClearIndex and CompareRecordKeys do as
// part of their work.
TQBXIndex& TQBXBaseIndexManager::GetIndex(std::int32_t id) {
  TQBXIndex* index = FindOpenIndex(id);
  return index != nullptr ? *index : OpenIndex(id);
}

TQBXIndex& TQBXBaseIndexManager::OpenIndex(std::int32_t id) {
  const TQBXIndexDef* definition = ListedDefinition(id);
  if (definition == nullptr) throw EQBXException::Create(20018, "Index not found");
  std::unique_ptr<TQBXIndex> index = table_.IndexEngine().NewIndex(*this);
  // The object is listed only after it has opened, so an error here leaves open_ unchanged.
  index->OpenIndex(*definition);
  // Taken before the move below empties the unique_ptr. The object itself does not move, so the
  // reference stays good.
  TQBXIndex& opened = *index;
  open_[id] = std::move(index);
  return opened;
}

void TQBXBaseIndexManager::CloseIndex(std::int32_t id) { open_.erase(id); }

std::int32_t TQBXBaseIndexManager::CreateIndex(TQBXCursor& cursor, TQBXIndexDef& definition) {
  definition.ObjectID = table_.NextIndexObjectID();
  auto copy = std::make_unique<TQBXIndexDef>();
  copy->Assign(definition);
  // A copy is listed before the build, so that the new ID can already be looked up while the build
  // runs. BuildIndex removes it again on failure.
  definitions_.Add(std::move(copy));
  BuildIndex(cursor, definition);
  return definition.ObjectID;
}

void TQBXBaseIndexManager::BuildIndex(TQBXCursor& cursor, TQBXIndexDef& definition) {
  std::unique_ptr<TQBXIndex> index = table_.IndexEngine().NewIndex(*this);
  try {
    // The build works on the caller's definition, not on the listed copy, which is brought up to
    // date only after success.
    index->CreateIndex(cursor, definition);
  } catch (...) {
    // The pages built so far belong to no definition any more: give them
    // back rather than leave them unreachable in the store, and settle that
    // now, as a finished build would, or the session keeps the dropped pages
    // as changes pending under whatever it does next.
    if (index->GetRootPage() != -1) {
      const std::int32_t session = CursorSessionID(cursor);
      try {
        index->DropIndex(session);
        TQBXPageManager* pages = GetIndexPageManager(definition.Temporary);
        // Inside a transaction the dropped pages stay pending with the session's other changes
        // instead of being committed here.
        if (pages != nullptr && !SessionInTransaction(cursor)) {
          table_.IndexEngine().CommitSessionPages(*pages, session);
        }
      } catch (...) {
      }
    }
    definition.RootPage = -1;
    // Anything that opened the half-built index during the build must not
    // hand out that object again.
    CloseIndex(definition.ObjectID);
    DeleteListedDefinition(definition.ObjectID);
    // The inner handler has ended by now, so this passes on the build's own error and not one
    // raised by the drop.
    throw;
  }
  TQBXIndexDef* listed = ListedDefinition(definition.ObjectID);
  // Carries what the build set in the caller's definition over to the listed one, from which
  // OpenIndex later opens the index.
  if (listed != nullptr) listed->Assign(definition);
  ForgetFieldNumbers();
}

// Gives back the pages but keeps the definition, so the index can be filled again.
void TQBXBaseIndexManager::ClearIndex(std::int32_t session, std::int32_t id) {
  last_step_ = {};
  TQBXIndex& index = GetIndex(id);
  index.DropIndex(session);
  // Reset before the object is closed, so that the next GetIndex opens an index without pages
  // rather than one with a freed root.
  if (TQBXIndexDef* listed = ListedDefinition(id)) listed->RootPage = -1;
  CloseIndex(id);
}

void TQBXBaseIndexManager::ClearAllIndexes(std::int32_t session) {
  // Counting upwards works because ClearIndex leaves the list of definitions alone.
  for (std::int32_t n = 0; n < definitions_.GetCount(); ++n) {
    ClearIndex(session, definitions_.GetIndexDef(n).ObjectID);
  }
}

void TQBXBaseIndexManager::DropIndex(std::int32_t session, std::int32_t id) {
  ClearIndex(session, id);
  DeleteListedDefinition(id);
}

// Takes position 0 until the list is empty, as each drop moves the remaining definitions down.
void TQBXBaseIndexManager::DropAllIndexes(std::int32_t session) {
  while (definitions_.GetCount() > 0) DropIndex(session, definitions_.GetIndexDef(0).ObjectID);
}

void TQBXBaseIndexManager::DropTemporaryIndexes(std::int32_t session) {
  // Counts downwards because DropIndex removes entries. With temporary indexes at 1 and 2, going
  // upwards would drop 1, move 2 into its place and step past it.
  for (std::int32_t n = definitions_.GetCount() - 1; n >= 0; --n) {
    const TQBXIndexDef& definition = definitions_.GetIndexDef(n);
    if (definition.Temporary) DropIndex(session, definition.ObjectID);
  }
}

void TQBXBaseIndexManager::CommitTemporaryPages(TQBXCursor& cursor, bool any_temporary) {
  // The session's temporary pages are committed after each record change made outside a
  // transaction; inside one they are left pending.
  if (!any_temporary || SessionInTransaction(cursor) || temporary_pages_ == nullptr) return;
  table_.IndexEngine().CommitSessionPages(*temporary_pages_, CursorSessionID(cursor));
}

void TQBXBaseIndexManager::InsertRecordKeys(TQBXCursor& cursor) {
  // A new key may shift the items of a page, so a remembered page and item number may no longer
  // name the same entry.
  last_step_ = {};
  bool any_temporary = false;
  for (std::int32_t n = 0; n < definitions_.GetCount(); ++n) {
    TQBXIndexDef& definition = definitions_.GetIndexDef(n);
    any_temporary = any_temporary || definition.Temporary;
    TQBXIndex& index = GetIndex(definition.ObjectID);
    index.InsertKey(cursor);
    // The first key of an index without pages makes its root page.
    if (index.GetRootPage() != definition.RootPage) definition.RootPage = index.GetRootPage();
  }
  CommitTemporaryPages(cursor, any_temporary);
}

void TQBXBaseIndexManager::CheckFieldNumbersCurrent() {
  // The table may have installed new field definitions since the numbers
  // were taken: a number then names another field, or none.
  const TQBXFieldDefs* fields = table_.IndexFieldDefs();
  // An unchanged revision spares the comparison of object IDs below.
  if (fields == nullptr || fields->Revision() != fields_revision_) {
    const std::int32_t count = fields != nullptr ? fields->GetCount() : 0;
    bool current = fields != nullptr && field_object_ids_.size() == static_cast<std::size_t>(count);
    for (std::int32_t n = 0; current && n < count; ++n) {
      // Numbers survive a new revision when the same object IDs stand in the same order. Cached
      // IDs 11, 12, 13 against 11, 13 differ in count, so everything is taken anew.
      current = fields->GetFieldDef(n).ObjectID == field_object_ids_[static_cast<std::size_t>(n)];
    }
    if (!current) {
      ForgetFieldNumbers();
      for (std::int32_t n = 0; n < count; ++n) field_object_ids_.push_back(fields->GetFieldDef(n).ObjectID);
    }
    if (fields != nullptr) fields_revision_ = fields->Revision();
  }
  // One slot per definition, by position. A different count means that positions have shifted, so
  // all the slots are emptied.
  if (index_fields_.size() != static_cast<std::size_t>(definitions_.GetCount())) {
    index_fields_.assign(static_cast<std::size_t>(definitions_.GetCount()), IndexFields{});
  }
}

const std::vector<TQBXBaseIndexManager::ColumnField>& TQBXBaseIndexManager::TakeIndexFieldNumbers(
    IndexFields& cached, const TQBXIndexDef& definition) {
  cached.index_id = definition.ObjectID;
  cached.fields.clear();
  const TQBXFieldDefs* fields = table_.IndexFieldDefs();
  if (fields != nullptr) {
    for (const TQBXIndexColumn& column : definition.Columns) {
      const std::int32_t number = fields->IndexOfName(column.FieldName);
      if (number < 0) {
        // One unknown column empties the whole list instead of leaving it partial; a partial list
        // would hide changes to the missing column. TakeIndexesByField treats an empty list as
        // fields unknown.
        cached.fields.clear();
        break;
      }
      cached.fields.push_back({number});
    }
  }
  return cached.fields;
}

void TQBXBaseIndexManager::FindChangedFields(const std::uint8_t* old_record,
                                             const std::uint8_t* new_record) {
  const TQBXFieldDefs* fields = table_.IndexFieldDefs();
  if (fields == nullptr) {
    // Without field definitions nothing can be compared. TakeIndexFieldNumbers gives empty lists
    // in that case too, which marks indexes to be updated at each change.
    changed_fields_.clear();
    return;
  }
  changed_field_finder_.Find(*fields, old_record, new_record, changed_fields_);
}

void TQBXBaseIndexManager::TakeIndexesByField() {
  const std::int32_t count = definitions_.GetCount();
  // Maps a field number to the positions of the indexes over it. With index 0 over fields 2 and 5
  // and index 1 over field 2, entry 2 holds 0 and 1, and entry 5 holds 0.
  indexes_by_field_.assign(field_object_ids_.size(), {});
  indexes_without_fields_.clear();
  any_temporary_ = false;
  for (std::int32_t n = 0; n < count; ++n) {
    const TQBXIndexDef& definition = definitions_.GetIndexDef(n);
    any_temporary_ = any_temporary_ || definition.Temporary;
    const std::vector<ColumnField>& fields = IndexFieldNumbers(n, definition);
    // The fields of such an index are unknown, so FindIndexesOver includes it whatever has
    // changed.
    if (fields.empty()) indexes_without_fields_.push_back(n);
    for (const ColumnField& field : fields) {
      if (static_cast<std::size_t>(field.number) >= indexes_by_field_.size()) {
        indexes_by_field_.resize(static_cast<std::size_t>(field.number) + 1);
      }
      // Positions arrive in rising order, so a repeat can only be the last entry, and looking at
      // that one is enough.
      std::vector<std::int32_t>& positions = indexes_by_field_[static_cast<std::size_t>(field.number)];
      // An index that names a field twice is visited once.
      if (positions.empty() || positions.back() != n) positions.push_back(n);
    }
  }
}

void TQBXBaseIndexManager::CheckIndexesByFieldCurrent() {
  // CheckFieldNumbersCurrent has to run before this, because the map is sized by field_object_ids_
  // and built from the cached field numbers.
  if (by_field_revision_ == definitions_.Revision()) return;
  TakeIndexesByField();
  by_field_revision_ = definitions_.Revision();
}

void TQBXBaseIndexManager::FindIndexesOver(const std::vector<std::int32_t>& changed) {
  // Starts with the indexes whose fields are unknown, then adds those over each changed field. In
  // the example at TakeIndexesByField, changes to fields 2 and 5 collect 0, 1, 0, which sorting
  // and unique reduce to 0, 1.
  update_positions_ = indexes_without_fields_;
  for (const std::int32_t number : changed) {
    // A number beyond the map belongs to a field that no index uses.
    if (number < 0 || static_cast<std::size_t>(number) >= indexes_by_field_.size()) continue;
    const std::vector<std::int32_t>& positions = indexes_by_field_[static_cast<std::size_t>(number)];
    update_positions_.insert(update_positions_.end(), positions.begin(), positions.end());
  }
  // In definition order, as a visit of every definition would find them.
  std::sort(update_positions_.begin(), update_positions_.end());
  update_positions_.erase(std::unique(update_positions_.begin(), update_positions_.end()),
                          update_positions_.end());
}

bool TQBXBaseIndexManager::FindIndexesOverChangedFields() {
  CheckIndexesByFieldCurrent();
  FindIndexesOver(changed_fields_);
  // Tells whether the table has a temporary index at all, not whether one is among those found.
  return any_temporary_;
}

// Sets a flag in needed for each key field of the indexes that a change of the flagged fields
// would touch, and returns how many indexes that is. With index 0 over fields 2 and 5, a change to
// field 2 marks both, since the whole key is needed. Flags already set stay set.
std::int32_t TQBXBaseIndexManager::MarkKeyFieldsOf(const std::vector<std::uint8_t>& changed,
                                                   std::vector<std::uint8_t>& needed) {
  CheckFieldNumbersCurrent();
  CheckIndexesByFieldCurrent();
  // With an index of unknown fields the needed ones cannot be listed; -1 says so, and needed is
  // left untouched.
  if (!indexes_without_fields_.empty()) return -1;
  std::vector<std::int32_t> numbers;
  for (std::size_t number = 0; number < changed.size(); ++number) {
    if (changed[number]) numbers.push_back(static_cast<std::int32_t>(number));
  }
  FindIndexesOver(numbers);
  for (const std::int32_t n : update_positions_) {
    for (const ColumnField& field : IndexFieldNumbers(n, definitions_.GetIndexDef(n))) {
      if (static_cast<std::size_t>(field.number) >= needed.size()) needed.resize(field.number + 1);
      needed[field.number] = 1;
    }
  }
  return static_cast<std::int32_t>(update_positions_.size());
}

void TQBXBaseIndexManager::UpdateRecordKeys(TQBXCursor& cursor) {
  last_step_ = {};
  insert_run_ = 0;
  // Without both the old and the new record the changed fields cannot be found, and every index is
  // updated.
  const bool compare = cursor.OldRecordBuffer != nullptr && cursor.RecordBuffer != nullptr;
  if (compare) {
    FindChangedFields(cursor.OldRecordBuffer, cursor.RecordBuffer);
    CheckFieldNumbersCurrent();
  }
  if (!compare) {
    bool any_temporary = false;
    for (std::int32_t n = 0; n < definitions_.GetCount(); ++n) {
      TQBXIndexDef& definition = definitions_.GetIndexDef(n);
      any_temporary = any_temporary || definition.Temporary;
      UpdateKeyOf(definition, cursor);
    }
    CommitTemporaryPages(cursor, any_temporary);
    return;
  }
  const bool any_temporary = FindIndexesOverChangedFields();
  // A copy: an index's update may reach back into the manager.
  const std::vector<std::int32_t> positions = update_positions_;
  for (const std::int32_t n : positions) UpdateKeyOf(definitions_.GetIndexDef(n), cursor);
  CommitTemporaryPages(cursor, any_temporary);
}

void TQBXBaseIndexManager::UpdateKeyOf(TQBXIndexDef& definition, TQBXCursor& cursor) {
  TQBXIndex& index = GetIndex(definition.ObjectID);
  index.UpdateKey(cursor);
  // An update can give the index another root page; the definition must follow, or a later opening
  // would start from the old one.
  if (index.GetRootPage() != definition.RootPage) definition.RootPage = index.GetRootPage();
}

void TQBXBaseIndexManager::DeleteRecordKeys(TQBXCursor& cursor) {
  last_step_ = {};
  insert_run_ = 0;
  TQBXBaseRecordManager* records = table_.IndexRecordManager();
  if (records == nullptr) throw EQBXException::Create(10425, "Nil pointer occured");
  // DeleteKey is given only the cursor, so the current record is first read afresh into the
  // cursor's buffer, replacing what was there.
  TQBXGetRecordRequest request;
  request.SessionID = CursorSessionID(cursor);
  request.Direction = kGetCurrent;
  request.SetPosition(cursor.RecordID);
  request.RecordBuffer = cursor.RecordBuffer;
  records->GetRecord(request);
  // Another session deleted the record already: its keys are gone too.
  if (request.Result == kGetRecordNone) return;
  bool any_temporary = false;
  for (std::int32_t n = 0; n < definitions_.GetCount(); ++n) {
    TQBXIndexDef& definition = definitions_.GetIndexDef(n);
    any_temporary = any_temporary || definition.Temporary;
    TQBXIndex& index = GetIndex(definition.ObjectID);
    index.DeleteKey(cursor);
    if (index.GetRootPage() != definition.RootPage) definition.RootPage = index.GetRootPage();
  }
  CommitTemporaryPages(cursor, any_temporary);
}

bool TQBXBaseIndexManager::LastStepStoppedAt(std::int32_t session,
                                             const TQBXGetRecordRequest& request) const {
  // All four must match: the same session and index, and a request that stands on the very page
  // and item where the last step ended.
  return last_step_.held && last_step_.session == session && last_step_.index_id == request.IndexID &&
         last_step_.page_no == request.PageNo && last_step_.item_no == request.PageItemNo;
}

bool TQBXBaseIndexManager::StepStartHeld(std::int32_t session,
                                         const TQBXGetRecordRequest& request) const {
  // Compares the buffer's address, not its contents. With no buffer set this way of starting is
  // off.
  return step_start_buffer_ != nullptr && request.RecordBuffer == step_start_buffer_ &&
         LastStepStoppedAt(session, request);
}

bool TQBXBaseIndexManager::StepsOnUnderHeldRead(std::int32_t session,
                                                const TQBXGetRecordRequest& request,
                                                const std::optional<std::int32_t>& held_read) const {
  // The first step under a held read located its start, checked; a change
  // of this process since went through this manager (which forgets the last
  // step) or committed (which raised the counter).
  return held_read && last_step_.held_read == held_read && !request.AtBOF && !request.AtEOF &&
         LastStepStoppedAt(session, request);
}

// Null ends the stretch. Changing from one buffer to another within a stretch keeps the flag, so
// steps may alternate between buffers.
void TQBXBaseIndexManager::SetStepStartHeldIn(const std::uint8_t* buffer) {
  // A stretch begins or ends: steps taken before it were under another read.
  if (buffer == nullptr || step_start_buffer_ == nullptr) last_step_.in_held_stretch = false;
  step_start_buffer_ = buffer;
}

void TQBXBaseIndexManager::GetRecordByIndex(std::int32_t session, TQBXGetRecordRequest& request) {
  const std::optional<std::int32_t> held_read = table_.IndexHeldReadState();
  // These tests read last_step_, so they must come before it is cleared below.
  const bool from_step = !request.AtBOF && !request.AtEOF && StepStartHeld(session, request);
  const bool from_stretch_step = (from_step && last_step_.in_held_stretch) ||
                                 StepsOnUnderHeldRead(session, request, held_read);
  TQBXIndex& index = GetIndex(request.IndexID);
  // The index finds where to step from by the current record's key, unless
  // it finds the place by itself.
  if (!request.AtBOF && !request.AtEOF && !from_step && !from_stretch_step &&
      !index.FindsStepStartOf(session, request.Position())) {
    TQBXBaseRecordManager* records = table_.IndexRecordManager();
    if (records == nullptr) throw EQBXException::Create(10425, "Nil pointer occured");
    // A copy keeps the caller's direction and position flags intact, but it shares the record
    // buffer, so the current record lands where the index takes its key from.
    TQBXGetRecordRequest current = request;
    current.Direction = kGetCurrent;
    current.AtBOF = 0;
    current.AtEOF = 0;
    records->GetRecord(current);
    // The record to step from is gone: the request goes back with its Result as the caller set it,
    // and the last step is kept.
    if (current.Result == kGetRecordNone) return;
  }
  // Cleared before the step, so that an error or a result other than kGetRecordOk leaves no place
  // to continue from.
  last_step_ = {};
  // Set only while GetRecord runs, and taken back on the error path as well, so it cannot affect a
  // later call.
  step_starts_at_kept_place_ = from_stretch_step;
  try {
    index.GetRecord(session, request);
  } catch (...) {
    step_starts_at_kept_place_ = false;
    throw;
  }
  step_starts_at_kept_place_ = false;
  if (request.Result != kGetRecordOk) return;
  // Records the place reached, whether a held buffer was set, and the read state found at the
  // start, for the tests of the next call.
  last_step_ = {true, session, request.IndexID, request.PageNo, request.PageItemNo,
                step_start_buffer_ != nullptr, held_read};
}

int TQBXBaseIndexManager::CompareRecordKeys(std::int32_t id, const std::uint8_t* record1,
                                            std::int32_t column_count,
                                            const std::uint8_t* record2) {
  // Zero stands for all the columns of the index, so only this case needs the definition.
  if (column_count == 0) {
    const TQBXIndexDef* definition = ListedDefinition(id);
    if (definition == nullptr) {
      throw EQBXException::CreateFmt(11497, "Cannot find index by ID = %d", {id});
    }
    column_count = definition->GetColumnCount();
  }
  TQBXIndex& index = GetIndex(id);
  int order;
  try {
    order = index.CompareKeys(record1, record2, column_count);
  } catch (...) {
    // The index is closed on both paths, even if it was open before the call, so a reference from
    // an earlier GetIndex for this ID must not be used afterwards.
    CloseIndex(id);
    throw;
  }
  CloseIndex(id);
  return order;
}

}  // namespace qbx
