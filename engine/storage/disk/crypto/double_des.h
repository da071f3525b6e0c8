// Double DES: two DES passes under two 8-byte keys, E(K2, E(K1, x)). The
// library offers DES and the EDE forms of triple DES but not this one.
#pragma once

#include <crypto++/des.h>
#include <crypto++/seckey.h>

namespace qbx {

struct DoubleDES_Info : public CryptoPP::FixedBlockSize<8>, public CryptoPP::FixedKeyLength<16> {
  static const char* StaticAlgorithmName() { return "DES-Double"; }
};

class DoubleDES : public DoubleDES_Info, public CryptoPP::BlockCipherDocumentation {
  class Base : public CryptoPP::BlockCipherImpl<DoubleDES_Info> {
   public:
    void UncheckedSetKey(const CryptoPP::byte* key, unsigned int length,
                         const CryptoPP::NameValuePairs& params) override;
    void ProcessAndXorBlock(const CryptoPP::byte* in_block, const CryptoPP::byte* xor_block,
                            CryptoPP::byte* out_block) const override;

   private:
    // Forward: first K1 then K2 enciphers; inverse: first K2 then K1
    // deciphers. Only the pair of the object's direction is keyed.
    CryptoPP::DES::Encryption encipher_[2];
    CryptoPP::DES::Decryption decipher_[2];
  };

 public:
  using Encryption = CryptoPP::BlockCipherFinal<CryptoPP::ENCRYPTION, Base>;
  using Decryption = CryptoPP::BlockCipherFinal<CryptoPP::DECRYPTION, Base>;
};

}  // namespace qbx
