// Block ciphers by algorithm.
#include "engine/storage/disk/crypto/block_cipher_factory.h"

#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/rijndael.h>
#include <crypto++/secblock.h>
#include <crypto++/square.h>
#include <crypto++/twofish.h>

#include "engine/storage/disk/crypto/crypto_algorithm.h"
#include "engine/storage/disk/crypto/double_des.h"

namespace qbx {

namespace {

// Turns an algorithm number and raw key bytes into a keyed cipher object for one direction, owned
// by the caller. MakeBlockCipher takes the key length from the algorithm table and picks the
// cipher class; Keyed then builds its encryption or decryption form. Ciphers that need more key
// than the table supplies go through KeyedRepeating first.
template <typename Cipher>
std::unique_ptr<CryptoPP::BlockCipher> Keyed(TQBXCipherDirection direction,
                                             const std::uint8_t* key, std::size_t size) {
  if (direction == TQBXCipherDirection::kForward) {
    return std::make_unique<typename Cipher::Encryption>(key, size);
  }
  return std::make_unique<typename Cipher::Decryption>(key, size);
}

// Repeats the key bytes taken to the length the cipher needs.
template <typename Cipher>
std::unique_ptr<CryptoPP::BlockCipher> KeyedRepeating(TQBXCipherDirection direction,
                                                      const std::uint8_t* key,
                                                      std::size_t taken) {
  CryptoPP::SecByteBlock full(Cipher::KEYLENGTH);
  // For craDES_Triple_8, 8 bytes fill the 24 of DES_EDE3, so all three DES keys are equal. The
  // modulo needs taken to be nonzero; the smallest table entry is 8.
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = key[i % taken];
  return Keyed<Cipher>(direction, full.data(), full.size());
}

}  // namespace

std::unique_ptr<CryptoPP::BlockCipher> MakeBlockCipher(std::uint8_t algorithm,
                                                       TQBXCipherDirection direction,
                                                       const std::uint8_t* key) {
  const std::size_t size = CryptoAlgorithmInfo(algorithm).KeySize;
  switch (algorithm) {
    // Both sizes share a class because the key length selects the variant: 16 bytes for AES-128,
    // 32 for AES-256.
    case craRijndael_128:
    case craRijndael_256:
      return Keyed<CryptoPP::Rijndael>(direction, key, size);
    case craBlowfish:
      return Keyed<CryptoPP::Blowfish>(direction, key, size);
    case craTwofish_128:
    case craTwofish_256:
      return Keyed<CryptoPP::Twofish>(direction, key, size);
    case craSquare:
      return Keyed<CryptoPP::Square>(direction, key, size);
    case craDES_Single_8:
      return Keyed<CryptoPP::DES>(direction, key, size);
    case craDES_Double_8:
    case craDES_Double_16:
      return KeyedRepeating<DoubleDES>(direction, key, size);
    case craDES_Triple_8:
      return KeyedRepeating<CryptoPP::DES_EDE3>(direction, key, size);
    case craDES_Triple_16:
      return Keyed<CryptoPP::DES_EDE2>(direction, key, size);
    // An algorithm added to the enum and table needs its own case above, or it would be keyed here
    // as three-key triple DES.
    default:  // craDES_Triple_24
      return Keyed<CryptoPP::DES_EDE3>(direction, key, size);
  }
}

}  // namespace qbx
