// Encrypted database files through the disk page manager: every algorithm
// and mode writes pages that read back after reopening with the password,
// leave no plain bytes in the file and report themselves in the header; a
// wrong password or key is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/disk/crypto/crypto_algorithm.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/free_space_manager.h"
#include "tests/engine/storage/disk/crypto/crypto_test_support.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

// Neither a multiple of 8 nor of 16: every page ends in a partial block.
constexpr std::uint16_t kOddPageSize = 1004;
// The session id under which the helpers add, fetch and commit pages, so a commit covers the pages
// added just before it.
constexpr std::int32_t kSession = 1;
// The text whose absence from the raw file shows that a page was enciphered, and whose presence
// shows that a plain one was not.
const std::string kPayload = "Torvane player row: Kestrel, 41 kills";
const std::string kPassword = "correct horse";

// A byte search, so zero bytes in the file do not end it early as they would with a C string
// function.
bool Contains(const std::vector<std::uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The settings go in before the file is made, because creation writes the cipher choice and the
// key check block into the header. The last argument of CreateDatabaseFile is the number of pages
// per extent. The manager comes back with its file still open.
std::unique_ptr<TQBXDiskPageManager> CreateWith(const std::string& path, const TQBXCryptoInfo& crypto,
                                                std::uint16_t page_size = kOddPageSize) {
  auto manager = std::make_unique<TQBXDiskPageManager>(test::QuickLockParams());
  manager->SetCryptoInfo(crypto);
  manager->CreateDatabaseFile(path, page_size, 8);
  return manager;
}

// Builds a new manager for each open, so nothing cached by the one that wrote the file can satisfy
// a read. When the open throws, the unique_ptr destroys the half-opened manager on the way out.
std::unique_ptr<TQBXDiskPageManager> OpenWith(const std::string& path, const TQBXCryptoInfo& crypto,
                                              bool skip_key_check = false) {
  auto manager = std::make_unique<TQBXDiskPageManager>(test::QuickLockParams());
  manager->SetCryptoInfo(crypto);
  bool read_only = false;
  manager->OpenDatabaseFile(path, read_only, skip_key_check, false);
  return manager;
}

// Writes the payload, numbered, into n new pages and commits; their numbers.
std::vector<std::int32_t> WritePayloadPages(TQBXDiskPageManager& manager, int n) {
  std::vector<std::int32_t> numbers;
  for (int i = 0; i < n; ++i) {
    // Each page is numbered in its text, so two pages swapped on disk would fail the comparison in
    // ExpectPayloadPages.
    TQBXPage* page = manager.AddNewPage(kSession);
    const std::string text = kPayload + " #" + std::to_string(i);
    std::memcpy(page->GetData(), text.data(), text.size());
    // The number is taken while the page is still held; after PutPage the pointer is no longer
    // ours to use.
    numbers.push_back(page->GetPageNo());
    manager.PutPage(page);
  }
  // The pages must reach the file before callers look at its raw bytes or drop the manager.
  manager.CommitSessionPages(kSession);
  return numbers;
}

// Expects the numbers in the order WritePayloadPages returned them, since position i rebuilds the
// text " #i" that belongs to that page.
void ExpectPayloadPages(TQBXDiskPageManager& manager, const std::vector<std::int32_t>& numbers) {
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    TQBXPage* page = manager.GetPage(kSession, numbers[i]);
    const std::string text = kPayload + " #" + std::to_string(i);
    // The payload was copied without a terminating zero, so the length comes from the expected
    // text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page->GetData()), text.size()), text);
    EXPECT_TRUE(TQBXDiskPageHeader::HasSignature(page->GetBuffer()));
    // WritePayloadPages fills in data but sets no type, so the type a new page starts with must
    // survive the round trip.
    EXPECT_EQ(TQBXDiskPageHeader::GetPageType(page->GetBuffer()), PageTypeIDEmpty);
    manager.PutPage(page);
  }
}

using test::CipherCase;

// googletest builds a new fixture object per test, so each test, and each cipher case, starts with
// its own scratch folder.
class EncryptedDatabaseTest : public testing::Test {
 protected:
  std::string Path() const { return folder_.File("secret.qbs"); }
  test::ScratchFolder folder_;
};

