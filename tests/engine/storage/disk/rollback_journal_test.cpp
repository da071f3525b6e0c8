// The rollback journal of the disk page manager: a writer that dies inside a
// write unit leaves a journal that the next open, or the next process that
// takes the State lock, puts back; only what the journal proves complete is
// put back, never twice, and never while its writer lives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/crc32.h"
#include "engine/storage/disk/file_header.h"
#include "engine/storage/disk/rollback_journal.h"
#include "platform/files.h"
#include "tests/engine/support/commit_generations.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/free_space_check.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using test::CommitGenerations;
using test::ForkedChild;
using test::ProcessSignal;

constexpr std::uint16_t kPageSize = 512;
constexpr std::size_t kCounterOffset = TQBXFileHeader::kStateCounterOffset;

// Journal fields the tests read or forge.
constexpr std::size_t kSaltOffset = 8;
constexpr std::size_t kOldSizeOffset = 24;
constexpr std::size_t kHeaderCRCOffset = 44;
constexpr std::size_t kRecordCRCOffset = 16;

std::int64_t Int64At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::int64_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

void PutInt64At(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int64_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

struct JournalRecord {
  std::size_t offset;  // in the journal
  std::int64_t position;
  std::int32_t count;
};

std::vector<JournalRecord> RecordsOf(const std::vector<std::uint8_t>& journal) {
  std::vector<JournalRecord> records;
  for (std::size_t at = TQBXRollbackJournal::kHeaderSize;
       at + TQBXRollbackJournal::kRecordHeaderSize <= journal.size();) {
    const std::int32_t count = test::Int32At(journal, at + 8);
    records.push_back({at, Int64At(journal, at), count});
    at += TQBXRollbackJournal::kRecordHeaderSize + count;
  }
  return records;
}

// The journal with every checksum made right again for its fields as they
// stand: what a journal the engine wrote with those figures would hold.
std::vector<std::uint8_t> Resigned(std::vector<std::uint8_t> journal) {
  const auto salt = static_cast<std::uint32_t>(test::Int32At(journal, kSaltOffset));
  test::PutInt32At(journal, kHeaderCRCOffset,
                   static_cast<std::int32_t>(CalcBlockCRC32(salt, journal.data(), kHeaderCRCOffset)));
  for (const JournalRecord& record : RecordsOf(journal)) {
    std::uint8_t* at = journal.data() + record.offset;
    const std::uint32_t crc = CalcBlockCRC32(
        CalcBlockCRC32(salt, at, kRecordCRCOffset), at + TQBXRollbackJournal::kRecordHeaderSize, record.count);
    test::PutInt32At(journal, record.offset + kRecordCRCOffset, static_cast<std::int32_t>(crc));
  }
  return journal;
}

class RollbackJournalTest : public ::testing::Test {
 protected:
  // Generation 5 of the stamped pages, the file closed.
  void SetUp() override { CommitGenerations::CreateFileAt(Path(), kPageSize, 4, 5); }

  std::string Path() const { return folder_.File("journal.qbs"); }
  std::string JournalPath() const { return TQBXRollbackJournal::PathFor(Path()); }
  bool JournalExists() const { return platform::FileExists(JournalPath()); }
  // A journal that would be rolled back: a handle keeps an ended one, its
  // header cleared, between its commits.
  bool LiveJournalExists() const { return test::LiveJournalAt(JournalPath()); }
  bool EndedJournalExists() const {
    if (!JournalExists()) return false;
    const auto journal = test::ReadWholeFile(JournalPath());
    return journal.size() >= TQBXRollbackJournal::kHeaderSize &&
           std::all_of(journal.begin(), journal.begin() + TQBXRollbackJournal::kHeaderSize,
                       [](std::uint8_t byte) { return byte == 0; });
  }
  std::uint32_t GenerationOnDisk() const {
    return CommitGenerations::ExpectWhole(test::ReadWholeFile(Path())).generation;
  }

  // A child opens the file, commits the next generation inside a write unit
  // of its own and dies before the unit ends.
  void DieInsideCommit() {
    ForkedChild child([&] {
      auto pages = test::OpenDatabase(Path());
      if (!pages->LockStateForWrite()) return 1;
      CommitGenerations::CommitNext(*pages);
      ::_exit(0);
    });
    ASSERT_EQ(child.Wait(), 0);
    ASSERT_TRUE(JournalExists());
  }

  test::ScratchFolder folder_;
};

// The file as it was, but for the state counter, which moved on past the
// dead writer's, and pages grown ahead of the page count, which hold what
// the dead writer left there.
void ExpectSameButCounter(std::vector<std::uint8_t> after, std::vector<std::uint8_t> before,
                          std::int32_t counter) {
  EXPECT_EQ(test::Int32At(after, kCounterOffset), counter);
  test::PutInt32At(after, kCounterOffset, test::Int32At(before, kCounterOffset));
  EXPECT_EQ(after.size(), before.size());
  const std::size_t page_size =
      before[TQBXFileHeader::kPageSizeOffset] | before[TQBXFileHeader::kPageSizeOffset + 1] << 8;
  const std::size_t counted =
      TQBXFileHeader::kPrefixSize +
      static_cast<std::size_t>(test::Int32At(before, TQBXFileHeader::kPageCountOffset)) * page_size;
  after.resize(std::min(after.size(), counted));
  before.resize(std::min(before.size(), counted));
  EXPECT_TRUE(after == before) << "the file differs beyond its state counter";
}

TEST_F(RollbackJournalTest, ACommitWhoseWriterDiedIsUndoneByTheNextOpen) {
  // Generation 6 adds a page and frees it again (the tail is trimmed),
  // generation 7 adds one and frees another.
  for (std::uint32_t generation : {6u, 7u}) {
    const auto before = test::ReadWholeFile(Path());
    ASSERT_NO_FATAL_FAILURE(DieInsideCommit());
    const auto torn = test::ReadWholeFile(Path());
    ASSERT_NE(torn, before);
    auto pages = test::OpenDatabase(Path());
    EXPECT_FALSE(JournalExists());
    const auto after = test::ReadWholeFile(Path());
    ExpectSameButCounter(after, before, test::Int32At(torn, kCounterOffset) + 1);
    test::ExpectFreeSpaceConsistent(after);
    EXPECT_EQ(CommitGenerations::CommitNext(*pages), generation);
    pages->CloseDatabaseFile();
    EXPECT_EQ(GenerationOnDisk(), generation);
  }
}

TEST_F(RollbackJournalTest, ACommitSavesTheStretchItChangesAndAnyLaterWriteTheRestOfThePage) {
  std::int32_t page_no = -1;
  {
    auto pages = test::OpenDatabase(Path());
    TQBXPage* page = pages->AddNewPage(CommitGenerations::kSession);
    page_no = page->GetPageNo();
    std::memset(page->GetData(), 0x11, static_cast<std::size_t>(page->GetDataSize()));
    pages->PutPage(page);
    pages->CommitSessionPages(CommitGenerations::kSession);
  }
  const std::int64_t block = 298 + std::int64_t{page_no} * kPageSize;
  const auto before = test::ReadWholeFile(Path());
  // The commit changes data bytes 100 to 103 of the page; a part-of-page
  // write in the same unit then changes bytes 300 to 303.
  const auto die_after = [&](bool write_again) {
    ForkedChild child([&] {
      auto pages = test::OpenDatabase(Path());
      if (!pages->LockStateForWrite()) return 1;
      TQBXPage* page = pages->GetPage(CommitGenerations::kSession, page_no);
      page->SetDirty(true);
      std::memcpy(page->GetData() + 100, "head", 4);
      pages->PutPage(page);
      pages->CommitSessionPages(CommitGenerations::kSession);
      if (write_again) pages->WritePageData("tail", page_no, 4, 300);
      ::_exit(0);
    });
    ASSERT_EQ(child.Wait(), 0);
  };
  struct Case {
    bool write_again;
    std::vector<std::pair<std::int64_t, std::int32_t>> saved;  // the page's records: position, count
  };
  const Case cases[] = {
      {false, {{block + kDiskPageHeaderSize + 100, 4}}},
      {true,
       {{block + kDiskPageHeaderSize + 100, 4},
        {block, kDiskPageHeaderSize + 100},
        {block + kDiskPageHeaderSize + 104, kPageSize - kDiskPageHeaderSize - 104}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write_again ? "written again" : "committed once");
    test::WriteWholeFile(Path(), before);
    ASSERT_NO_FATAL_FAILURE(die_after(c.write_again));
    const auto journal = test::ReadWholeFile(JournalPath());
    std::vector<std::pair<std::int64_t, std::int32_t>> saved;
    for (const JournalRecord& record : RecordsOf(journal)) {
      if (record.position >= block && record.position < block + kPageSize) {
        saved.emplace_back(record.position, record.count);
        // Each record holds the page's bytes as they were.
        EXPECT_TRUE(std::equal(journal.begin() + static_cast<std::ptrdiff_t>(record.offset) +
                                   TQBXRollbackJournal::kRecordHeaderSize,
                               journal.begin() + static_cast<std::ptrdiff_t>(record.offset) +
                                   TQBXRollbackJournal::kRecordHeaderSize + record.count,
                               before.begin() + record.position));
      }
    }
    EXPECT_EQ(saved, c.saved);
    const auto torn = test::ReadWholeFile(Path());
    test::OpenDatabase(Path());
    ExpectSameButCounter(test::ReadWholeFile(Path()), before, test::Int32At(torn, kCounterOffset) + 1);
  }
}

TEST_F(RollbackJournalTest, AJournalIsPutBackOnceAndNeverOverLaterCommits) {
  ASSERT_NO_FATAL_FAILURE(DieInsideCommit());
  const auto journal = test::ReadWholeFile(JournalPath());
  test::OpenDatabase(Path());
  EXPECT_FALSE(JournalExists());
  {
    auto pages = test::OpenDatabase(Path());
    EXPECT_EQ(GenerationOnDisk(), 5u);
    EXPECT_EQ(CommitGenerations::CommitNext(*pages), 6u);
  }
  // The same journal again, as if it had never been removed: the file has
  // moved on since, so it is dropped unread.
  test::WriteWholeFile(JournalPath(), journal);
  test::OpenDatabase(Path());
  EXPECT_FALSE(JournalExists());
  EXPECT_EQ(GenerationOnDisk(), 6u);
}

TEST_F(RollbackJournalTest, OnlyWhatTheJournalProvesCompleteIsPutBack) {
  ASSERT_NO_FATAL_FAILURE(DieInsideCommit());
  const auto torn = test::ReadWholeFile(Path());
  const auto journal = test::ReadWholeFile(JournalPath());
  const std::vector<JournalRecord> records = RecordsOf(journal);
  ASSERT_GE(records.size(), 3u);
  const std::int64_t old_size = Int64At(journal, kOldSizeOffset);

  // The torn file after its first n records went back.
  const auto restored = [&](std::size_t n) {
    std::vector<std::uint8_t> bytes = torn;
    for (std::size_t i = 0; i < n; ++i) {
      const JournalRecord& r = records[i];
      if (bytes.size() < static_cast<std::size_t>(r.position + r.count)) bytes.resize(r.position + r.count);
      std::memcpy(bytes.data() + r.position,
                  journal.data() + r.offset + TQBXRollbackJournal::kRecordHeaderSize, r.count);
    }
    bytes.resize(static_cast<std::size_t>(old_size));
    test::PutInt32At(bytes, kCounterOffset, test::Int32At(torn, kCounterOffset) + 1);
    return bytes;
  };
  const auto cut = [&](std::size_t size) {
    return std::vector<std::uint8_t>(journal.begin(), journal.begin() + static_cast<long>(size));
  };
  const auto damaged = [&](std::size_t offset) {
    std::vector<std::uint8_t> bytes = journal;
    bytes[offset] ^= 0x5A;
    return bytes;
  };
  const auto ended = [&] {
    std::vector<std::uint8_t> bytes = journal;
    std::fill(bytes.begin(), bytes.begin() + TQBXRollbackJournal::kHeaderSize, 0);
    return bytes;
  };
  const std::size_t second_data = records[1].offset + TQBXRollbackJournal::kRecordHeaderSize;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> journal;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"empty journal", {}, torn},
      {"header cut short", cut(TQBXRollbackJournal::kHeaderSize - 1), torn},
      {"header damaged", damaged(30), torn},
      {"header cleared: the unit ended", ended(), torn},
      {"first record cut short", cut(records[0].offset + 30), restored(0)},
      {"second record's bytes damaged", damaged(second_data + 7), restored(1)},
      {"second record's sequence number damaged", damaged(records[1].offset + 12), restored(1)},
      {"last record cut short", cut(journal.size() - 1), restored(records.size() - 1)},
      {"whole journal", journal, restored(records.size())},
  };
  for (const Case& c : cases) {
    test::WriteWholeFile(Path(), torn);
    test::WriteWholeFile(JournalPath(), c.journal);
    test::OpenDatabase(Path());
    EXPECT_FALSE(JournalExists()) << c.what;
    EXPECT_TRUE(test::ReadWholeFile(Path()) == c.expected) << c.what;
  }
  EXPECT_EQ(GenerationOnDisk(), 5u);  // after the whole journal
}

