// Double DES.
#include "engine/storage/disk/crypto/double_des.h"

namespace qbx {

// Keys and runs two DES passes in a row under the two halves of a 16-byte key. Keying fills only
// the cipher pair of the object's direction, and block processing picks its pair by the same test,
// so a key must be set before the first block.
void DoubleDES::Base::UncheckedSetKey(const CryptoPP::byte* key, unsigned int length,
                                      const CryptoPP::NameValuePairs& params) {
  AssertValidKeyLength(length);
  const CryptoPP::byte* first_key = key;
  const CryptoPP::byte* second_key = key + CryptoPP::DES::KEYLENGTH;
  if (IsForwardTransformation()) {
    encipher_[0].SetKey(first_key, CryptoPP::DES::KEYLENGTH);
    encipher_[1].SetKey(second_key, CryptoPP::DES::KEYLENGTH);
  } else {
    // Deciphering undoes the last pass first, so the pair holds K2 then K1.
    decipher_[0].SetKey(second_key, CryptoPP::DES::KEYLENGTH);
    decipher_[1].SetKey(first_key, CryptoPP::DES::KEYLENGTH);
  }
}

void DoubleDES::Base::ProcessAndXorBlock(const CryptoPP::byte* in_block,
                                         const CryptoPP::byte* xor_block,
                                         CryptoPP::byte* out_block) const {
  CryptoPP::byte middle[BLOCKSIZE];
  if (IsForwardTransformation()) {
    encipher_[0].ProcessBlock(in_block, middle);
    // The xor block belongs to the final output only, never to the middle value.
    encipher_[1].ProcessAndXorBlock(middle, xor_block, out_block);
  } else {
    decipher_[0].ProcessBlock(in_block, middle);
    decipher_[1].ProcessAndXorBlock(middle, xor_block, out_block);
  }
}

}  // namespace qbx
