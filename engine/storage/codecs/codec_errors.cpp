// Messages of the zlib and bzip2 call errors.
#include "engine/storage/codecs/codec_errors.h"

namespace qbx {

// Builds the message texts of the codec errors and keeps the numeric result beside them. Zlib
// errors add a text looked up by code, so -3 reads "ZLib error -3: data error"; the bzip2 errors
// carry the bare number.
std::string ZlibErrorText(int code) {
  switch (code) {
    case 2: return "need dictionary";
    case 1: return "stream end";
    case -1: return "file error";
    case -2: return "stream error";
    case -3: return "data error";
    case -4: return "insufficient memory";
    case -5: return "buffer error";
    case -6: return "incompatible version";
    // The message then ends after its colon and only the number tells the cause.
    default: return "";
  }
}

ECompressionError::ECompressionError(int code)
    : EHostError("ZLib error " + std::to_string(code) + ": " + ZlibErrorText(code)),
      code_(code) {}

ECompressionError::ECompressionError(int code, const std::string& detail)
    : EHostError("ZLib error " + std::to_string(code) + ": " + ZlibErrorText(code) + " - " + detail),
      code_(code) {}

EBZCompressionError::EBZCompressionError(int code)
    : EHostError("error " + std::to_string(code)), code_(code) {}

EBZDecompressionError::EBZDecompressionError(int code)
    : EHostError("error " + std::to_string(code)), code_(code) {}

// With 5000000000 input bytes and no estimate, bzip2 decompression gives "error -2 - block of
// 5000000000 bytes (0 expected) ...".
EBZDecompressionError::EBZDecompressionError(int code, const std::string& detail)
    : EHostError("error " + std::to_string(code) + " - " + detail), code_(code) {}

EBZip2Error::EBZip2Error(int code)
    : EHostError("Compression Error " + std::to_string(code)), code_(code) {}

}  // namespace qbx