TEST_F(RollbackJournalTest, AJournalWhoseFiguresNoUnitCouldWriteIsDroppedAndTheFileOpensAsItStands) {
  ASSERT_NO_FATAL_FAILURE(DieInsideCommit());
  const auto torn = test::ReadWholeFile(Path());
  const auto journal = test::ReadWholeFile(JournalPath());
  const std::vector<JournalRecord> records = RecordsOf(journal);
  ASSERT_GE(records.size(), 2u);
  const std::int64_t old_size = Int64At(journal, kOldSizeOffset);
  const auto with_old_size = [&](std::int64_t size) {
    std::vector<std::uint8_t> bytes = journal;
    PutInt64At(bytes, kOldSizeOffset, size);
    return Resigned(bytes);
  };
  const auto with_position = [&](std::size_t record, std::int64_t position) {
    std::vector<std::uint8_t> bytes = journal;
    PutInt64At(bytes, records[record].offset, position);
    return Resigned(bytes);
  };
  const std::int64_t tebibyte = std::int64_t{1} << 40;
  const std::int64_t huge = std::int64_t{1} << 62;
  const struct {
    const char* what;
    std::vector<std::uint8_t> journal;
  } cases[] = {
      {"old size 1 TiB", with_old_size(tebibyte)},
      {"old size 2^62", with_old_size(huge)},
      {"old size one page beyond the file, nothing saved there",
       with_old_size(static_cast<std::int64_t>(torn.size()) + kPageSize)},
      {"old size below the database header", with_old_size(16)},
      {"a record at 2^62", with_position(1, huge)},
      {"a record reaching past the old size", with_position(1, old_size - records[1].count + 1)},
      {"a record at a negative position", with_position(0, -kPageSize)},
  };
  for (const auto& c : cases) {
    test::WriteWholeFile(Path(), torn);
    test::WriteWholeFile(JournalPath(), c.journal);
    // Nothing it holds would be put back: a read-only open is not refused.
    TQBXDiskPageManager reader(test::QuickLockParams());
    bool read_only = true;
    EXPECT_NO_THROW(reader.OpenDatabaseFile(Path(), read_only, false, false)) << c.what;
    reader.CloseDatabaseFile();
    EXPECT_NO_THROW(test::OpenDatabase(Path())) << c.what;
    EXPECT_FALSE(JournalExists()) << c.what;
    EXPECT_TRUE(test::ReadWholeFile(Path()) == torn) << c.what;
  }
  // The same journal signed the same way, its figures untouched, goes back.
  test::WriteWholeFile(JournalPath(), Resigned(journal));
  test::OpenDatabase(Path());
  EXPECT_FALSE(JournalExists());
  EXPECT_EQ(GenerationOnDisk(), 5u);
}

