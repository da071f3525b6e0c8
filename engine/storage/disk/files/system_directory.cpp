// The system directory.
#include "engine/storage/disk/files/system_directory.h"

#include "engine/core/base/exception.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/internal_file_layout.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/little_endian.h"

namespace qbx {

namespace {
// Stores the list of database-wide files as packed entries in an internal file on a fixed page, so
// that opening a database can find them from one known place. AddEntry and FindEntry work on the
// entries in memory, while Load and Save convert the whole list from and to the file content. A
// new directory therefore needs CreateFile, then AddEntry for its files, then Save; an existing
// one needs Load before FindEntry.
constexpr std::size_t kKindOffset = 0;
constexpr std::size_t kFirstPageOffset = 1;
constexpr std::size_t kFewestEntries = 2;
}  // namespace

TQBXSystemDirectory::TQBXSystemDirectory(TQBXPageManager& pages)
    : file_(pages, nullptr, PageTypeIDFileSystemDirectory) {}

void TQBXSystemDirectory::CreateFile() {
  file_.CreateFile(kSystemSession, kOwnerSystemDirectory);
  // Load opens the directory by this fixed number, so it would not find one created on another
  // page.
  if (file_.FirstPage() != kDirectoryPage) {
    throw EQBXException::CreateFmt(
        30392, "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
        {file_.FirstPage(), kDirectoryPage});
  }
}

void TQBXSystemDirectory::Load() {
  file_.OpenFile(kDirectoryPage, true);
  file_.ReadFile(kSystemSession);
  const std::int32_t count = file_.Size() / kEntrySize;
  if (count < static_cast<std::int32_t>(kFewestEntries)) {
    throw EQBXException::CreateFmt(10633,
                                   "Error loading system directory, files count - %d, PageNo = %d",
                                   {count, kDirectoryPage});
  }
  // Cleared after the count check, so a directory refused as too short leaves the earlier entries
  // in place.
  entries_.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* at = file_.Content() + i * kEntrySize;
    entries_.push_back({static_cast<TQBXSystemFileKind>(at[kKindOffset]),
                        LoadInt32LE(at + kFirstPageOffset)});
  }
}

void TQBXSystemDirectory::Save() {
  // Sized before Content is taken: two entries need 2 * 5 = 10 bytes.
  file_.SetBufferSize(static_cast<std::int32_t>(entries_.size()) * kEntrySize);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::uint8_t* at = file_.Content() + i * kEntrySize;
    at[kKindOffset] = static_cast<std::uint8_t>(entries_[i].kind);
    StoreInt32LE(at + kFirstPageOffset, entries_[i].first_page);
  }
  file_.WriteFile(kSystemSession);
}

void TQBXSystemDirectory::AddEntry(TQBXSystemFileKind kind, std::int32_t first_page) {
  // Changes memory alone, and a kind added twice is kept twice.
  entries_.push_back({kind, first_page});
}

std::int32_t TQBXSystemDirectory::FindEntry(TQBXSystemFileKind kind) const {
  for (const Entry& entry : entries_) {
    if (entry.kind == kind) return entry.first_page;
  }
  return -1;
}

}  // namespace qbx