// Takes the folder from the plain fixture and the algorithm and mode from the parameter, so one
// test body runs for each cipher case.
class EncryptedDatabaseRoundTripTest : public EncryptedDatabaseTest,
                                       public testing::WithParamInterface<CipherCase> {};

TEST_P(EncryptedDatabaseRoundTripTest, PagesComeBackAfterReopeningWithThePasswordAndNeverShowInTheFile) {
  const auto [algorithm, mode] = GetParam();
  std::vector<std::int32_t> numbers;
  {
    // The inner scope ends this manager before the file is read raw and opened again.
    auto manager = CreateWith(Path(), test::PasswordSettings(algorithm, mode, kPassword));
    EXPECT_TRUE(manager->IsEncrypted());
    numbers = WritePayloadPages(*manager, 3);
    manager->CloseDatabaseFile();
  }
  const std::vector<std::uint8_t> file = test::ReadWholeFile(Path());
  EXPECT_FALSE(Contains(file, kPayload));
  EXPECT_FALSE(Contains(file, "QBSP")) << "a page header, bitmap pages' included, is in clear";
  EXPECT_TRUE(Contains(file, "QBS2")) << "the file header stays readable";

  // The algorithm and mode come from the file; only the password is given.
  auto manager = OpenWith(Path(), test::PasswordSettings(craNone, 0, kPassword));
  EXPECT_TRUE(manager->IsEncrypted());
  EXPECT_EQ(manager->GetHeader().GetCipherAlgorithm(), algorithm);
  EXPECT_EQ(manager->GetHeader().GetCipherMode(), mode);
  // The flag tells how the key was given: 1 for a password here, 0 for a raw key in
  // ARawKeyOpensItsFileAndNoOtherKeyDoes.
  EXPECT_EQ(manager->GetHeader().GetPasswordFlag(), 1);
  // The settings passed in said craNone and mode 0, so these values can only have been taken over
  // from the header.
  EXPECT_EQ(manager->GetCryptoInfo().Algorithm, algorithm);
  EXPECT_EQ(manager->GetCryptoInfo().Mode, mode);
  ExpectPayloadPages(*manager, numbers);
  // The bitmaps read back too: a new page follows the three written.
  EXPECT_EQ(manager->AllocatePageNumber(), numbers.back() + 1);
}

// Writes data into the page's data area and commits it.
void RewritePage(TQBXDiskPageManager& manager, std::int32_t page_no,
                 const std::vector<std::uint8_t>& data) {
  TQBXPage* page = manager.GetPage(kSession, page_no);
  std::memcpy(page->GetData(), data.data(), data.size());
  // The bytes were changed through a raw pointer, so the page has to be marked as changed by hand
  // before the commit.
  page->SetDirty(true);
  manager.PutPage(page);
  manager.CommitSessionPages(kSession);
}

// The page's bytes as the file stores them.
std::vector<std::uint8_t> StoredPage(const std::string& path, std::int32_t page_no,
                                     std::int32_t page_size) {
  const std::vector<std::uint8_t> file = test::ReadWholeFile(path);
  // page_size must be the full stored size, write vector included: with 1004, page 4 starts 4016
  // bytes after the prefix. The 64-bit factor keeps the product from overflowing for high page
  // numbers.
  const auto start = file.begin() + TQBXFileHeader::kPrefixSize + std::int64_t{page_no} * page_size;
  return std::vector<std::uint8_t>(start, start + page_size);
}

// Equal ranges give a result of zeros, which is why callers compare it with a zero-filled vector.
// The result is indexed from 0, whatever from is.
std::vector<std::uint8_t> Xor(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                              std::size_t from, std::size_t count) {
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = a[from + i] ^ b[from + i];
  return out;
}