TEST_F(RollbackJournalTest, ALiveWritersJournalIsLeftAloneAndRepairedOnlyAfterItDied) {
  ProcessSignal written;
  ProcessSignal release;
  ForkedChild writer([&] {
    auto pages = test::OpenDatabase(Path());
    if (!pages->LockStateForWrite()) return 1;
    CommitGenerations::CommitNext(*pages);
    written.Notify();
    if (!release.Wait()) return 2;
    return pages->UnlockStateForWrite() ? 0 : 3;
  });
  ASSERT_TRUE(written.Wait());
  auto pages = test::OpenDatabase(Path());
  EXPECT_TRUE(JournalExists());
  EXPECT_EQ(GenerationOnDisk(), 6u);
  EXPECT_EQ(testing_support::RaisedCode([&] { pages->BeginCommit(); }), 10638);
  EXPECT_EQ(testing_support::RaisedCode([&] { pages->AllocatePageNumber(); }), 50000);
  EXPECT_TRUE(JournalExists());
  release.Notify();
  EXPECT_EQ(writer.Wait(), 0);
  EXPECT_FALSE(JournalExists());
  EXPECT_EQ(GenerationOnDisk(), 6u);

  // A writer dies while this process keeps the file open: this process's
  // next commit puts the file back first.
  const auto before = test::ReadWholeFile(Path());
  ASSERT_NO_FATAL_FAILURE(DieInsideCommit());
  const std::int32_t torn_counter = test::Int32At(test::ReadWholeFile(Path()), kCounterOffset);
  EXPECT_EQ(pages->BeginCommit(), torn_counter + 2);
  EXPECT_FALSE(LiveJournalExists());
  ExpectSameButCounter(test::ReadWholeFile(Path()), before, torn_counter + 2);
  EXPECT_EQ(CommitGenerations::CommitNext(*pages), 7u);
  EXPECT_EQ(GenerationOnDisk(), 7u);
}

