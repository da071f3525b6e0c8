// Length-keeping cipher modes.
#include "engine/storage/disk/crypto/cipher_modes.h"

#include <crypto++/filters.h>
#include <crypto++/modes.h>
#include <crypto++/secblock.h>

#include <cstring>

namespace qbx {

namespace {

// XORs the tail after the whole blocks with the enciphered block before it.
void XorTail(CryptoPP::BlockCipher& forward, const std::uint8_t* previous_block,
             std::uint8_t* tail, std::size_t size) {
  // The pad comes from the forward cipher in both directions, since XOR with the same pad undoes
  // itself. size must not exceed one block, the length of the pad.
  CryptoPP::SecByteBlock pad(forward.BlockSize());
  forward.ProcessBlock(previous_block, pad.data());
  CryptoPP::xorbuf(tail, pad.data(), size);
}

// Whole blocks go first because the tail's pad is made from the last cipher block. With 16-byte
// blocks, 20 bytes give one CBC block and a 4-byte tail; 5 bytes have no whole block, so the pad
// comes from iv. An empty buffer is left alone.
void EncipherCBC(CryptoPP::BlockCipher& forward, const std::uint8_t* iv, std::uint8_t* buffer,
                 std::size_t size) {
  const std::size_t block = forward.BlockSize();
  const std::size_t whole = size / block * block;
  if (whole > 0) {
    CryptoPP::CBC_Mode_ExternalCipher::Encryption cbc(forward, iv);
    cbc.ProcessData(buffer, buffer, whole);
  }
  if (whole < size) XorTail(forward, whole > 0 ? buffer + whole - block : iv, buffer + whole, size - whole);
}

// Needs both cipher objects: forward rebuilds the tail's pad, inverse deciphers the whole blocks.
void DecipherCBC(CryptoPP::BlockCipher& forward, CryptoPP::BlockCipher& inverse,
                 const std::uint8_t* iv, std::uint8_t* buffer, std::size_t size) {
  const std::size_t block = forward.BlockSize();
  const std::size_t whole = size / block * block;
  // The tail needs the last cipher block, so it goes before the blocks.
  if (whole < size) XorTail(forward, whole > 0 ? buffer + whole - block : iv, buffer + whole, size - whole);
  if (whole > 0) {
    CryptoPP::CBC_Mode_ExternalCipher::Decryption cbc(inverse, iv);
    cbc.ProcessData(buffer, buffer, whole);
  }
}

// Runs a cipher-text stealing transformation over the buffer.
void RunStealing(CryptoPP::StreamTransformation& mode, std::uint8_t* buffer, std::size_t size) {
  // The filter, unlike a plain ProcessData call, holds back the final bytes and gives them to the
  // mode's last-block step, where the stealing happens. The source pumps everything during
  // construction and owns the filter and sink passed to it. The output is as long as the input, so
  // it can be copied back over the buffer.
  CryptoPP::SecByteBlock out(size);
  CryptoPP::ArraySource(buffer, size, true,
                        new CryptoPP::StreamTransformationFilter(
                            mode, new CryptoPP::ArraySink(out.data(), out.size()),
                            CryptoPP::StreamTransformationFilter::NO_PADDING));
  std::memcpy(buffer, out.data(), size);
}

}  // namespace

void EncipherInMode(CryptoPP::BlockCipher& forward, TQBXCryptoMode mode, const std::uint8_t* iv,
                    std::uint8_t* buffer, std::size_t size) {
  switch (mode) {
    case qcmCTS:
      // Stealing needs more than one block: with 16-byte blocks, 17 bytes take this path and 16 go
      // through EncipherCBC. DecipherInMode must split at the same size.
      if (size > forward.BlockSize()) {
        CryptoPP::CBC_CTS_Mode_ExternalCipher::Encryption cts(forward, iv);
        RunStealing(cts, buffer, size);
      } else {
        EncipherCBC(forward, iv, buffer, size);
      }
      return;
    case qcmCBC:
      EncipherCBC(forward, iv, buffer, size);
      return;
    // Feedback modes work as a key stream, so a short final piece needs no special handling.
    case qcmCFB: {
      CryptoPP::CFB_Mode_ExternalCipher::Encryption cfb(forward, iv);
      cfb.ProcessData(buffer, buffer, size);
      return;
    }
    case qcmOFB: {
      CryptoPP::OFB_Mode_ExternalCipher::Encryption ofb(forward, iv);
      ofb.ProcessData(buffer, buffer, size);
      return;
    }
  }
}

void DecipherInMode(CryptoPP::BlockCipher& forward, CryptoPP::BlockCipher& inverse,
                    TQBXCryptoMode mode, const std::uint8_t* iv, std::uint8_t* buffer,
                    std::size_t size) {
  switch (mode) {
    case qcmCTS:
      if (size > forward.BlockSize()) {
        CryptoPP::CBC_CTS_Mode_ExternalCipher::Decryption cts(inverse, iv);
        RunStealing(cts, buffer, size);
      } else {
        DecipherCBC(forward, inverse, iv, buffer, size);
      }
      return;
    case qcmCBC:
      DecipherCBC(forward, inverse, iv, buffer, size);
      return;
    // CFB deciphers with the forward cipher, because the key stream is made by enciphering earlier
    // cipher text; inverse is not used.
    case qcmCFB: {
      CryptoPP::CFB_Mode_ExternalCipher::Decryption cfb(forward, iv);
      cfb.ProcessData(buffer, buffer, size);
      return;
    }
    case qcmOFB: {
      // Output feedback is its own inverse.
      CryptoPP::OFB_Mode_ExternalCipher::Encryption ofb(forward, iv);
      ofb.ProcessData(buffer, buffer, size);
      return;
    }
  }
}

}  // namespace qbx
