// Each algorithm builds the block cipher its name promises: published
// answers for AES and DES, and the DES family's keying rules.
#include "engine/storage/disk/crypto/block_cipher_factory.h"

#include <gtest/gtest.h>

#include <crypto++/des.h>
#include <crypto++/hex.h>
#include <crypto++/filters.h>

#include <string>
#include <vector>

#include "engine/storage/disk/crypto/crypto_algorithm.h"

namespace qbx {
namespace {

// Puts ciphers built by MakeBlockCipher to the test one block at a time. The tests go through
// Encipher, which also deciphers the result with the inverse cipher, so a known-answer check
// covers both directions. Keys and blocks written as hex come in through FromHex, and Des gives a
// reference made without the factory for the double DES variants.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::string bytes;
  // The true makes the source push the whole string through while it is constructed, so bytes is
  // filled once this statement ends. Each filter owns the one attached to it, so the two objects
  // made with new are freed along with the source.
  CryptoPP::StringSource(hex, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(bytes)));
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> Encipher(std::uint8_t algorithm, const std::vector<std::uint8_t>& key,
                                   const std::vector<std::uint8_t>& block) {
  auto cipher = MakeBlockCipher(algorithm, TQBXCipherDirection::kForward, key.data());
  std::vector<std::uint8_t> out(block.size());
  cipher->ProcessBlock(block.data(), out.data());
  auto inverse = MakeBlockCipher(algorithm, TQBXCipherDirection::kInverse, key.data());
  std::vector<std::uint8_t> back(block.size());
  inverse->ProcessBlock(out.data(), back.data());
  // A mismatch here does not stop the test: out is still returned, and the caller's own comparison
  // runs too.
  EXPECT_EQ(back, block) << CryptoAlgorithmInfo(algorithm).Name;
  return out;
}

std::vector<std::uint8_t> Des(const std::uint8_t* key, const std::vector<std::uint8_t>& block) {
  CryptoPP::DES::Encryption des(key, 8);
  std::vector<std::uint8_t> out(8);
  des.ProcessBlock(block.data(), out.data());
  return out;
}

TEST(BlockCipherFactoryTest, RijndaelAndDESGiveTheirPublishedAnswers) {
  struct Case {
    std::uint8_t algorithm;
    const char *key, *plain, *cipher;
  };
  const Case cases[] = {
      {craRijndael_128, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {craRijndael_256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      {craDES_Single_8, "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      // Triple DES under one key is DES.
      {craDES_Triple_8, "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encipher(c.algorithm, FromHex(c.key), FromHex(c.plain)), FromHex(c.cipher))
        << CryptoAlgorithmInfo(c.algorithm).Name;
  }
}

TEST(BlockCipherFactoryTest, DoubleDESEnciphersTwiceWithItsTwoKeys) {
  const std::vector<std::uint8_t> key = FromHex("133457799BBCDFF10E329232EA6D0D73");
  const std::vector<std::uint8_t> block = FromHex("0123456789ABCDEF");
  // The first 8 key bytes key the inner pass and the last 8 the outer one; swapping the halves
  // would give another cipher text.
  EXPECT_EQ(Encipher(craDES_Double_16, key, block), Des(key.data() + 8, Des(key.data(), block)));
  // The same 16 bytes are passed, but this variant uses the first 8 for both passes.
  EXPECT_EQ(Encipher(craDES_Double_8, key, block), Des(key.data(), Des(key.data(), block)));
}

TEST(BlockCipherFactoryTest, EveryAlgorithmUndoesItselfAndDependsOnEveryKeyByte) {
  for (std::uint8_t algorithm = 1; algorithm <= kLastCryptoAlgorithm; ++algorithm) {
    const std::size_t key_size = CryptoAlgorithmInfo(algorithm).KeySize;
    std::vector<std::uint8_t> key(key_size, 0x42);
    auto probe = MakeBlockCipher(algorithm, TQBXCipherDirection::kForward, key.data());
    // Block sizes differ between algorithms, so a cipher is built first just to ask for its size.
    const std::vector<std::uint8_t> block(probe->BlockSize(), 0x17);
    const std::vector<std::uint8_t> first = Encipher(algorithm, key, block);
    // The last byte is the one a cipher reading fewer than KeySize bytes would miss.
    key.back() ^= 0x80;  // not a DES parity bit
    EXPECT_NE(Encipher(algorithm, key, block), first) << CryptoAlgorithmInfo(algorithm).Name;
  }
}

}  // namespace
}  // namespace qbx