// Two versions of a page must not tell an onlooker of the file how they
// differ: with one vector per page number, OFB showed the XOR of the plain
// pages, CFB that of their first block, and CBC and CTS kept the cipher
// text equal up to the first block that differs.
TEST_P(EncryptedDatabaseRoundTripTest, EveryWriteOfAPageStoresItUnderAFreshVector) {
  const auto [algorithm, mode] = GetParam();
  auto manager = CreateWith(Path(), test::KeySettings(algorithm, mode));
  // An assertion that stops the test, since the offsets below are meaningless if pages carry no
  // vector.
  ASSERT_TRUE(manager->GetHeader().HasPageVectors());
  // The manager reports the usable size: 1004 stored bytes less the 16 of the vector leave 988.
  ASSERT_EQ(manager->GetPageSize(), kOddPageSize - TQBXFileHeader::kPageVectorSize);
  // The contents below have exactly this length, so each rewrite replaces the whole data area and
  // nothing of the earlier payload remains.
  const std::size_t data_size = manager->GetPageDataSize();
  const std::int32_t page_no = WritePayloadPages(*manager, 1)[0];

  const std::vector<std::uint8_t> first = test::CountingBytes(data_size);
  std::vector<std::uint8_t> last_byte_changed = first;
  // XOR with a nonzero value is certain to change the byte, whatever it held.
  last_byte_changed.back() ^= 0x5A;
  std::vector<std::uint8_t> other(data_size);
  for (std::size_t i = 0; i < data_size; ++i) other[i] = static_cast<std::uint8_t>(i * 13 + 1);

  std::vector<std::vector<std::uint8_t>> stored;
  // The order fixes the meaning of the indexes: stored[0] and stored[1] hold the same content,
  // stored[2] differs in the last byte, stored[3] is unrelated.
  for (const auto& content : {first, first, last_byte_changed, other}) {
    RewritePage(*manager, page_no, content);
    // The copy is taken right after each commit, because the next rewrite overwrites the same
    // place in the file.
    stored.push_back(StoredPage(Path(), page_no, kOddPageSize));
  }
  // The vector fills the last 16 bytes of the stored page, from byte 988 on.
  const std::size_t vector_at = kOddPageSize - TQBXFileHeader::kPageVectorSize;
  const auto vector_of = [&](const std::vector<std::uint8_t>& page) {
    return std::vector<std::uint8_t>(page.begin() + vector_at, page.end());
  };
  EXPECT_NE(vector_of(stored[0]), vector_of(stored[1]));
  // The same content twice, and contents apart only in their last byte,
  // differ from the first block on.
  constexpr std::size_t kFirstBlock = 8;
  for (int later : {1, 2}) {
    EXPECT_NE(Xor(stored[0], stored[later], 0, kFirstBlock), std::vector<std::uint8_t>(kFirstBlock))
        << "write " << later;
  }
  // The stored difference is not the plain difference: the page header
  // (written alike) and the data area.
  const std::size_t data_at = kDiskPageHeaderSize;
  // Under a reused OFB vector the key stream cancels out, and these two differences would be
  // equal.
  EXPECT_NE(Xor(stored[2], stored[3], data_at, data_size),
            Xor(last_byte_changed, other, 0, data_size));
  EXPECT_NE(Xor(stored[2], stored[3], 0, kDiskPageHeaderSize),
            std::vector<std::uint8_t>(kDiskPageHeaderSize));

  manager->CloseDatabaseFile();
  // The new manager must decipher with the vector stored in the page, and gets the algorithm and
  // mode from the header. The page should hold the content of the last write, other.
  auto reopened = OpenWith(Path(), test::KeySettings(craNone, 0));
  TQBXPage* page = reopened->GetPage(kSession, page_no);
  EXPECT_EQ(std::vector<std::uint8_t>(page->GetData(), page->GetData() + data_size), other);
  reopened->PutPage(page);
}

