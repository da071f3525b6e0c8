// Pattern matching for the LIKE operator.
#pragma once

namespace qbx {

// SQL LIKE on zero-terminated texts: "%" any run, "_" one character, no escape.
bool MatchLike(const char* value, const char* pattern, bool caseInsensitive);
bool MatchLikeWide(const char16_t* value, const char16_t* pattern, bool caseInsensitive);

}  // namespace qbx