TEST_F(RollbackJournalTest, ACommitThatFailsHalfWayLeavesTheFileAsItWas) {
  auto pages = test::OpenDatabase(Path());
  const auto before = test::ReadWholeFile(Path());
  const auto stamped = CommitGenerations::ExpectWhole(before).stamped;
  for (std::int32_t page_no : {stamped[0], stamped[1]}) {
    TQBXPage* page = pages->GetPage(CommitGenerations::kSession, page_no);
    std::memset(page->GetData(), 0xEE, static_cast<std::size_t>(page->GetDataSize()));
    page->SetDirty(true);
    pages->PutPage(page);
  }
  // The second page is still in use: the commit fails before it writes a page.
  TQBXPage* held = pages->GetPage(CommitGenerations::kSession, stamped[1]);
  EXPECT_EQ(testing_support::RaisedCode([&] { pages->CommitSessionPages(CommitGenerations::kSession); }), 10823);
  EXPECT_FALSE(JournalExists());
  const std::int32_t raised = test::Int32At(before, kCounterOffset) + 1;
  ExpectSameButCounter(test::ReadWholeFile(Path()), before, raised + 1);

  pages->PutPage(held);
  pages->RollbackSessionPages(CommitGenerations::kSession);
  EXPECT_EQ(CommitGenerations::CommitNext(*pages), 6u);
  EXPECT_EQ(GenerationOnDisk(), 6u);
}