// A write between write units (the lock and session files) is not
// journaled, so a power cut may tear it: it keeps the page's vector, so the
// bytes before the change stay as stored and a torn write leaves them,
// the page header first, readable.
TEST_P(EncryptedDatabaseRoundTripTest, AWriteBetweenUnitsKeepsThePagesVectorAndTheBytesBeforeIt) {
  const auto [algorithm, mode] = GetParam();
  auto manager = CreateWith(Path(), test::KeySettings(algorithm, mode));
  const std::int32_t page_no = WritePayloadPages(*manager, 1)[0];
  const std::vector<std::uint8_t> before = StoredPage(Path(), page_no, kOddPageSize);
  constexpr std::int32_t kChangeAt = 500;  // in the data area
  // Writes straight to the page instead of through AddNewPage and a commit. The offset counts from
  // the data area, so 500 is byte 540 of the page.
  manager->WritePageData("moved", page_no, 5, kChangeAt);
  const std::vector<std::uint8_t> after = StoredPage(Path(), page_no, kOddPageSize);

  const std::size_t vector_at = kOddPageSize - TQBXFileHeader::kPageVectorSize;
  EXPECT_TRUE(std::equal(before.begin() + vector_at, before.end(), after.begin() + vector_at));
  // Rounds down to a whole block: (40 + 500) / 16 * 16 = 528. That is a multiple of 8 as well, so
  // the limit holds for both block sizes.
  const std::size_t unchanged_blocks = (kDiskPageHeaderSize + kChangeAt) / 16 * 16;
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + unchanged_blocks, after.begin()));
  // Guards the checks above, which would also pass if the write had not reached the file.
  EXPECT_NE(before, after);
  char read_back[5];
  manager->ReadPageData(read_back, page_no, 5, kChangeAt);
  EXPECT_EQ(std::string(read_back, 5), "moved");
}

// Runs both parameterized tests for each case, with the cipher's name in the test name.
INSTANTIATE_TEST_SUITE_P(AllCiphers, EncryptedDatabaseRoundTripTest,
                         testing::ValuesIn(test::EveryAlgorithmAndMode()),
                         test::CipherCaseName<testing::TestParamInfo<CipherCase>>);

TEST_F(EncryptedDatabaseTest, AWrongPasswordOrKeyIsRefusedAndTheHeaderCanStillBeRead) {
  // The temporary manager closes the file and is gone at the end of the statement, so the opens
  // below start fresh.
  CreateWith(Path(), test::PasswordSettings(craRijndael_256, qcmCTS, kPassword))->CloseDatabaseFile();
  // Three ways to be wrong: a password differing in the case of one letter, an empty one, and a
  // raw key for a file made with a password.
  for (const TQBXCryptoInfo& wrong :
       {test::PasswordSettings(craNone, 0, "Correct horse"), test::PasswordSettings(craNone, 0, ""),
        test::KeySettings(craNone, 0)}) {
    const auto error = Raised([&] { OpenWith(Path(), wrong); });
    EXPECT_EQ(error.code, 10712);
    EXPECT_EQ(error.message, "Error opening database file '" + Path() +
                                 "', invalid encryption key - Native error: 10712");
  }
  // Header questions skip the check.
  auto manager = OpenWith(Path(), test::PasswordSettings(craNone, 0, ""), true);
  // With the key check skipped, the header still tells that the file is encrypted, though the
  // password given is wrong.
  EXPECT_TRUE(manager->IsEncrypted());
  EXPECT_EQ(manager->GetHeader().GetPasswordFlag(), 1);
}

TEST_F(EncryptedDatabaseTest, ARawKeyOpensItsFileAndNoOtherKeyDoes) {
  std::vector<std::int32_t> numbers;
  {
    // No explicit close here: the committed pages must be in the file once the manager is
    // destroyed. The size of 4096 also covers pages that end on a whole block, unlike
    // kOddPageSize.
    auto manager = CreateWith(Path(), test::KeySettings(craBlowfish, qcmCFB), 4096);
    numbers = WritePayloadPages(*manager, 2);
  }
  // The third argument selects a different key from the one used at creation.
  EXPECT_EQ(Raised([&] { OpenWith(Path(), test::KeySettings(craNone, 0, 1)); }).code, 10712);
  auto manager = OpenWith(Path(), test::KeySettings(craNone, 0));
  EXPECT_EQ(manager->GetHeader().GetPasswordFlag(), 0);
  ExpectPayloadPages(*manager, numbers);
}

