// Table page-map files.
#include "engine/storage/disk/files/table_pfs_map_file.h"

#include "engine/core/base/exception.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/internal_file_layout.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/little_endian.h"

namespace qbx {

namespace {
// Converts a table's list of page-map pages between memory and its internal file. Load replaces
// the covered count and entries from the content, and Save writes both back; AddMapPage, SetState
// and the accessors change memory alone until then. The entries stay ascending by page, which
// AddMapPage relies on to find its place. GetState and SetState copy the list out and back in, so
// a caller can restore an earlier state.
constexpr std::int32_t kCoveredCountOffset = 0;
constexpr std::int32_t kEntriesOffset = 4;
constexpr std::int32_t kEntrySize = 8;
constexpr std::int32_t kEntryRowCountOffset = 4;
}  // namespace

TQBXTablePFSMapFile::TQBXTablePFSMapFile(TQBXPageManager& pages,
                                         const TQBXPageRereadCheck* reread_check)
    : file_(pages, reread_check, PageTypeIDTablePFSMap) {}

std::int32_t TQBXTablePFSMapFile::CreateFile(std::int32_t table_id) {
  file_.CreateFile(kSystemSession, table_id);
  return file_.FirstPage();
}

void TQBXTablePFSMapFile::Load(std::int32_t session) {
  file_.ReadFile(session);
  // Emptied before the size is looked at, so an empty file yields an empty list, and content that
  // is too short leaves no old entries behind.
  entries_.clear();
  covered_page_count_ = 0;
  const std::int32_t size = file_.Size();
  if (size == 0) return;
  if (size < kEntriesOffset) {
    throw EQBXException::CreateFmt(10663, "Cannot read file. Size = %d, BytesRead = %d", {size, 0});
  }
  const std::uint8_t* content = file_.Content();
  covered_page_count_ = LoadInt32LE(content + kCoveredCountOffset);
  // A size of 28 gives (28 - 4) / 8 = 3 entries.
  const std::int32_t count = (size - kEntriesOffset) / kEntrySize;
  entries_.resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* at = content + kEntriesOffset + i * kEntrySize;
    entries_[i] = {LoadInt32LE(at), LoadInt32LE(at + kEntryRowCountOffset)};
  }
}

void TQBXTablePFSMapFile::Save(std::int32_t session) {
  // The covered count is not stored in this case, and the next Load sets it to 0.
  if (entries_.empty()) {
    file_.EmptyFile(session);
    return;
  }
  file_.SetBufferSize(kEntriesOffset + static_cast<std::int32_t>(entries_.size()) * kEntrySize);
  std::uint8_t* content = file_.Content();
  StoreInt32LE(content + kCoveredCountOffset, covered_page_count_);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::uint8_t* at = content + kEntriesOffset + i * kEntrySize;
    StoreInt32LE(at, entries_[i].PageNo);
    StoreInt32LE(at + kEntryRowCountOffset, entries_[i].RowCount);
  }
  file_.WriteFile(session);
}

void TQBXTablePFSMapFile::Clear(std::int32_t session) {
  // The file goes first, so the list is still whole if emptying the file throws.
  file_.EmptyFile(session);
  entries_.clear();
  covered_page_count_ = 0;
}

void TQBXTablePFSMapFile::AddMapPage(std::int32_t page_no) {
  std::size_t at = 0;
  // Stops at the first larger page: adding 20 to 10 and 30 ends at index 1. The comparison
  // includes equality so that a listed page is reached and refused.
  for (; at < entries_.size() && entries_[at].PageNo <= page_no; ++at) {
    if (entries_[at].PageNo == page_no) {
      throw EQBXException::CreateFmt(
          10480,
          "Error - cannot add table PFS page. PageCount = %d, No = %d, Item[No].PageNo = %d, "
          "PageNo = %d",
          {entries_.size(), at, entries_[at].PageNo, page_no});
    }
  }
  // The covered count is left as it is; the caller sets it through SetCoveredPageCount.
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), {page_no, 0});
}

std::int64_t TQBXTablePFSMapFile::GetTotalRowCount() const {
  // Summed in 64 bits, as the 32-bit counts of several map pages together may exceed 32 bits.
  std::int64_t total = 0;
  for (const TQBXTablePFSMapEntry& entry : entries_) total += entry.RowCount;
  return total;
}

std::unique_ptr<TQBXTablePFSMapState> TQBXTablePFSMapFile::GetState() const {
  auto state = std::make_unique<TQBXTablePFSMapState>();
  state->CoveredPageCount = covered_page_count_;
  state->Entries = entries_;
  return state;
}

void TQBXTablePFSMapFile::SetState(const TQBXTablePFSMapState* state) {
  if (state == nullptr) throw EQBXException::Create(10840, "Nil pointer occured");
  // Replaces the list in memory; the file keeps its content until Save.
  covered_page_count_ = state->CoveredPageCount;
  entries_ = state->Entries;
}

}  // namespace qbx