TEST_F(RollbackJournalTest, AReadOnlyOpenRefusesAFileADeadWriterLeftHalfWritten) {
  const auto before = test::ReadWholeFile(Path());
  ASSERT_NO_FATAL_FAILURE(DieInsideCommit());
  TQBXDiskPageManager reader(test::QuickLockParams());
  bool read_only = true;
  const auto error = testing_support::Raised([&] { reader.OpenDatabaseFile(Path(), read_only, false, false); });
  EXPECT_EQ(error.code, 30384);
  EXPECT_NE(error.message.find(Path()), std::string::npos) << error.message;
  EXPECT_TRUE(JournalExists());
  test::OpenDatabase(Path());
  EXPECT_FALSE(JournalExists());
  EXPECT_EQ(GenerationOnDisk(), 5u);
  read_only = true;
  reader.OpenDatabaseFile(Path(), read_only, false, false);
  EXPECT_TRUE(read_only);
}

TEST_F(RollbackJournalTest, AHandleKeepsItsJournalEndedBetweenCommitsUntilItCloses) {
  auto pages = test::OpenDatabase(Path());
  EXPECT_EQ(CommitGenerations::CommitNext(*pages), 6u);
  EXPECT_TRUE(EndedJournalExists());
  // Nothing to roll back: a read-only open is not refused, and leaves it.
  {
    TQBXDiskPageManager reader(test::QuickLockParams());
    bool read_only = true;
    reader.OpenDatabaseFile(Path(), read_only, false, false);
    EXPECT_TRUE(read_only);
  }
  EXPECT_TRUE(EndedJournalExists());
  // A read-write open removes it; the keeper's next unit must journal to a
  // file that other processes find, not to the one whose name is gone.
  test::OpenDatabase(Path());
  EXPECT_FALSE(JournalExists());
  ASSERT_TRUE(pages->LockStateForWrite());
  EXPECT_EQ(CommitGenerations::CommitNext(*pages), 7u);
  EXPECT_TRUE(LiveJournalExists());
  ASSERT_TRUE(pages->UnlockStateForWrite());
  EXPECT_TRUE(EndedJournalExists());
  pages->CloseDatabaseFile();
  EXPECT_FALSE(JournalExists());
  EXPECT_EQ(GenerationOnDisk(), 7u);
}