TEST_F(EncryptedDatabaseTest, APlainDatabaseKeepsAZeroKeyCheckBlockAndItsBytesInClear) {
  // A mode without an algorithm means no encryption; the last check of this test shows that the
  // mode is stored as 0, not as qcmOFB.
  auto manager = CreateWith(Path(), test::KeySettings(craNone, qcmOFB));
  EXPECT_FALSE(manager->IsEncrypted());
  WritePayloadPages(*manager, 1);
  manager->CloseDatabaseFile();
  const std::vector<std::uint8_t> file = test::ReadWholeFile(Path());
  EXPECT_TRUE(Contains(file, kPayload));
  const auto block_start = file.begin() + TQBXFileHeader::kCryptoBlockOffset;
  EXPECT_TRUE(std::all_of(block_start, block_start + TQBXFileHeader::kCryptoBlockSize,
                          [](std::uint8_t byte) { return byte == 0; }));
  // A password given for a plain file is no error.
  EXPECT_EQ(OpenWith(Path(), test::PasswordSettings(craNone, 0, "any"))->GetCryptoInfo().Mode, 0);
}

TEST_F(EncryptedDatabaseTest, UnknownSettingsAreRefusedBeforeTheFileIsMade) {
  EXPECT_EQ(Raised([&] { CreateWith(Path(), test::KeySettings(13, qcmCBC)); }).message,
            "Error - unknown crypto algorithm = 13 - Native error: 10699");
  // The algorithm is a known one here, so it is the mode that gets refused.
  EXPECT_EQ(Raised([&] { CreateWith(Path(), test::KeySettings(craSquare, 4)); }).message,
            "Error - unknown crypto mode = 4 - Native error: 10701");
  EXPECT_FALSE(TQBXDiskPageManager::DatabaseFileExists(Path()));
}

TEST_F(EncryptedDatabaseTest, AHeaderNamingAnUnknownCipherIsRefusedAtOpen) {
  CreateWith(Path(), test::KeySettings(craTwofish_256, qcmOFB))->CloseDatabaseFile();
  std::vector<std::uint8_t> file = test::ReadWholeFile(Path());
  // Patches the raw header, since SetCryptoInfo and CreateDatabaseFile would refuse such a mode.
  // The code at open, 10702, differs from the 10701 raised at creation.
  file[TQBXFileHeader::kCipherModeOffset] = 9;
  test::WriteWholeFile(Path(), file);
  EXPECT_EQ(Raised([&] { OpenWith(Path(), test::KeySettings(craNone, 0)); }).code, 10702);
  // The mode is still the bad 9 from above, so error 10700 also shows that the algorithm is
  // checked first.
  file[TQBXFileHeader::kCipherAlgorithmOffset] = 200;
  test::WriteWholeFile(Path(), file);
  EXPECT_EQ(Raised([&] { OpenWith(Path(), test::KeySettings(craNone, 0)); }).code, 10700);
}

// The free-space bitmaps of a file whose pages carry write vectors cover
// the shorter page: an extent count must divide its bits.
TEST_F(EncryptedDatabaseTest, TheExtentCountMustDivideTheBitsOfTheShorterBitmapPage) {
  // (1024 - 40) * 8 = 7872 bits divide by 41; (1024 - 16 - 40) * 8 = 7744 do not.
  auto create = [&](const TQBXCryptoInfo& crypto) {
    TQBXDiskPageManager manager(test::QuickLockParams());
    manager.SetCryptoInfo(crypto);
    manager.CreateDatabaseFile(Path(), 1024, 41);
    manager.CloseDatabaseFile();
  };
  // Plain pages carry no vector, so 7872 / 41 = 192 extents fit exactly and creation succeeds.
  create(test::KeySettings(craNone, 0));
  // Clears the path so that the second creation does not meet the first file.
  std::remove(Path().c_str());
  // The same sizes with a cipher: 41 * 188 = 7708 leaves 36 of the 7744 bits over.
  EXPECT_EQ(Raised([&] { create(test::KeySettings(craRijndael_128, qcmCBC)); }).message,
            "Error - ExtentPageCount = 41 does not divide the 7744 bits of a PFS page"
            " - Native error: 50029");
}

