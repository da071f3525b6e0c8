// The process-wide root-locale collators behind CollateUtf8/CollateUtf16.
#include "platform/collation.h"

#include <unicode/ucol.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdlib>
#include <cstdio>

namespace platform {
namespace {

// The pinned collators. They are never closed: comparisons may still run
// while static objects are being destroyed at exit.
class RootCollators {
 public:
  RootCollators() {
    tertiary_ = Open(UCOL_TERTIARY);
    secondary_ = Open(UCOL_SECONDARY);
  }
  RootCollators(const RootCollators&) = delete;
  RootCollators& operator=(const RootCollators&) = delete;

  const UCollator* Get(bool case_insensitive) const {
    return case_insensitive ? secondary_ : tertiary_;
  }

 private:
  static UCollator* Open(UCollationStrength strength) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("", &status);
    if (U_FAILURE(status) || collator == nullptr) {
      // Without ICU data there is no sound order to fall back on.
      std::fprintf(stderr, "ICU root collator unavailable: %s\n", u_errorName(status));
      std::abort();
    }
    ucol_setStrength(collator, strength);
    return collator;
  }

  UCollator* tertiary_;   // case-sensitive order
  UCollator* secondary_;  // case-insensitive order
};

const RootCollators& Collators() {
  static const RootCollators collators;  // pinned for the process
  return collators;
}

int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

}  // namespace

int CollateUtf8(std::string_view a, std::string_view b, bool case_insensitive) {
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(Collators().Get(case_insensitive), a.data(),
                                        static_cast<int32_t>(a.size()), b.data(),
                                        static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) {
    // Only an argument error can get here; fall back to byte order.
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return Sign(r);
}

int CollateUtf16(std::u16string_view a, std::u16string_view b, bool case_insensitive) {
  UCollationResult r = ucol_strcoll(Collators().Get(case_insensitive),
                                    reinterpret_cast<const UChar*>(a.data()),
                                    static_cast<int32_t>(a.size()),
                                    reinterpret_cast<const UChar*>(b.data()),
                                    static_cast<int32_t>(b.size()));
  return Sign(r);
}

std::string_view Utf8Prefix(std::string_view text, std::size_t max_units) {
  if (max_units >= text.size()) return text;
  std::size_t cut = max_units;
  // Step back over continuation bytes so the cut lands on a lead byte.
  while (cut > 0 && U8_IS_TRAIL(static_cast<uint8_t>(text[cut]))) --cut;
  return text.substr(0, cut);
}

std::u16string_view Utf16Prefix(std::u16string_view text, std::size_t max_units) {
  if (max_units >= text.size()) return text;
  std::size_t cut = max_units;
  if (cut > 0 && U16_IS_TRAIL(text[cut]) && U16_IS_LEAD(text[cut - 1])) --cut;
  return text.substr(0, cut);
}

}  // namespace platform
