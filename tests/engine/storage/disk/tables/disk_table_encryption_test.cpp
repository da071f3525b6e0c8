// Tables on encrypted database files: rows round-trip for every cipher and
// mode, a wrong password is refused, and no row shows in the file's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/storage/disk/crypto/crypto_test_support.h"
#include "tests/engine/support/disk_table_test_support.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/raised_error.h"
#include "tests/support/source_folder.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::CreatePeople;
using disk_testing::DiskDatabaseFile;
using disk_testing::FileSettings;
using disk_testing::InsertPerson;
using disk_testing::OpenTable;
using disk_testing::People;
using disk_testing::RenamePerson;
using test::CipherCase;
using testing_support::Raised;

const std::string kPassword = "hunter two";
// Names inserted by the first two tests begin with this text, so one search of the file's bytes
// covers them all. At 14 characters it is too long to turn up in encrypted bytes by chance.
const std::string kKnownName = "Kestrel41kills";

FileSettings EncryptedWith(const TQBXCryptoInfo& crypto) {
  FileSettings settings;
  settings.crypto = crypto;
  return settings;
}

// A session proving password; the cipher comes from the file.
std::unique_ptr<engine_testing::EngineTestSession> ConnectWith(TQBXDiskDatabaseData& database,
                                                              const std::string& password) {
  // The settings carry the password alone, with craNone and mode 0 in place of a cipher. The
  // lambda holds password by reference, so it has to run before ConnectWith returns.
  return Connect(database, [&password](TQBXBaseSession& session) {
    session.CryptoInfo = test::PasswordSettings(craNone, 0, password);
  });
}

// Bytes are compared with plain chars, so text should be ASCII: where char is signed, a character
// above 127 is negative and matches no byte. An empty text counts as found in any file that has
// bytes.
bool Contains(const std::vector<std::uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

class DiskTableEncryptionTest : public ::testing::TestWithParam<CipherCase> {
 protected:
  // A member rather than a local of the test, so it outlives every session and cursor the test
  // body opens.
  engine_testing::ScopedTestCursorFactory factory_;
};

TEST_P(DiskTableEncryptionTest, RowsRoundTripAndNeverShowInTheFile) {
  const auto [algorithm, mode] = GetParam();
  DiskDatabaseFile file(EncryptedWith(test::PasswordSettings(algorithm, mode, kPassword)));
  {
    // The block ends the cursor and then the session before the file's bytes are read.
    auto session = ConnectWith(file.Database(), kPassword);
    CreatePeople(*session);
    auto cursor = OpenTable(*session);
    for (int id = 1; id <= 40; ++id) InsertPerson(*cursor, id, kKnownName + std::to_string(id));
    // An update, so the search below also covers a row that was rewritten after its insert.
    RenamePerson(*cursor, 3, "renamed");
  }
  // Finding nothing proves something only because the reads below show that the names were stored.
  EXPECT_FALSE(Contains(test::ReadWholeFile(file.Path()), kKnownName));
  // Reopening first makes the rows come from the file and not from what the writing session left
  // in memory.
  auto session = ConnectWith(file.Reopen(), kPassword);
  EXPECT_TRUE(file.Database().IsEncrypted());
  // A named variable, because CheckPassword may write to the settings it is given.
  TQBXCryptoInfo proving = test::PasswordSettings(craNone, 0, kPassword);
  EXPECT_TRUE(file.Database().CheckPassword(proving));
  auto cursor = OpenTable(*session);
  const std::vector<std::string> rows = People(*cursor);
  // Asserted, not expected: the indexes below reach up to rows[39].
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows[0], "1=" + kKnownName + "1");
  EXPECT_EQ(rows[2], "3=renamed");
  EXPECT_EQ(rows[39], "40=" + kKnownName + "40");
}

// Each algorithm and mode pair runs as a test of its own, so a failure names its cipher.
INSTANTIATE_TEST_SUITE_P(AllCiphers, DiskTableEncryptionTest,
                         ::testing::ValuesIn(test::EveryAlgorithmAndMode()),
                         test::CipherCaseName<::testing::TestParamInfo<CipherCase>>);

TEST(DiskTableEncryptionRefusalTest, AWrongPasswordIsRefusedAndTheRightOneStillOpens) {
  engine_testing::ScopedTestCursorFactory factory;
  DiskDatabaseFile file(EncryptedWith(test::PasswordSettings(craRijndael_256, qcmCBC, kPassword)));
  {
    auto session = ConnectWith(file.Database(), kPassword);
    CreatePeople(*session);
    auto cursor = OpenTable(*session);
    InsertPerson(*cursor, 1, kKnownName);
    // A second session of the open file must prove the password too.
    EXPECT_EQ(Raised([&] { ConnectWith(file.Database(), "Hunter two"); }).code, 10712);
  }
  // With its only session gone the file is closed, so the attempts below have to open it again
  // from its stored header.
  EXPECT_FALSE(file.Database().IsOpen());
  for (const std::string& wrong : {std::string("Hunter two"), std::string()}) {
    // The near miss differs from the password only in the case of its first letter. Each round
    // starts from a reopened file, so no round depends on the one before.
    EXPECT_EQ(Raised([&] { ConnectWith(file.Reopen(), wrong); }).code, 10712) << wrong;
    // A refused connection must not leave the file open behind it.
    EXPECT_FALSE(file.Database().IsOpen());
    TQBXCryptoInfo wrong_settings = test::PasswordSettings(craNone, 0, wrong);
    EXPECT_FALSE(file.Database().CheckPassword(wrong_settings));
  }
  TQBXCryptoInfo right_settings = test::PasswordSettings(craNone, 0, kPassword);
  EXPECT_TRUE(file.Database().CheckPassword(right_settings));
  // No reopening here: the database object that just refused a password must still accept the
  // right one.
  auto session = ConnectWith(file.Database(), kPassword);
  auto cursor = OpenTable(*session);
  EXPECT_EQ(People(*cursor), std::vector<std::string>{"1=" + kKnownName});
}

