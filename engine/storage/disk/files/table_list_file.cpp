// The table list.
#include "engine/storage/disk/files/table_list_file.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/checked_math.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/system_file_ids.h"

namespace qbx {

// Keeps the table records in memory as a byte-for-byte image of an internal file. Queries and
// changes call Load first, which returns at once when StillCurrent finds the state counter
// unmoved. Changes then edit records_ and have Save write the whole list back. loaded_current_ and
// loaded_counter_ tie the records to the counter value they were read under, and whatever may part
// them from the file clears the flag first. Without a disk page manager there is no counter, so
// Load reads the file each time.
TQBXTableListFile::TQBXTableListFile(TQBXPageManager& pages)
    : disk_pages_(dynamic_cast<TQBXDiskPageManager*>(&pages)),
      file_(pages, nullptr, PageTypeIDTableList) {}

std::int32_t TQBXTableListFile::CreateFile() {
  loaded_current_ = false;
  file_.CreateFile(kSystemSession, kOwnerTableList);
  records_.clear();
  return file_.FirstPage();
}

void TQBXTableListFile::OpenFile(std::int32_t first_page) {
  // The records in memory may come from another file, so the next Load has to read.
  loaded_current_ = false;
  file_.OpenFile(first_page, false);
}

bool TQBXTableListFile::CommittedStateCounter(std::int32_t& counter) {
  // Pages pending for session -2 make the counter useless as a mark, since it does not yet reflect
  // them.
  return disk_pages_ != nullptr && disk_pages_->SessionPageCount(kSystemSession) == 0 &&
         disk_pages_->PeekFileStateCounter(counter);
}

bool TQBXTableListFile::StillCurrent() {
  std::int32_t counter = 0;
  return loaded_current_ && CommittedStateCounter(counter) && counter == loaded_counter_;
}

void TQBXTableListFile::Load() {
  if (StillCurrent()) return;
  // Cleared before the read, so that an exception below cannot leave half-replaced records marked
  // as current.
  loaded_current_ = false;
  // Taken before the read: a commit meanwhile shows as a change.
  std::int32_t counter = 0;
  const bool committed = CommittedStateCounter(counter);
  file_.ReadFile(kSystemSession);
  records_.clear();
  const std::int32_t size = file_.Size();
  // A size of 1632 gives 1632 / 544 = 3 records, while 1700 leaves a remainder of 68 and is
  // refused.
  if (size % kTableListRecordSize != 0) {
    throw EQBXException::CreateFmt(
        40002, "Invalid structure of TableListFile. File size = %d, record size = %d",
        {size, kTableListRecordSize});
  }
  records_.resize(static_cast<std::size_t>(size / kTableListRecordSize));
  // The packed record has the layout of the file, so the bytes are copied unconverted; this relies
  // on a little-endian machine.
  if (size > 0) std::memcpy(records_.data(), file_.Content(), static_cast<std::size_t>(size));
  // Records read while session -2 had changes pending are not marked, so the next Load reads them
  // again.
  loaded_current_ = committed;
  loaded_counter_ = counter;
}

void TQBXTableListFile::Save() {
  // The write makes changes the counter does not show yet, so the next Load must not rely on the
  // old mark.
  loaded_current_ = false;
  if (records_.empty()) {
    file_.EmptyFile(kSystemSession);
    return;
  }
  const std::int32_t size = static_cast<std::int32_t>(records_.size()) * kTableListRecordSize;
  file_.SetBufferSize(size);
  std::memcpy(file_.Content(), records_.data(), static_cast<std::size_t>(size));
  file_.WriteFile(kSystemSession);
}

std::int32_t TQBXTableListFile::IndexOf(std::string_view name) const {
  // A name longer than a record holds is known by the part the record keeps:
  // the table it was given to is stored under that part.
  const std::string upper = UpperName(TQBXTableListRecord::StoredPart(name));
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (UpperName(records_[i].TableName()) == upper) return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool TQBXTableListFile::TableExists(std::string_view name) {
  Load();
  return IndexOf(name) >= 0;
}

std::int32_t TQBXTableListFile::AddTable(const TQBXTableListRecord& record) {
  Load();
  // Checked after Load, so a table another process has added meanwhile is found too.
  if (IndexOf(record.TableName()) >= 0) {
    throw EQBXException::CreateFmt(30394, "Cannot create table. Table '%s' already exists",
                                   {record.TableName()});
  }
  records_.push_back(record);
  Save();
  return static_cast<std::int32_t>(records_.size());
}

void TQBXTableListFile::DeleteTable(std::string_view name) {
  Load();
  const std::int32_t index = IndexOf(name);
  if (index < 0) throw EQBXException::CreateFmt(40003, "Table '%s' is not found", {name});
  // The later records move down one place, which keeps creation order.
  records_.erase(records_.begin() + index);
  Save();
}

void TQBXTableListFile::RenameTable(std::string_view old_name, std::string_view new_name) {
  Load();
  const std::int32_t index = IndexOf(old_name);
  if (index < 0) throw EQBXException::CreateFmt(40003, "Table '%s' is not found", {old_name});
  // The name as it will be stored decides whether it clashes with another table.
  TQBXTableListRecord renamed = records_[static_cast<std::size_t>(index)];
  renamed.SetTableName(new_name);
  const std::int32_t clash = IndexOf(renamed.TableName());
  // A clash with the table itself is allowed, so renaming "orders" to "Orders" changes just the
  // letter case.
  if (clash >= 0 && clash != index) {
    throw EQBXException::CreateFmt(
        11490, "Cannot rename table '%s' to '%s' - table with such name already exists",
        {old_name, renamed.TableName()});
  }
  records_[static_cast<std::size_t>(index)] = renamed;
  Save();
}

void TQBXTableListFile::GetTableNames(std::vector<std::string>& names) {
  Load();
  // Appends to names without clearing what the caller has there.
  for (const TQBXTableListRecord& record : records_) names.push_back(record.TableName());
}

std::int32_t TQBXTableListFile::GetNewTableID() {
  Load();
  std::int32_t highest = 0;
  // IDs 1, 2 and 5 give 6. Once table 5 is deleted the answer is 3, so the highest ID can be
  // handed out again.
  for (const TQBXTableListRecord& record : records_) highest = std::max(highest, record.TableID);
  return CheckedAdd<std::int32_t>(highest, 1);
}

bool TQBXTableListFile::FindTable(std::string_view name, TQBXTableListRecord& record) {
  Load();
  const std::int32_t index = IndexOf(name);
  // The caller's record stays untouched when the name is missing.
  if (index < 0) return false;
  record = records_[static_cast<std::size_t>(index)];
  return true;
}

}  // namespace qbx
