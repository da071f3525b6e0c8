// The key check block opens with the password or key it was written with
// and with no other, and keeps the file's salt.
#include "engine/storage/disk/crypto/key_check_block.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/core/base/crc32.h"
#include "engine/storage/disk/crypto/crypto_algorithm.h"
#include "tests/engine/storage/disk/crypto/crypto_test_support.h"

namespace qbx {
namespace {

using Block = std::array<std::uint8_t, TQBXKeyCheckBlock::kSize>;

// Each call draws a new salt, so blocks written from the same settings still differ.
Block WrittenBlock(const TQBXCryptoInfo& settings) {
  Block block{};
  WriteCryptoHeader(TQBXDatabaseCipher(settings, NewCipherSalt()), block.data());
  return block;
}

// The cipher takes its salt from the block itself, because WrittenBlock does not hand its salt
// back. With the salt the same on both sides, only the settings decide between true and false.
bool Opens(const Block& block, const TQBXCryptoInfo& settings) {
  return CheckCryptoHeader(block.data(), TQBXDatabaseCipher(settings, ReadCipherSalt(block.data())));
}

TEST(KeyCheckBlockTest, APasswordOpensItsBlockAndNoOtherPasswordOrKeyDoes) {
  const Block block = WrittenBlock(test::PasswordSettings(craTwofish_128, qcmCFB, "Gate of Torvane"));
  EXPECT_TRUE(Opens(block, test::PasswordSettings(craTwofish_128, qcmCFB, "Gate of Torvane")));
  // Only the case of the first letter differs, so the password has to count byte for byte.
  EXPECT_FALSE(Opens(block, test::PasswordSettings(craTwofish_128, qcmCFB, "gate of Torvane")));
  EXPECT_FALSE(Opens(block, test::PasswordSettings(craTwofish_128, qcmCFB, "")));
  EXPECT_EQ(block[TQBXKeyCheckBlock::kAlgorithmOffset], craTwofish_128);
  EXPECT_EQ(block[TQBXKeyCheckBlock::kModeOffset], qcmCFB);
  EXPECT_EQ(block[TQBXKeyCheckBlock::kPasswordFlagOffset], 1);
}

TEST(KeyCheckBlockTest, RawKeyBytesOpenTheirBlockAndOtherBytesOrVectorsDoNot) {
  TQBXCryptoInfo settings = test::KeySettings(craDES_Triple_24, qcmCTS);
  settings.UseInitVector = 1;
  settings.InitVector[0] = 5;
  const Block block = WrittenBlock(settings);
  EXPECT_EQ(block[TQBXKeyCheckBlock::kPasswordFlagOffset], 0);
  EXPECT_TRUE(Opens(block, settings));
  TQBXCryptoInfo other_key = settings;
  // The top bit is flipped on purpose: DES leaves the lowest bit of each key byte out of its key
  // schedule, so a change of 0x01 could give an equivalent key that still opens the block.
  other_key.Key[23] ^= 0x80;
  EXPECT_FALSE(Opens(block, other_key));
  TQBXCryptoInfo other_vector = settings;
  other_vector.InitVector[0] = 6;
  EXPECT_FALSE(Opens(block, other_vector));
}

TEST(KeyCheckBlockTest, ItKeepsItsSaltAndItsCRCOverThePlainBytes) {
  const TQBXCryptoInfo settings = test::PasswordSettings(craBlowfish, qcmOFB, "secret");
  const TQBXCipherSalt salt = NewCipherSalt();
  const TQBXDatabaseCipher cipher(settings, salt);
  Block block{};
  WriteCryptoHeader(cipher, block.data());
  const TQBXCipherSalt kept = ReadCipherSalt(block.data());
  EXPECT_EQ(kept.KeySalt, salt.KeySalt);
  EXPECT_EQ(kept.PageNonce, salt.PageNonce);

  // Decrypts a copy, so that the block stays as written for the checks below. The bytes before
  // kCheckBytesOffset are left alone, since they are stored in plain form; the salt among them
  // must be readable before a cipher exists.
  Block plain = block;
  cipher.Decrypt(TQBXDatabaseCipher::kKeyCheckUnit, plain.data() + TQBXKeyCheckBlock::kCheckBytesOffset,
                 TQBXKeyCheckBlock::kCheckedSize - TQBXKeyCheckBlock::kCheckBytesOffset);
  const std::uint32_t crc = CalcBlockCRC32(0, plain.data(), TQBXKeyCheckBlock::kCheckedSize);
  // The CRC is stored lowest byte first: 78 56 34 12 would read as 0x12345678. The cast keeps a
  // top byte of 0x80 or more out of the sign bit of an int.
  EXPECT_EQ(block[256] | block[257] << 8 | block[258] << 16 | static_cast<std::uint32_t>(block[259]) << 24,
            crc);
  for (std::size_t i = 263; i < TQBXKeyCheckBlock::kSize; ++i) EXPECT_EQ(block[i], 0) << i;
}

TEST(KeyCheckBlockTest, TwoFilesWithOnePasswordShareNoSaltOrCheckBytes) {
  const TQBXCryptoInfo settings = test::PasswordSettings(craSquare, qcmCBC, "same");
  const Block first = WrittenBlock(settings);
  const Block second = WrittenBlock(settings);
  // False from std::equal means that at least one byte of the range differs, not that all do.
  EXPECT_FALSE(std::equal(first.begin(), first.begin() + 16, second.begin()));
  EXPECT_FALSE(std::equal(first.begin() + 32, first.begin() + 256, second.begin() + 32));
}

TEST(KeyCheckBlockTest, AlgorithmNoneWritesOnlyItsAlgorithmByteAndOpensAnyBlock) {
  Block block;
  // A filling other than zero makes a stray write of zeros visible, which a cleared block would
  // hide.
  block.fill(0xAA);
  const TQBXDatabaseCipher none(test::KeySettings(craNone, qcmOFB), NewCipherSalt());
  WriteCryptoHeader(none, block.data());
  for (std::size_t i = 0; i < block.size(); ++i) {
    EXPECT_EQ(block[i], i == TQBXKeyCheckBlock::kAlgorithmOffset ? 0 : 0xAA) << i;
  }
  // Passes although the other bytes are still filler: with no algorithm there is no key to check
  // them against.
  EXPECT_TRUE(CheckCryptoHeader(block.data(), none));
}

TEST(KeyCheckBlockTest, RandomBytesDifferFromCallToCall) {
  // Both vectors start as zeros, so a FillRandomBytes that wrote nothing would fail here. Two
  // equal draws of 64 random bytes are too unlikely to matter.
  std::vector<std::uint8_t> first(64), second(64);
  FillRandomBytes(first.data(), first.size());
  FillRandomBytes(second.data(), second.size());
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace qbx
