// Case-insensitive equality of engine object names (tables, fields, indexes,
// constraints, parameters): both sides upper-cased with the root locale's
// case mapping, so no locale can make two names equal on one machine and
// different on another.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

// The name upper-cased with the root locale (UTF-8 in and out).
std::string UpperName(std::string_view name);
// True when the two names are equal after UpperName.
bool SameName(std::string_view a, std::string_view b);
// A hash of UpperName(name): names SameName calls equal hash alike. An ASCII
// name is hashed without building its upper case.
std::uint32_t NameHash(std::string_view name);

}  // namespace qbx
