// The database cipher: every algorithm in every mode gives back what it
// enciphered, whatever the buffer's length; units, salts and keys change
// the cipher text; unknown settings raise their codes.
#include "engine/storage/disk/crypto/database_cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/storage/disk/crypto/crypto_algorithm.h"
#include "engine/storage/disk/crypto/key_check_block.h"
#include "tests/engine/storage/disk/crypto/crypto_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

using test::CipherCase;


// Enciphers buffers in place with TQBXDatabaseCipher and compares them with a plain copy kept
// aside. The parameterised tests run once for each algorithm and mode pair, while the plain tests
// below pin single settings. Encrypt and Decrypt must be given the same unit number; EncryptFresh
// also hands out a write vector, which DecryptWith needs besides the unit. Where two cipher texts
// are expected to be equal, both were made under the same salt.
class DatabaseCipherModeTest : public testing::TestWithParam<CipherCase> {};

TEST_P(DatabaseCipherModeTest, EveryLengthComesBackAsItWent) {
  const TQBXDatabaseCipher cipher(test::KeySettings(GetParam().algorithm, GetParam().mode),
                                  NewCipherSalt());
  // Shorter than a block, one and a bit, the key check bytes, odd page sizes.
  for (std::size_t size : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 224u, 1004u, 4096u}) {
    const std::vector<std::uint8_t> plain = test::CountingBytes(size);
    std::vector<std::uint8_t> buffer = plain;
    cipher.Encrypt(5, buffer.data(), buffer.size());
    // A shorter cipher text can equal its plain text by chance: for a single byte that is about 1
    // in 256, and many algorithm and mode pairs run through here.
    if (size >= 8) {
      EXPECT_NE(buffer, plain) << size;
    }
    cipher.Decrypt(5, buffer.data(), buffer.size());
    EXPECT_EQ(buffer, plain) << size;
  }
}

TEST_P(DatabaseCipherModeTest, EachUnitHasItsOwnVector) {
  const TQBXDatabaseCipher cipher(test::KeySettings(GetParam().algorithm, GetParam().mode),
                                  NewCipherSalt());
  // With all bytes zero, a difference between the cipher texts can only come from the unit number
  // or from the position inside the buffer, not from the data.
  const std::vector<std::uint8_t> plain(64, 0);
  std::vector<std::uint8_t> unit3 = plain, unit4 = plain, unit3_again = plain;
  cipher.Encrypt(3, unit3.data(), unit3.size());
  cipher.Encrypt(4, unit4.data(), unit4.size());
  // Unit 3 is enciphered again after unit 4 to show that a call leaves nothing behind in the
  // cipher that would change the next one.
  cipher.Encrypt(3, unit3_again.data(), unit3_again.size());
  EXPECT_NE(unit3, unit4);
  EXPECT_EQ(unit3, unit3_again);
  // Equal blocks inside one unit do not show either.
  EXPECT_NE(std::vector<std::uint8_t>(unit3.begin(), unit3.begin() + 16),
            std::vector<std::uint8_t>(unit3.begin() + 16, unit3.begin() + 32));
}

TEST_P(DatabaseCipherModeTest, EachWriteDrawsItsOwnVectorAndDecipheringNeedsThatVector) {
  const TQBXDatabaseCipher cipher(test::KeySettings(GetParam().algorithm, GetParam().mode),
                                  NewCipherSalt());
  using Vector = std::array<std::uint8_t, TQBXDatabaseCipher::kWriteVectorSize>;
  for (std::size_t size : {1u, 9u, 17u, 988u, 4080u}) {
    const std::vector<std::uint8_t> plain = test::CountingBytes(size);
    std::vector<std::uint8_t> first = plain, second = plain, fixed = plain;
    Vector first_vector{}, second_vector{};
    cipher.EncryptFresh(5, first.data(), size, first_vector.data());
    cipher.EncryptFresh(5, second.data(), size, second_vector.data());
    // Encrypt uses no write vector, so a result unlike this one shows that the vector drawn by
    // EncryptFresh really takes part.
    cipher.Encrypt(5, fixed.data(), size);
    EXPECT_NE(first_vector, second_vector) << size;
    // The first cipher text is deciphered with the second write's vector. Unit, key and salt are
    // all right, so the vector alone must keep the plain text from coming back.
    std::vector<std::uint8_t> crossed = first;
    cipher.DecryptWith(5, crossed.data(), size, second_vector.data());
    if (size > 8) {  // shorter buffers may meet by chance
      EXPECT_NE(first, second) << size;
      EXPECT_NE(first, fixed) << size;
      EXPECT_NE(crossed, plain) << size;
    }
    cipher.DecryptWith(5, first.data(), size, first_vector.data());
    cipher.DecryptWith(5, second.data(), size, second_vector.data());
    EXPECT_EQ(first, plain) << size;
    EXPECT_EQ(second, plain) << size;
  }
}

// The TEST_P bodies above run only through this instantiation. GoogleTest wants each case name to
// be unique and made of letters, digits and underscores, which the algorithm and mode names have
// to respect.
INSTANTIATE_TEST_SUITE_P(AllCiphers, DatabaseCipherModeTest,
                         testing::ValuesIn(test::EveryAlgorithmAndMode()),
                         test::CipherCaseName<testing::TestParamInfo<CipherCase>>);

