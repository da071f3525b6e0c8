/*
 * Exercises the editor objects for database options, locks, encryption, network, connection and
 * backup settings in memory, with no database opened. A setter meets a bad value in one of three
 * ways, and the tests fix which: options clamp it, lock and packet size settings ignore it, and
 * the key size raises an error. Export and Import move a whole group as a plain record, and
 * importing options skips the clamps. The last test follows the full path: editors fill a session,
 * the session's values change as they would when a file is opened, and the editors read them back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/base/exception.h"
#include "engine/dataset/connection_params.h"
#include "engine/dataset/crypto_params.h"
#include "engine/dataset/lock_params.h"
#include "engine/dataset/options_params.h"
#include "engine/dataset/session_params.h"
#include "tests/engine/support/inert_session.h"

namespace qbx {
namespace {

// A setter and its getter held as function objects, so one loop can check settings that have
// different methods. The value in written goes in and the value in stored must come back.
struct ClampCase {
  const char* setting;
  std::function<void(TQBXOptionsEditor&, std::int32_t)> set;
  std::function<std::int32_t(const TQBXOptionsEditor&)> get;
  std::int32_t written;
  std::int32_t stored;
};

TEST(DatabaseOptions, SettersClampToTheirRanges) {
  auto page = [](TQBXOptionsEditor& o, std::int32_t v) { o.SetPageSize(v); };
  auto page_of = [](const TQBXOptionsEditor& o) { return o.PageSize(); };
  auto extent = [](TQBXOptionsEditor& o, std::int32_t v) { o.SetExtentPageCount(v); };
  auto extent_of = [](const TQBXOptionsEditor& o) { return o.ExtentPageCount(); };
  auto retries = [](TQBXOptionsEditor& o, std::int32_t v) { o.SetRandomSearchRetryCount(v); };
  auto retries_of = [](const TQBXOptionsEditor& o) { return o.RandomSearchRetryCount(); };
  auto slots = [](TQBXOptionsEditor& o, std::int32_t v) { o.SetMaxSessionCount(v); };
  auto slots_of = [](const TQBXOptionsEditor& o) { return o.MaxSessionCount(); };
  // PageSize 100 rises to 128 and 70000 falls to 65535, while 8192 lies in range and is kept. The
  // default is 4096, so that last row also proves the setter stores something.
  const ClampCase cases[] = {
      {"PageSize", page, page_of, 100, 128},
      {"PageSize", page, page_of, 70000, 65535},
      {"PageSize", page, page_of, 8192, 8192},
      {"ExtentPageCount", extent, extent_of, 2, 4},
      {"ExtentPageCount", extent, extent_of, 101, 100},
      {"RandomSearchRetryCount", retries, retries_of, 0, 1},
      {"RandomSearchRetryCount", retries, retries_of, 500, 100},
      {"MaxSessionCount", slots, slots_of, -5, 1},
      {"MaxSessionCount", slots, slots_of, 0, 1},
      {"MaxSessionCount", slots, slots_of, 2000000, 1000000},
  };
  for (const ClampCase& c : cases) {
    // A fresh editor for each row keeps a value left by an earlier row from hiding a setter that
    // does nothing.
    TQBXOptionsEditor options;
    c.set(options, c.written);
    EXPECT_EQ(c.get(options), c.stored) << c.setting << " := " << c.written;
  }
}

TEST(DatabaseOptions, DefaultsAndImportBypassesTheClamps) {
  TQBXOptionsEditor options;
  EXPECT_EQ(options.MaxSessionCount(), 367);
  EXPECT_EQ(options.PageSize(), 4096);
  EXPECT_EQ(options.ExtentPageCount(), 8);
  EXPECT_EQ(options.RandomSearchRetryCount(), 10);
  // The last three values are below what the setters would allow (128, 4 and 1), yet they are
  // stored unchanged, so a caller of Import can't count on the setters' ranges.
  options.Import({5, 100, 2, 0});
  EXPECT_EQ(options.PageSize(), 100);
  EXPECT_EQ(options.ExtentPageCount(), 2);
  EXPECT_EQ(options.RandomSearchRetryCount(), 0);
}

TEST(LockParams, IgnoreOutOfRangeValues) {
  TQBXLockParamsEditor lock;
  EXPECT_EQ(lock.RetryCount(), 10);
  EXPECT_EQ(lock.Delay(), 500);
  // A refused value leaves the old one in place and is not moved to the nearest bound: 0 and -3
  // both keep 10, where a clamp would give 1.
  lock.SetRetryCount(0);
  lock.SetRetryCount(-3);
  EXPECT_EQ(lock.RetryCount(), 10);
  lock.SetDelay(-1);
  EXPECT_EQ(lock.Delay(), 500);
  // Zero is a valid delay though it is not a valid retry count; the two lower bounds differ.
  lock.SetDelay(0);
  EXPECT_EQ(lock.Delay(), 0);
  lock.SetRetryCount(3);
  EXPECT_EQ(lock.Export().RetryCount, 3);
  EXPECT_EQ(lock.Export().Delay, 0);
}

TEST(CryptoParams, DefaultPasswordComesFromTheSetting) {
  EXPECT_EQ(TQBXCryptoParamsEditor().Password(), "QbzKeyTrunk");
  TQBXCryptoDefaults defaults;
  defaults.Password = "other";
  EXPECT_EQ(TQBXCryptoParamsEditor(defaults).Password(), "other");
  // The connection and backup editors must hand the defaults on to the crypto group inside them.
  EXPECT_EQ(TQBXConnectionParamsEditor(defaults).CryptoParams().Password(), "other");
  EXPECT_EQ(TQBXBackupParamsEditor(defaults).CryptoParams().Password(), "other");
}

TEST(CryptoParams, KeySizeFiftySixIsTakenAndWipesThePassword) {
  TQBXCryptoParamsEditor crypto;
  // The largest size accepted; 57 raises in the next test. Taking it empties the password, so code
  // that needs both has to set the size first.
  crypto.SetKeySize(56);
  EXPECT_EQ(crypto.KeySize(), 56);
  EXPECT_TRUE(crypto.Password().empty());
}

TEST(CryptoParams, KeySizeOutsideTheRangeRaisesAndChangesNothing) {
  for (std::int32_t size : {57, -1}) {
    TQBXCryptoParamsEditor crypto;
    // Size before password, because setting a size can wipe the password. The refused call below
    // then has both values to preserve.
    crypto.SetKeySize(20);
    crypto.SetPassword("kept");
    try {
      crypto.SetKeySize(size);
      // Without this line a size that raised nothing would skip the catch block and go unnoticed.
      ADD_FAILURE() << size << " was accepted";
    } catch (const EQBXException& e) {
      EXPECT_EQ(e.NativeError(), 10720);
      EXPECT_EQ(std::string(e.what()),
                "Error setting Key, invalid KeySize = " + std::to_string(size) +
                    ". KeySize should be >= 0 and < 56 - Native error: 10720");
    }
    // The range check has to come before the wipe; in the other order the refused call would
    // already have lost the password.
    EXPECT_EQ(crypto.KeySize(), 20);
    EXPECT_EQ(crypto.Password(), "kept");
  }
}

TEST(CryptoParams, WipePasswordOverwritesTheCharactersBeforeClearing) {
  std::string password = "secret";
  // Taken before the wipe, since the emptied string no longer shows what became of its old
  // characters.
  const char* bytes = password.data();
  WipePassword(password);
  EXPECT_TRUE(password.empty());
  // The buffer is still the string's own (short-string storage): clearing
  // wrote the terminator at 0, every other character it held is now 0xFF.
  for (int i = 1; i < 6; ++i) EXPECT_EQ(static_cast<unsigned char>(bytes[i]), 0xFF) << i;
}

TEST(CryptoParams, ExportAndImportCarryEveryMember) {
  TQBXCryptoParamsEditor crypto;
  crypto.SetKeySize(32);
  crypto.SetPassword("pw");
  crypto.SetCryptoAlgorithm(craTwofish_256);
  crypto.SetCryptoMode(acmOFB);
  crypto.SetUseInitVector(true);
  // The record holds plain integers, so the enum values are part of its format: craTwofish_256 is
  // 5, acmOFB is 3 and true is 1.
  TQBXCryptoInfo info = crypto.Export();
  EXPECT_EQ(info.KeySize, 32);
  EXPECT_EQ(info.Password, "pw");
  EXPECT_EQ(info.Algorithm, 5);
  EXPECT_EQ(info.Mode, 3);
  EXPECT_EQ(info.UseInitVector, 1);

  TQBXCryptoParamsEditor copy;
  // Changed directly in the record, so the byte can reach the copy only through Import. The
  // password must also survive, although the same record brings a key size of 32.
  info.Key[0] = 7;
  copy.Import(info);
  EXPECT_EQ(copy.Export().Key[0], 7);
  EXPECT_EQ(copy.Password(), "pw");
  EXPECT_EQ(copy.CryptoAlgorithm(), craTwofish_256);
  EXPECT_EQ(copy.CryptoMode(), acmOFB);
}

TEST(CryptoParams, ImportKeepsAlgorithmAndModeOutsideTheirRanges) {
  TQBXCryptoParamsEditor crypto;
  crypto.SetCryptoAlgorithm(craBlowfish);
  crypto.SetCryptoMode(acmCBC);
  TQBXCryptoInfo info = crypto.Export();
  // Neither number is a known choice, so Import leaves the algorithm and mode the editor already
  // had and raises nothing.
  info.Algorithm = 13;
  info.Mode = 4;
  crypto.Import(info);
  EXPECT_EQ(crypto.CryptoAlgorithm(), craBlowfish);
  EXPECT_EQ(crypto.CryptoMode(), acmCBC);
}

TEST(NetworkSettings, PacketSizeOutsideItsRangeIsIgnored) {
  TQBXClientNetworkSettingsEditor settings;
  // One above the upper limit. The limit itself, 65507, is accepted below.
  settings.SetPacketSize(65508);
  EXPECT_EQ(settings.PacketSize(), 8192);
  settings.SetPacketSize(127);
  EXPECT_EQ(settings.PacketSize(), 8192);
  settings.SetPacketSize(65507);
  EXPECT_EQ(settings.PacketSize(), 65507);
}

TEST(ParameterGroups, AssignCopiesOwnKindAndIgnoresOthers) {
  TQBXConnectionParamsEditor source;
  source.RemotePort = 1;
  source.CryptoParams().SetPassword("pw");
  source.NetworkSettings().SetPacketSize(1000);
  source.NetworkSettings().ConnectDelay = 7;
  TQBXConnectionParamsEditor target;
  // Has to reach the nested crypto and network groups as well as the connection's own fields.
  target.Assign(source);
  EXPECT_EQ(target.RemotePort, 1);
  EXPECT_EQ(target.CryptoParams().Password(), "pw");
  EXPECT_EQ(target.NetworkSettings().PacketSize(), 1000);
  EXPECT_EQ(target.NetworkSettings().ConnectDelay, 7);

  TQBXLockParamsEditor lock;
  lock.SetRetryCount(3);
  TQBXOptionsEditor options;
  options.Assign(lock);  // another kind: nothing
  EXPECT_EQ(options.PageSize(), 4096);
  TQBXLockParamsEditor lock_copy;
  lock_copy.Assign(lock);
  EXPECT_EQ(lock_copy.RetryCount(), 3);

  TQBXBackupParamsEditor backup;
  backup.Description = "nightly";
  backup.CryptoParams().SetCryptoAlgorithm(craSquare);
  TQBXBackupParamsEditor backup_copy;
  backup_copy.Assign(backup);
  EXPECT_EQ(backup_copy.Description, "nightly");
  EXPECT_EQ(backup_copy.CryptoParams().CryptoAlgorithm(), craSquare);
}

TEST(SessionParams, GroupsReachTheSessionAndComeBackAsTheFileHasThem) {
  testing_support::InertSession session;
  TQBXLockParamsEditor lock;
  lock.SetRetryCount(4);
  lock.SetDelay(20);
  TQBXOptionsEditor options;
  options.SetPageSize(1024);
  TQBXCryptoParamsEditor crypto;
  // Whole groups are exported, not just changed values: MaxSessionCount arrives as its default 367
  // though only the page size was set.
  ExportParamsToSession(lock, options, crypto, session);
  EXPECT_EQ(session.RetryCount, 4);
  EXPECT_EQ(session.Delay, 20);
  EXPECT_EQ(session.PageSize, 1024);
  EXPECT_EQ(session.MaxSessionCount, 367);
  EXPECT_EQ(session.CryptoInfo.Password, "QbzKeyTrunk");

  // Opening the file replaced these with the file's values.
  session.PageSize = 8192;
  session.CryptoInfo.Algorithm = craRijndael_128;
  // The lock group is not passed, so retry count and delay are not read back from the session.
  ImportParamsFromSession(session, options, crypto);
  EXPECT_EQ(options.PageSize(), 8192);
  EXPECT_EQ(crypto.CryptoAlgorithm(), craRijndael_128);
}

}  // namespace
}  // namespace qbx