// The file a handle keeps between its units is the one the path names, so
// another writer journals into it: a unit it died in is found there, and so
// is a file it died emptying, which holds no header to look at.
TEST_F(RollbackJournalTest, AWriterThatDiesInTheJournalAHandleKeepsIsRolledBackByThatHandle) {
  auto pages = test::OpenDatabase(Path());
  EXPECT_EQ(CommitGenerations::CommitNext(*pages), 6u);
  ASSERT_TRUE(EndedJournalExists());
  const auto before = test::ReadWholeFile(Path());
  ASSERT_NO_FATAL_FAILURE(DieInsideCommit());
  const std::int32_t torn_counter = test::Int32At(test::ReadWholeFile(Path()), kCounterOffset);
  EXPECT_EQ(pages->BeginCommit(), torn_counter + 2);
  ExpectSameButCounter(test::ReadWholeFile(Path()), before, torn_counter + 2);

  EXPECT_EQ(CommitGenerations::CommitNext(*pages), 7u);
  ASSERT_TRUE(EndedJournalExists());
  ASSERT_EQ(::truncate(JournalPath().c_str(), 0), 0);
  EXPECT_EQ(CommitGenerations::CommitNext(*pages), 8u);
  EXPECT_TRUE(EndedJournalExists());
  EXPECT_EQ(GenerationOnDisk(), 8u);
}