std::vector<std::uint8_t> EncipherZeros(const TQBXCryptoInfo& settings, const TQBXCipherSalt& salt) {
  std::vector<std::uint8_t> buffer(32, 0);
  // A new cipher is built for each call, so two results can differ only through the settings or
  // the salt; the unit is 0 throughout.
  TQBXDatabaseCipher(settings, salt).Encrypt(0, buffer.data(), buffer.size());
  return buffer;
}

TEST(DatabaseCipherTest, KeySaltNonceAndInitialVectorEachChangeTheCipherText) {
  const TQBXCryptoInfo settings = test::KeySettings(craRijndael_256, qcmCBC);
  const TQBXCipherSalt salt = NewCipherSalt();
  const std::vector<std::uint8_t> base = EncipherZeros(settings, salt);
  // The same input must give the same bytes first, or the inequalities below would prove nothing.
  EXPECT_EQ(EncipherZeros(settings, salt), base);

  // Seed 1 makes the key bytes 2, 3, 4, ... instead of 1, 2, 3, ...
  EXPECT_NE(EncipherZeros(test::KeySettings(craRijndael_256, qcmCBC, 1), salt), base);
  TQBXCipherSalt other_key_salt = salt;
  other_key_salt.KeySalt[0] ^= 1;
  EXPECT_NE(EncipherZeros(settings, other_key_salt), base);
  TQBXCipherSalt other_nonce = salt;
  other_nonce.PageNonce[0] ^= 1;
  EXPECT_NE(EncipherZeros(settings, other_nonce), base);

  TQBXCryptoInfo with_vector = settings;
  with_vector.UseInitVector = 1;
  EXPECT_EQ(EncipherZeros(with_vector, salt), base) << "a zero vector adds nothing";
  // One byte other than zero is enough to make the vector count.
  with_vector.InitVector[3] = 9;
  EXPECT_NE(EncipherZeros(with_vector, salt), base);
  // The vector counts only when it is to be used.
  with_vector.UseInitVector = 0;
  EXPECT_EQ(EncipherZeros(with_vector, salt), base);
}

TEST(DatabaseCipherTest, OnlyTheKeyBytesOfTheKeySizeCount) {
  TQBXCryptoInfo settings = test::KeySettings(craBlowfish, qcmOFB);
  // With 16 key bytes in use, indexes 0 to 15 count: the change to Key[20] below must go
  // unnoticed, while the one to Key[15], the last in use, must show.
  settings.KeySize = 16;
  const TQBXCipherSalt salt = NewCipherSalt();
  const std::vector<std::uint8_t> base = EncipherZeros(settings, salt);
  settings.Key[20] ^= 0xFF;
  EXPECT_EQ(EncipherZeros(settings, salt), base);
  settings.Key[15] ^= 0xFF;
  EXPECT_NE(EncipherZeros(settings, salt), base);
  // A size beyond the key's bytes reads no further than them.
  settings.KeySize = 1000;
  // A KeySize of 1000 has to act like 56, the longest key Blowfish takes. The copy carries the
  // same changed key bytes, so only the size differs between the two sides.
  EXPECT_EQ(EncipherZeros(settings, salt), EncipherZeros([&] {
              TQBXCryptoInfo whole = settings;
              whole.KeySize = 56;
              return whole;
            }(), salt));
}

TEST(DatabaseCipherTest, AlgorithmNoneLeavesEveryBufferAsItIs) {
  // Mode 7 lies past the last known mode, yet nothing is raised: without an algorithm the mode
  // does not matter.
  const TQBXDatabaseCipher cipher(test::KeySettings(craNone, 7), NewCipherSalt());
  const std::vector<std::uint8_t> plain = test::CountingBytes(100);
  std::vector<std::uint8_t> buffer = plain;
  cipher.Encrypt(1, buffer.data(), buffer.size());
  EXPECT_EQ(buffer, plain);
  cipher.Decrypt(1, buffer.data(), buffer.size());
  EXPECT_EQ(buffer, plain);
}

TEST(DatabaseCipherTest, UnknownAlgorithmsAndModesRaiseTheirCodes) {
  std::uint8_t byte = 0;
  // Building the cipher with an unknown algorithm does not raise; the error comes with the first
  // use, and Encrypt and Decrypt each have their own native code.
  const TQBXDatabaseCipher algorithm13(test::KeySettings(13, qcmCBC), NewCipherSalt());
  EXPECT_EQ(Raised([&] { algorithm13.Encrypt(0, &byte, 1); }).message,
            "Error - unknown crypto algorithm = 13 - Native error: 10699");
  EXPECT_EQ(Raised([&] { algorithm13.Decrypt(0, &byte, 1); }).message,
            "Error - unknown crypto algorithm = 13 - Native error: 10700");
  // The algorithm is a known one here, so it is the mode that gets reported.
  const TQBXDatabaseCipher mode4(test::KeySettings(craSquare, 4), NewCipherSalt());
  EXPECT_EQ(Raised([&] { mode4.Encrypt(0, &byte, 1); }).message,
            "Error - unknown crypto mode = 4 - Native error: 10701");
  EXPECT_EQ(Raised([&] { mode4.Decrypt(0, &byte, 1); }).message,
            "Error - unknown crypto mode = 4 - Native error: 10702");
}

}  // namespace
}  // namespace qbx
