// Free-space bitmaps: the locking frame, bitmap pages, allocation, freeing,
// shrinking the tail and counting.
#include "engine/storage/disk/free_space_manager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/disk_page_manager.h"

namespace qbx {
namespace {

// Hands out and takes back database pages through three bitmaps: a PFS bit per page in use, a GAM
// bit per extent with a page in use, and an SGAM bit per full extent. Allocating, freeing and
// counting run inside RunLocked, which holds the state lock, clears the buffers before and after,
// and writes the header. Each operation starts with ReadLayout, loads bitmap pages into one buffer
// per kind, changes bits and writes the pages back. AllocateLocked searches SGAM and then PFS, and
// turns to AddNewPages when the file must grow. InitFreeSpace sets up a new database without that
// lock.
TQBXPageType PageTypeOf(TQBXBitmapKind kind) {
  switch (kind) {
    case TQBXBitmapKind::kPFS:
      return PageTypeIDPFS;
    case TQBXBitmapKind::kGAM:
      return PageTypeIDGAM;
    case TQBXBitmapKind::kSGAM:
      return PageTypeIDSGAM;
  }
  // A kind outside the three cases ends here; ReadMapPage and WriteMapPage refuse such a kind
  // beforehand.
  return PageTypeIDUnknown;
}

bool IsKnownKind(TQBXBitmapKind kind) {
  return kind == TQBXBitmapKind::kPFS || kind == TQBXBitmapKind::kGAM ||
         kind == TQBXBitmapKind::kSGAM;
}

}  // namespace

TQBXDatabaseFreeSpaceManager::TQBXDatabaseFreeSpaceManager(TQBXDiskPageManager& manager,
                                                           const TQBXLockParams& lock_params,
                                                           TQBXSleepFunction sleep)
    : manager_(manager), lock_params_(lock_params), sleep_(std::move(sleep)) {}

void TQBXDatabaseFreeSpaceManager::CheckExtentPageCount(std::int32_t usable_page_size,
                                                        std::int32_t extent_page_count) {
  // Pages 0 to 3 of an interval are its three bitmap pages and the first page handed out.
  // AddNewPages marks just extent 0 for them, so an extent has to hold at least four pages.
  if (extent_page_count < TQBXFileHeader::kMinExtentPageCount) {
    throw EQBXException::Create(50028, "Error - Too small ExtentPageCount: < 4");
  }
  // An extent that crossed a PFS page could be neither searched nor freed.
  if (!IsExtentPageCountUsable(usable_page_size, extent_page_count)) {
    throw EQBXException::CreateFmt(
        50029, "Error - ExtentPageCount = %d does not divide the %d bits of a PFS page",
        {extent_page_count, (usable_page_size - kDiskPageHeaderSize) * 8});
  }
}

// ---- buffers and bits -------------------------------------------------------------

std::uint8_t* TQBXDatabaseFreeSpaceManager::Buffer(TQBXBitmapKind kind) {
  const std::int32_t size = manager_.GetHeader().GetUsablePageSize() - kDiskPageHeaderSize;
  // Another usable page size makes all three buffers the wrong length, so they are dropped
  // together and made again on demand. Pointers taken from this method earlier are invalid after
  // that.
  if (size != buffer_size_) {
    pfs_.reset();
    gam_.reset();
    sgam_.reset();
    buffer_size_ = size;
  }
  // Any kind other than PFS and GAM falls through to the SGAM buffer, so the kind must be checked
  // before.
  QBXMemPtr& buffer = kind == TQBXBitmapKind::kPFS ? pfs_ : kind == TQBXBitmapKind::kGAM ? gam_ : sgam_;
  if (buffer == nullptr) buffer = MakeQBXMem(static_cast<std::size_t>(size), /*zeroed=*/true);
  return buffer.get();
}

void TQBXDatabaseFreeSpaceManager::ClearBuffers() {
  // Images read in another unit are no longer known to be the file's.
  for (ReadImage& image : read_images_) image.page_no = -1;
  // Without this, LoadMapPage would take a zeroed buffer for the page it held before and skip the
  // read.
  held_.fill(-1);
  for (TQBXBitmapKind kind : {TQBXBitmapKind::kPFS, TQBXBitmapKind::kGAM, TQBXBitmapKind::kSGAM}) {
    std::memset(Buffer(kind), 0, static_cast<std::size_t>(buffer_size_));
  }
}

void TQBXDatabaseFreeSpaceManager::RaiseBitNo(std::int32_t code, std::int64_t bit) {
  throw EQBXException::CreateFmt(code, "Error - invalid BitNo = %d, PageDataSize = %d",
                                 {bit, buffer_size_});
}

// Answers whether the bit is set. The caller passes its own range_code, so the error raised for a
// bit outside the page tells which step computed it.
bool TQBXDatabaseFreeSpaceManager::Bit(TQBXBitmapKind kind, std::int64_t bit,
                                       std::int32_t range_code) {
  std::uint8_t* buffer = Buffer(kind);
  if (bit < 0 || bit >= static_cast<std::int64_t>(buffer_size_) * 8) RaiseBitNo(range_code, bit);
  return IsNullBit(bit, buffer);
}

void TQBXDatabaseFreeSpaceManager::SetBit(TQBXBitmapKind kind, std::int64_t bit, bool value,
                                          std::int32_t range_code) {
  std::uint8_t* buffer = Buffer(kind);
  if (bit < 0 || bit >= static_cast<std::int64_t>(buffer_size_) * 8) RaiseBitNo(range_code, bit);
  SetNullBit(value, bit, buffer);
}

// ---- bitmap pages --------------------------------------------------------------

void TQBXDatabaseFreeSpaceManager::ReadMapPage(std::int32_t page_no, TQBXBitmapKind kind) {
  const bool encrypted = manager_.IsEncrypted();
  if (!IsKnownKind(kind)) {
    throw EQBXException::CreateFmt(encrypted ? 10729 : 50013, "Error - unknown FSM page type = %d",
                                   {static_cast<std::int32_t>(kind)});
  }
  std::uint8_t* buffer = Buffer(kind);  // sizes buffer_size_ from the header
  // Read whole, header and bitmap in one read, and kept as read: the
  // journal saves these bytes when the unit writes the page.
  ReadImage& image = read_images_[static_cast<std::size_t>(kind)];
  // Marked unknown until the end: if the read or the header check throws, WriteMapPage must not
  // offer these bytes as the page's image.
  image.page_no = -1;
  image.bytes.resize(static_cast<std::size_t>(TQBXDiskPageHeader::kSize + buffer_size_));
  manager_.ReadPageData(image.bytes.data(), page_no, static_cast<std::int32_t>(image.bytes.size()),
                        -TQBXDiskPageHeader::kSize);
  // Checked before the copy, so a page of the wrong type leaves the buffer and held_ as they were
  // and still in step.
  CheckMapPageHeader(image.bytes.data(), page_no, kind, encrypted ? 10726 : 50015);
  std::memcpy(buffer, image.bytes.data() + TQBXDiskPageHeader::kSize, static_cast<std::size_t>(buffer_size_));
  image.page_no = page_no;
  held_[static_cast<std::size_t>(kind)] = page_no;
}

void TQBXDatabaseFreeSpaceManager::LoadMapPage(std::int32_t page_no, TQBXBitmapKind kind) {
  // A held page is not read again, which also keeps bits that were set in its buffer but are not
  // written yet.
  if (held_[static_cast<std::size_t>(kind)] != page_no) ReadMapPage(page_no, kind);
}

void TQBXDatabaseFreeSpaceManager::CheckMapPageHeader(const std::uint8_t* header,
                                                      std::int32_t page_no, TQBXBitmapKind kind,
                                                      std::int32_t first_code) {
  if (!TQBXDiskPageHeader::HasSignature(header) ||
      TQBXDiskPageHeader::GetPageType(header) != PageTypeOf(kind)) {
    // Adding the kind to first_code gives each kind of bitmap an error code of its own.
    throw EQBXException::CreateFmt(first_code + static_cast<std::int32_t>(kind),
                                   "Error - invalid FSM page, pageNo = %d, page type = %d",
                                   {page_no, static_cast<std::int32_t>(kind)});
  }
}

void TQBXDatabaseFreeSpaceManager::WriteMapPage(std::int32_t page_no, TQBXBitmapKind kind) {
  if (!IsKnownKind(kind)) {
    throw EQBXException::CreateFmt(50014, "Error - unknown FSM page type = %d",
                                   {static_cast<std::int32_t>(kind)});
  }
  const QBXMemPtr& buffer =
      kind == TQBXBitmapKind::kPFS ? pfs_ : kind == TQBXBitmapKind::kGAM ? gam_ : sgam_;
  // The buffer is looked up directly because Buffer() would create a missing one zeroed, and an
  // empty bitmap would then be written over the page.
  if (buffer == nullptr) {
    throw EQBXException::Create(50010 + static_cast<std::int32_t>(kind), "Error - nil pointer occurred");
  }
  // The page as the unit read it, when it did: the journal need not read it again.
  const ReadImage& read = read_images_[static_cast<std::size_t>(kind)];
  if (read.page_no == page_no) manager_.KnowPageImage(page_no, read.bytes.data(), read.bytes.size());
  // Built whole and written once, as an enciphered page is written whole.
  std::vector<std::uint8_t> page(static_cast<std::size_t>(TQBXDiskPageHeader::kSize + buffer_size_));
  TQBXDiskPageHeader::WriteZeroed(page.data(), PageTypeOf(kind), -1, kOwnerFreeSpace);
  std::memcpy(page.data() + TQBXDiskPageHeader::kSize, buffer.get(), static_cast<std::size_t>(buffer_size_));
  manager_.WritePageData(page.data(), page_no, static_cast<std::int32_t>(page.size()),
                         -TQBXDiskPageHeader::kSize);
  // Buffer and page now agree, so a later LoadMapPage in the same unit needs no read.
  held_[static_cast<std::size_t>(kind)] = page_no;
}

// ---- the locking frame ------------------------------------------------------------

template <typename Operation>
auto TQBXDatabaseFreeSpaceManager::RunLocked(std::int32_t lock_code, std::int32_t unlock_code,
                                             Operation&& operation) {
  // Runs one operation as a unit under the state lock. RetryLock repeats the attempt according to
  // lock_params_, and a failure raises lock_code before anything has been read or changed.
  if (!RetryLock(lock_params_, [this] { return manager_.LockStateForWrite(); }, sleep_)) {
    throw EQBXException::CreateFmt(lock_code,
                                   "Error - cannot lock FreeSpaceManager, RetryCount = %d, Delay = %d",
                                   {lock_params_.RetryCount, lock_params_.Delay});
  }
  try {
    // Whoever held the lock before may have changed the bitmap pages, so nothing buffered earlier
    // may be used.
    ClearBuffers();
    auto result = operation();
    // Written while the lock is still held, so the next holder reads the page count this operation
    // left.
    manager_.WriteHeader();
    ClearBuffers();
    if (!manager_.UnlockStateForWrite()) {
      throw EQBXException::Create(unlock_code, "Error - cannot unlock FreeSpaceManager");
    }
    return result;
  } catch (...) {
    // Undoes what the operation changed; nothing once the unlock was tried.
    manager_.AbandonStateWrite();
    throw;
  }
}

TQBXDatabaseFreeSpaceManager::Layout TQBXDatabaseFreeSpaceManager::ReadLayout() {
  manager_.ReadHeader();
  const TQBXFileHeader& header = manager_.GetHeader();
  Layout layout{};
  layout.data_size = header.GetUsablePageSize() - kDiskPageHeaderSize;
  layout.bits = layout.data_size * 8;
  layout.extent = header.GetExtentPageCount();
  // A GAM or SGAM page has one bit per extent, so an interval spans bits extents. With 800 bits
  // and 8-page extents that is 6400 pages, each 800 of them forming a group with its own PFS page.
  layout.interval = static_cast<std::int64_t>(layout.extent) * layout.bits;
  layout.page_count = header.GetPageCount();
  // Rounded up by way of count - 1: 800 pages need one PFS page and 801 need two. The intervals
  // below are counted likewise, 6400 pages making one and 6401 two.
  layout.pfs_pages = (layout.page_count - 1) / layout.bits + 1;
  layout.intervals = static_cast<std::int32_t>((layout.page_count - 1) / layout.interval + 1);
  return layout;
}

// ---- operations -------------------------------------------------------------------

void TQBXDatabaseFreeSpaceManager::InitFreeSpace() {
  const TQBXFileHeader& header = manager_.GetHeader();
  // Checked before any page is written, since the bit arithmetic of the other operations rests on
  // extents that fit a PFS page evenly.
  CheckExtentPageCount(header.GetUsablePageSize(), header.GetExtentPageCount());
  ClearBuffers();
  // The bitmap pages mark themselves as used, so the search does not hand them out.
  for (std::int32_t page = kFirstPFSPage; page <= kFirstSGAMPage; ++page) {
    SetBit(TQBXBitmapKind::kPFS, page, true, 50033);
  }
  SetBit(TQBXBitmapKind::kGAM, 0, true, 50033);  // extent 0 in use, not full
  manager_.AddPages(3);
  WriteMapPage(kFirstGAMPage, TQBXBitmapKind::kGAM);
  WriteMapPage(kFirstSGAMPage, TQBXBitmapKind::kSGAM);
  WriteMapPage(kFirstPFSPage, TQBXBitmapKind::kPFS);
  ClearBuffers();
}

std::int32_t TQBXDatabaseFreeSpaceManager::AllocatePageNumber() {
  return RunLocked(50000, 50003, [this] { return AllocateLocked(); });
}

void TQBXDatabaseFreeSpaceManager::FreePageNumber(std::int32_t page_no) {
  RunLocked(50002, 50004, [this, page_no] {
    FreeLocked(page_no);
    // RunLocked stores the operation's result in a variable, so the lambda has to return some
    // value.
    return 0;
  });
}

std::int32_t TQBXDatabaseFreeSpaceManager::GetFreePageCount() {
  // Counting takes the write lock as well, so the bitmaps and the page count cannot change under
  // the scan.
  return RunLocked(50030, 50031, [this] { return CountFreeLocked(); });
}

// Looks through the intervals from the front for the first extent whose SGAM bit is clear and
// takes its lowest free page. Must run under RunLocked, which has cleared the buffers. The loop
// has no end condition because each path through the last interval returns or raises.
std::int32_t TQBXDatabaseFreeSpaceManager::AllocateLocked() {
  const Layout layout = ReadLayout();
  const std::int64_t count = layout.page_count;
  const std::int64_t last_interval = layout.intervals - 1;
  const std::int64_t in_last_interval = count - last_interval * layout.interval;
  for (std::int32_t i = 0;; ++i) {
    const std::int64_t interval_start = i * layout.interval;
    const auto gam_page = static_cast<std::int32_t>(interval_start + kFirstGAMPage);
    const auto sgam_page = static_cast<std::int32_t>(interval_start + kFirstSGAMPage);
    LoadMapPage(sgam_page, TQBXBitmapKind::kSGAM);
    // The file ends exactly on an interval boundary, so it grows by a new interval before any
    // search. The test does not depend on i and so is settled in the first pass.
    if (in_last_interval == layout.interval) return AddNewPages(layout, i, NewGroup::kAlways, std::nullopt);

    const bool is_last = i == last_interval;
    // The last interval is searched up to the extent the next new page would fall in. With 16
    // pages in 8-page extents that is extent 2, which has no page yet.
    const std::int64_t highest_extent = is_last ? in_last_interval / layout.extent : layout.bits - 1;
    std::int64_t extent = -1;
    for (std::int64_t x = 0; x <= highest_extent; ++x) {
      if (!Bit(TQBXBitmapKind::kSGAM, x, 50023)) {
        extent = x;
        break;
      }
    }
    // The last PFS group is filled to its end, so the next page needs a new PFS page in front of
    // it.
    if (static_cast<std::int64_t>(layout.pfs_pages) * layout.bits == count) {
      return AddNewPages(layout, static_cast<std::int32_t>(last_interval), NewGroup::kAlways,
                         std::nullopt);
    }
    if (extent < 0) {
      if (is_last) return AddNewPages(layout, i, NewGroup::kWhenLastIsFull, std::nullopt);
      continue;
    }
    const std::int64_t first_page = extent * layout.extent;  // relative to the interval
    // Finds the PFS group that holds the extent. With 800 bits and 8-page extents, extent 130
    // starts at page 1040, in the group at 800, and its first bit is 240.
    const std::int64_t group_start = (first_page / layout.bits) * layout.bits;
    const auto pfs_page = static_cast<std::int32_t>(interval_start + group_start);
    const std::int64_t first_bit = first_page - group_start;
    LoadMapPage(pfs_page, TQBXBitmapKind::kPFS);
    if (first_bit < 0 || first_bit >= layout.bits) RaiseBitNo(50024, first_bit);
    const std::int64_t last_bit = first_bit + layout.extent - 1;
    if (last_bit >= layout.bits) RaiseBitNo(50025, last_bit);
    std::int64_t free_bit = -1;
    std::int32_t used = 0;
    for (std::int64_t bit = first_bit; bit <= last_bit; ++bit) {
      if (Bit(TQBXBitmapKind::kPFS, bit, 50025)) {
        ++used;
      } else if (free_bit < 0) {
        free_bit = bit;
      }
    }
    // A clear bit may stand for a page past the end of the file. With 10 pages, 8-page extents and
    // pages 8 and 9 in use, the clear bit is 10, which is not below the count, so the file has to
    // grow.
    if (free_bit >= 0 && pfs_page + free_bit < count) {
      SetBit(TQBXBitmapKind::kPFS, free_bit, true, 50021);
      // Only bits that change are written: an extent with a page in use has
      // its GAM bit set already, and one not yet full keeps its SGAM bit, so
      // most allocations neither read nor write those pages.
      if (used == 0) {
        LoadMapPage(gam_page, TQBXBitmapKind::kGAM);
        SetBit(TQBXBitmapKind::kGAM, extent, true, 50020);
        WriteMapPage(gam_page, TQBXBitmapKind::kGAM);
      }
      // used was counted before this page was taken, hence the + 1: the seventh used page plus
      // this one fills an extent of 8.
      if (used + 1 == layout.extent) {
        SetBit(TQBXBitmapKind::kSGAM, extent, true, 50022);
        WriteMapPage(sgam_page, TQBXBitmapKind::kSGAM);
      }
      WriteMapPage(pfs_page, TQBXBitmapKind::kPFS);
      return static_cast<std::int32_t>(pfs_page + free_bit);
    }
    // The extent reaches past the end of the file, and its PFS page is passed on because it is
    // already in the buffer.
    if (is_last) return AddNewPages(layout, i, NewGroup::kWhenLastIsFull, pfs_page);
    // The SGAM page calls the extent not full while none of its pages is free.
    RaiseBitNo(50026, -1);
  }
}

// Grows the file in one of three ways: by a new interval, by a new PFS group inside the last
// interval, or by a single page. Answers the page handed out, which is the last one added in each
// case.
std::int32_t TQBXDatabaseFreeSpaceManager::AddNewPages(const Layout& layout,
                                                      std::int32_t interval_index, NewGroup group,
                                                      std::optional<std::int32_t> pfs_page_read) {
  const std::int64_t count = layout.page_count;
  const bool new_group = group == NewGroup::kAlways ||
                         static_cast<std::int64_t>(layout.pfs_pages) * layout.bits <= count;
  // Holds when the existing intervals are filled to the last page; a new PFS group then also needs
  // its own GAM and SGAM pages.
  const bool beyond = static_cast<std::int64_t>(layout.intervals) * layout.interval <= count;
  const std::int64_t last_start = (layout.intervals - 1) * layout.interval;
  const auto last_gam = static_cast<std::int32_t>(last_start + kFirstGAMPage);
  const auto last_sgam = static_cast<std::int32_t>(last_start + kFirstSGAMPage);
  const auto first_new = static_cast<std::int32_t>(count);

  if (new_group && beyond) {
    // A new interval: [PFS][GAM][SGAM] and the page handed out.
    ClearBuffers();
    // Bits 0 to 3 are the three bitmap pages and the page returned. They fill an extent of four
    // completely, which is why its SGAM bit is set too.
    for (std::int32_t bit = 0; bit <= 3; ++bit) SetBit(TQBXBitmapKind::kPFS, bit, true, 50018);
    SetBit(TQBXBitmapKind::kGAM, 0, true, 50018);
    if (layout.extent == 4) SetBit(TQBXBitmapKind::kSGAM, 0, true, 50018);
    // The bitmap pages go first: the header claims them only once they
    // are on the disk.
    WriteMapPage(first_new + kFirstGAMPage, TQBXBitmapKind::kGAM);
    WriteMapPage(first_new + kFirstSGAMPage, TQBXBitmapKind::kSGAM);
    WriteMapPage(first_new + kFirstPFSPage, TQBXBitmapKind::kPFS);
    manager_.AddPages(4, TQBXNewPages::kWrittenAhead);
    return first_new + 3;
  }
  if (new_group) {
    // A new PFS group inside the last interval: its PFS page and the page
    // handed out.
    LoadMapPage(last_gam, TQBXBitmapKind::kGAM);
    LoadMapPage(last_sgam, TQBXBitmapKind::kSGAM);
    std::memset(Buffer(TQBXBitmapKind::kPFS), 0, static_cast<std::size_t>(buffer_size_));
    // The buffer now describes a page that is not on the disk yet, so it must not pass for the one
    // held before.
    held_[static_cast<std::size_t>(TQBXBitmapKind::kPFS)] = -1;
    SetBit(TQBXBitmapKind::kPFS, 0, true, 50018);
    SetBit(TQBXBitmapKind::kPFS, 1, true, 50018);
    // With 800 bits, 8-page extents and 800 pages in the interval, this is bit 100, the first
    // extent of the new group.
    SetBit(TQBXBitmapKind::kGAM, (count - last_start) / layout.extent, true, 50018);
    WriteMapPage(first_new, TQBXBitmapKind::kPFS);  // on the disk before the header claims it
    manager_.AddPages(2, TQBXNewPages::kWrittenAhead);
    // Counts the extents completed once the two pages are added: (800 + 2) / 8 = 100, so SGAM bit
    // 99 is set. The new extent stays open, as two pages cannot fill it.
    const std::int64_t after = (count - interval_index * layout.interval + 2) / layout.extent;
    SetBit(TQBXBitmapKind::kSGAM, after - 1, true, 50019);  // the extent before is full
    WriteMapPage(last_gam, TQBXBitmapKind::kGAM);
    WriteMapPage(last_sgam, TQBXBitmapKind::kSGAM);
    return first_new + 1;
  }
  if (beyond) return -1;  // intervals end on PFS-group boundaries: cannot happen

  // One more page in the last PFS group. Unless it starts an extent, the
  // page before it is in use in the same extent, whose GAM bit is set.
  const bool starts_extent = (count - last_start) % layout.extent == 0;
  if (starts_extent) {
    LoadMapPage(last_gam, TQBXBitmapKind::kGAM);
    SetBit(TQBXBitmapKind::kGAM, (count - last_start) / layout.extent, true, 50020);
  }
  LoadMapPage(last_sgam, TQBXBitmapKind::kSGAM);
  std::int32_t pfs_page = 0;
  if (pfs_page_read) {
    // AllocateLocked has just loaded this page, so its buffer can be changed directly.
    pfs_page = *pfs_page_read;
  } else {
    // With 800 bits and 1234 pages the group starts at page 800, and the new page gets bit 434.
    pfs_page = static_cast<std::int32_t>((count / layout.bits) * layout.bits);
    LoadMapPage(pfs_page, TQBXBitmapKind::kPFS);
  }
  SetBit(TQBXBitmapKind::kPFS, count - pfs_page, true, 50021);
  // Counts the extents completed with the new page. With 8-page extents, 15 pages before it give
  // 16 / 8 = 2 and set bit 1, the extent just filled; 14 give 1 and set bit 0 again, an extent
  // already complete.
  const std::int64_t ended = (count - interval_index * layout.interval + 1) / layout.extent;
  if (ended > 0) SetBit(TQBXBitmapKind::kSGAM, ended - 1, true, 50022);
  manager_.AddPages(1);
  if (starts_extent) WriteMapPage(last_gam, TQBXBitmapKind::kGAM);
  WriteMapPage(last_sgam, TQBXBitmapKind::kSGAM);
  WriteMapPage(pfs_page, TQBXBitmapKind::kPFS);
  return first_new;
}

// Clears the page's PFS bit, then recounts its extent to decide which extent bits change. Must run
// under RunLocked.
void TQBXDatabaseFreeSpaceManager::FreeLocked(std::int32_t page_no) {
  const Layout layout = ReadLayout();
  const std::int64_t group_start = (static_cast<std::int64_t>(page_no) / layout.bits) * layout.bits;
  // The first page of a group is its PFS page, which has to stay as long as the group does.
  if (page_no < 0 || page_no == group_start || page_no >= layout.page_count) {
    throw EQBXException::CreateFmt(50001, "Error - cannot free PFS page, pageNo = %d", {page_no});
  }
  const auto pfs_page = static_cast<std::int32_t>(group_start);
  LoadMapPage(pfs_page, TQBXBitmapKind::kPFS);
  SetBit(TQBXBitmapKind::kPFS, page_no - group_start, false, 50005);
  WriteMapPage(pfs_page, TQBXBitmapKind::kPFS);

  const std::int64_t extent = page_no / layout.extent;  // counted from page 0
  // The extent's first page as a bit of this PFS page. With 800 bits and 8-page extents, page 7003
  // lies in extent 875 and group 6400, so the extent has bits 600 to 607.
  const std::int64_t first_bit = extent * layout.extent - group_start;
  if (first_bit < 0 || first_bit >= layout.bits) RaiseBitNo(50006, first_bit);
  const std::int64_t last_bit = first_bit + layout.extent - 1;
  if (last_bit >= layout.bits) RaiseBitNo(50007, last_bit);
  std::int32_t still_used = 0;
  for (std::int64_t bit = first_bit; bit <= last_bit; ++bit) {
    if (Bit(TQBXBitmapKind::kPFS, bit, 50007)) ++still_used;
  }
  const std::int64_t interval = page_no / layout.interval;
  // Each interval holds as many extents as a bitmap page has bits, so extent 875 is number 875 - 1
  // * 800 = 75 in interval 1.
  const std::int64_t extent_in_interval = extent - interval * layout.bits;
  const auto interval_start = static_cast<std::int32_t>(interval * layout.interval);
  // Counted after the bit was cleared, so zero means that this was the extent's last page in use.
  if (still_used == 0) {
    LoadMapPage(interval_start + kFirstGAMPage, TQBXBitmapKind::kGAM);
    SetBit(TQBXBitmapKind::kGAM, extent_in_interval, false, 50008);
    WriteMapPage(interval_start + kFirstGAMPage, TQBXBitmapKind::kGAM);
  }
  // Cleared even when the extent was not full: a stale set bit is mended.
  if (still_used < layout.extent) {
    LoadMapPage(interval_start + kFirstSGAMPage, TQBXBitmapKind::kSGAM);
    SetBit(TQBXBitmapKind::kSGAM, extent_in_interval, false, 50009);
    WriteMapPage(interval_start + kFirstSGAMPage, TQBXBitmapKind::kSGAM);
  }
  // Runs after the bitmap pages are written and can use the PFS page still held in the buffer.
  TrimFreeTail();
}

void TQBXDatabaseFreeSpaceManager::TrimFreeTail() {
  const TQBXFileHeader& header = manager_.GetHeader();
  // Taken from the manager's current header, because the layout of the calling operation is not
  // passed in.
  const std::int32_t bits = (header.GetUsablePageSize() - kDiskPageHeaderSize) * 8;
  const std::int32_t last = header.GetPageCount() - 1;
  const std::int32_t group_start = (last / bits) * bits;
  // A PFS page left alone at the end stays: it governs the group the next
  // allocation grows into, and there is nothing below it in its group to
  // give back.
  if (last == group_start) return;
  // Mostly the group the free just changed: its buffer holds the file's bytes.
  LoadMapPage(group_start, TQBXBitmapKind::kPFS);
  std::int32_t last_used = group_start;
  // Scans down from the file's last page to the highest bit set in this group; earlier groups are
  // not looked at.
  for (std::int32_t bit = last - group_start; bit >= 0; --bit) {
    if (Bit(TQBXBitmapKind::kPFS, bit, 50033)) {
      last_used = group_start + bit;
      break;
    }
  }
  if (last_used < last) manager_.SetPageCount(last_used);
}

// Counts the clear PFS bits of all groups, reading each PFS page in turn into the one PFS buffer.
std::int32_t TQBXDatabaseFreeSpaceManager::CountFreeLocked() {
  const Layout layout = ReadLayout();
  std::int32_t free_pages = 0;
  for (std::int32_t k = 0; k < layout.pfs_pages; ++k) {
    const std::int64_t group_start = static_cast<std::int64_t>(k) * layout.bits;
    ReadMapPage(static_cast<std::int32_t>(group_start), TQBXBitmapKind::kPFS);
    // The last group may be partly beyond the end of the file, and clear bits there are not free
    // pages. With 1700 pages and 800 bits, the group at 1600 counts 100 bits.
    const std::int64_t bits = std::min<std::int64_t>(layout.bits, layout.page_count - group_start);
    for (std::int64_t bit = 0; bit < bits; ++bit) {
      if (!Bit(TQBXBitmapKind::kPFS, bit, 50033)) ++free_pages;
    }
  }
  return free_pages;
}

}  // namespace qbx