// One large transaction does not leave its journal's size behind: once its
// unit has ended, a kept journal longer than the limit is cut back to its
// cleared header; an ordinary commit's stays as it is for the next one.
TEST_F(RollbackJournalTest, AKeptJournalIsCutBackOnlyAfterAUnitLongerThanTheLimit) {
  const auto journal_size = [&] { return test::ReadWholeFile(JournalPath()).size(); };
  const auto limit = static_cast<std::size_t>(TQBXRollbackJournal::kKeptFileLimit);
  auto pages = test::OpenDatabase(Path());
  EXPECT_EQ(CommitGenerations::CommitNext(*pages), 6u);
  ASSERT_TRUE(EndedJournalExists());
  const std::size_t ordinary = journal_size();
  EXPECT_GT(ordinary, static_cast<std::size_t>(TQBXRollbackJournal::kHeaderSize));
  EXPECT_LE(ordinary, limit);

  // More old images than the limit holds: every page of a large file rewritten at once.
  // Only the bytes that change are saved: the data areas, not the page headers.
  std::vector<std::int32_t> numbers;
  for (std::size_t i = 0; i < limit / (kPageSize - kDiskPageHeaderSize) + 8; ++i) {
    TQBXPage* page = pages->AddNewPage(CommitGenerations::kSession);
    numbers.push_back(page->GetPageNo());
    pages->PutPage(page);
  }
  pages->CommitSessionPages(CommitGenerations::kSession);
  ASSERT_TRUE(pages->LockStateForWrite());
  for (const std::int32_t page_no : numbers) {
    TQBXPage* page = pages->GetPage(CommitGenerations::kSession, page_no);
    std::memset(page->GetData(), 0x5A, static_cast<std::size_t>(page->GetDataSize()));
    page->SetDirty(true);
    pages->PutPage(page);
  }
  pages->CommitSessionPages(CommitGenerations::kSession);
  EXPECT_TRUE(LiveJournalExists());
  EXPECT_GT(journal_size(), limit);
  ASSERT_TRUE(pages->UnlockStateForWrite());
  EXPECT_TRUE(EndedJournalExists());
  EXPECT_EQ(journal_size(), static_cast<std::size_t>(TQBXRollbackJournal::kHeaderSize));

  // The cut file serves the next unit as before.
  EXPECT_EQ(CommitGenerations::CommitNext(*pages), 7u);
  EXPECT_TRUE(EndedJournalExists());
  EXPECT_GT(journal_size(), static_cast<std::size_t>(TQBXRollbackJournal::kHeaderSize));
  EXPECT_LE(journal_size(), limit);
  pages->CloseDatabaseFile();
  EXPECT_EQ(GenerationOnDisk(), 7u);
}

TEST_F(RollbackJournalTest, AJournalWrittenOverALongerEndedOneIsPutBackOnlyAsFarAsItsOwnRecords) {
  ProcessSignal ended;
  ProcessSignal release;
  ForkedChild writer([&] {
    auto pages = test::OpenDatabase(Path());
    // Three generations in one unit save many blocks, the header's first;
    // the unit that follows saves the header only.
    if (!pages->LockStateForWrite()) return 1;
    for (int i = 0; i < 3; ++i) CommitGenerations::CommitNext(*pages);
    if (!pages->UnlockStateForWrite()) return 2;
    ended.Notify();
    if (!release.Wait()) return 3;
    if (!pages->LockStateForWrite()) return 4;
    pages->BeginCommit();
    ::_exit(0);
  });
  ASSERT_TRUE(ended.Wait());
  const auto after_ended_unit = test::ReadWholeFile(Path());
  const auto longer = test::ReadWholeFile(JournalPath());
  release.Notify();
  ASSERT_EQ(writer.Wait(), 0);
  const auto journal = test::ReadWholeFile(JournalPath());
  // The dead unit's records lie over the head of the ended unit's.
  ASSERT_TRUE(LiveJournalExists());
  ASSERT_EQ(journal.size(), longer.size());
  ASSERT_NE(journal, longer);
  ASSERT_TRUE(std::equal(journal.end() - 512, journal.end(), longer.end() - 512));

  const std::int32_t torn_counter = test::Int32At(test::ReadWholeFile(Path()), kCounterOffset);
  test::OpenDatabase(Path());
  EXPECT_FALSE(JournalExists());
  const auto after = test::ReadWholeFile(Path());
  ExpectSameButCounter(after, after_ended_unit, torn_counter + 1);
  test::ExpectFreeSpaceConsistent(after);
  EXPECT_EQ(GenerationOnDisk(), 8u);
}

TEST_F(RollbackJournalTest, ANewDatabaseFileStartsWithoutAJournal) {
  ASSERT_NO_FATAL_FAILURE(DieInsideCommit());
  test::CreateDatabase(Path(), kPageSize, 4);
  EXPECT_FALSE(JournalExists());
  auto pages = test::OpenDatabase(Path());
  EXPECT_EQ(pages->GetPageCount(), 3);
}

}  // namespace
}  // namespace qbx