TEST_F(EncryptedDatabaseTest, EqualPagesEncipherApartInOneFileAndAcrossFiles) {
  const TQBXCryptoInfo settings = test::KeySettings(craRijndael_128, qcmCBC);
  std::vector<std::int32_t> numbers;
  for (const std::string name : {"a.qbs", "b.qbs"}) {
    auto manager = CreateWith(folder_.File(name), settings, 4096);
    for (int i = 0; i < 2; ++i) {
      TQBXPage* page = manager->AddNewPage(kSession);
      std::memcpy(page->GetData(), kPayload.data(), kPayload.size());
      // Both files are built by the same steps, so the numbers noted for the first one serve for
      // the second too.
      if (name == "a.qbs") numbers.push_back(page->GetPageNo());
      manager->PutPage(page);
    }
    manager->CommitSessionPages(kSession);
  }
  const auto a = test::ReadWholeFile(folder_.File("a.qbs"));
  const auto b = test::ReadWholeFile(folder_.File("b.qbs"));
  auto page_bytes = [](const std::vector<std::uint8_t>& file, std::int32_t page_no) {
    const auto start = file.begin() + TQBXFileHeader::kPrefixSize + std::int64_t{page_no} * 4096;
    return std::vector<std::uint8_t>(start, start + 4096);
  };
  EXPECT_NE(page_bytes(a, numbers[0]), page_bytes(a, numbers[1]));
  // The same key, page number and payload in two files must still give different stored bytes.
  EXPECT_NE(page_bytes(a, numbers[0]), page_bytes(b, numbers[0]));
}

TEST_F(EncryptedDatabaseTest, PartsOfAPageWrittenApartReadBackTogether) {
  auto manager = CreateWith(Path(), test::KeySettings(craDES_Triple_16, qcmCTS));
  const std::int32_t page_size = manager->GetPageSize();  // less the write vector
  const std::int32_t page_no = manager->AllocatePageNumber();
  std::vector<std::uint8_t> header(40, 0x11), data(page_size - 40, 0x22);
  // The data area goes first and the header after it at offset -40, so each write has to keep what
  // the other stored in the same page.
  manager->WritePageData(data.data(), page_no, static_cast<std::int32_t>(data.size()), 0);
  manager->WritePageData(header.data(), page_no, 40, -40);
  // Overwrites six bytes in the middle of the 0x22 filler, at byte 40 + 100 = 140 of the page.
  manager->WritePageData("player", page_no, 6, 100);
  manager->CloseDatabaseFile();
  EXPECT_FALSE(Contains(test::ReadWholeFile(Path()), "player"));

  auto reopened = OpenWith(Path(), test::KeySettings(craNone, 0));
  std::vector<std::uint8_t> page(page_size);
  // Starting at -40 and reading page_size bytes takes in header and data area in one go.
  reopened->ReadPageData(page.data(), page_no, page_size, -40);
  EXPECT_TRUE(std::all_of(page.begin(), page.begin() + 40, [](auto b) { return b == 0x11; }));
  EXPECT_EQ(std::string(page.begin() + 140, page.begin() + 146), "player");
  // The byte just before the small write and the last one of the page must have kept their filler.
  EXPECT_EQ(page[139], 0x22);
  EXPECT_EQ(page.back(), 0x22);
  char part[6];
  // A short read that starts inside a block: byte 140 lies halfway between the 8-byte boundaries
  // 136 and 144.
  reopened->ReadPageData(part, page_no, 6, 100);
  EXPECT_EQ(std::string(part, 6), "player");
}

TEST_F(EncryptedDatabaseTest, ClosingForgetsTheCipherButKeepsTheSettingsForTheNextOpen) {
  auto manager = CreateWith(Path(), test::PasswordSettings(craSquare, qcmOFB, kPassword));
  manager->CloseDatabaseFile();
  EXPECT_FALSE(manager->IsEncrypted());
  EXPECT_EQ(manager->GetCryptoInfo().Password, kPassword);
  bool read_only = false;
  // The same manager opens again without another SetCryptoInfo, so this works only if the password
  // outlived the close.
  manager->OpenDatabaseFile(Path(), read_only, false, false);
  EXPECT_TRUE(manager->IsEncrypted());
}

}  // namespace
}  // namespace qbx