// Asked of a file not open here, the check hands the file's cipher to the
// settings it was given, keeping their password; asked of an open file, it
// compares keys and leaves the settings alone.
TEST(DiskTableEncryptionRefusalTest, CheckingAPasswordTakesTheFilesCipher) {
  engine_testing::ScopedTestCursorFactory factory;
  DiskDatabaseFile file(EncryptedWith(test::PasswordSettings(craBlowfish, qcmOFB, kPassword)));
  for (const std::string& password : {kPassword, std::string("Hunter two")}) {
    // Deliberately not the file's cipher: craRijndael_256 with qcmCBC goes in, and craBlowfish
    // with qcmOFB must come out. The second round shows that this happens even when the password
    // is wrong and the result is false.
    TQBXCryptoInfo settings = test::PasswordSettings(craRijndael_256, qcmCBC, password);
    EXPECT_EQ(file.Database().CheckPassword(settings), password == kPassword) << password;
    EXPECT_EQ(settings.Algorithm, craBlowfish) << password;
    EXPECT_EQ(settings.Mode, qcmOFB) << password;
    EXPECT_EQ(settings.Password, password);
  }
  // This session stays alive to the end of the test and keeps the file open for the check below.
  auto session = ConnectWith(file.Reopen(), kPassword);
  TQBXCryptoInfo other = test::PasswordSettings(craNone, 0, kPassword);
  EXPECT_TRUE(file.Database().CheckPassword(other));
  // Taking the file's cipher would have turned this into craBlowfish.
  EXPECT_EQ(other.Algorithm, craNone);
}

// A file made before pages carried their write vectors: AES-256 in CBC
// mode, pages of 1,024 bytes, the people table with ids 1 to 30 named
// "Kestrel<id>" and id 3 renamed. It keeps its format, with one vector per
// page number, through every later change.
TEST(DiskTableEncryptionFormatTest, AFileWithAVectorPerPageNumberStillOpensAndChangesInItsOwnFormat) {
  engine_testing::ScopedTestCursorFactory factory;
  test::ScratchFolder folder;
  const std::string path = folder.path() + "/fixed-vectors.qbd";
  // The test inserts rows, so it works on a scratch copy and the fixture stays as it was.
  std::filesystem::copy_file(tvn::test_support::SourceFolder() /
                                 "tests/engine/storage/disk/fixtures/fixed-vectors-aes256-cbc.qbd",
                             path);
  // The rows in ID order: expected(4) gives "1=Kestrel1", "2=Kestrel2", "3=renamed", "4=Kestrel4".
  auto expected = [](std::int32_t count) {
    std::vector<std::string> rows;
    for (std::int32_t id = 1; id <= count; ++id) {
      rows.push_back(std::to_string(id) + "=" + (id == 3 ? "renamed" : "Kestrel" + std::to_string(id)));
    }
    return rows;
  };
  {
    // No cipher or password is given here; the session brings the password and the file supplies
    // the cipher.
    TQBXDiskDatabaseData database(path, TQBXCryptoInfo{}, [](std::int32_t) {});
    auto session = ConnectWith(database, "hunter two");
    auto cursor = OpenTable(*session);
    EXPECT_EQ(People(*cursor), expected(30));
    // Thirty more rows, so that new data is written in the file's format and not just read from
    // it.
    for (std::int32_t id = 31; id <= 60; ++id) InsertPerson(*cursor, id, "Kestrel" + std::to_string(id));
  }
  // A second database object, made after the first is destroyed, has to read old and new rows back
  // from the file.
  TQBXDiskDatabaseData database(path, TQBXCryptoInfo{}, [](std::int32_t) {});
  auto session = ConnectWith(database, "hunter two");
  auto cursor = OpenTable(*session);
  EXPECT_EQ(People(*cursor), expected(60));

  const std::vector<std::uint8_t> file = test::ReadWholeFile(path);
  EXPECT_EQ(file[TQBXFileHeader::kCipherModeOffset], qcmCBC) << "no write vectors claimed";
  // What follows the prefix must still divide into whole pages of 1,024 bytes after the inserts.
  EXPECT_EQ((file.size() - TQBXFileHeader::kPrefixSize) % 1024, 0u);
  // The shared prefix of the names covers the fixture's own rows and the thirty added here.
  EXPECT_FALSE(Contains(file, "Kestrel"));
}

}  // namespace
}  // namespace qbx
