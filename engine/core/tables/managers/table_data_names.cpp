// Generated sequence and constraint names.
#include "engine/core/tables/managers/table_data_names.h"

#include "engine/core/base/unique_temp_name.h"
#include "engine/core/schema/meta_object_defs.h"
#include "platform/collation.h"

namespace qbx {

std::int64_t NameRandomNumber(std::int64_t limit) {
  // UniqueTempName draws under the generator's own lock; sharing it keeps
  // one lock around the process's one generator.
  const std::int64_t number = std::stoll(UniqueTempName(""));
  return limit >= kLargeNameSuffixLimit ? number : number % limit;
}

std::string CutDefinitionName(std::string_view name) {
  return std::string(platform::Utf8Prefix(name, kMaxDefinitionNameLength));
}

namespace {

std::string WithSuffix(std::string_view base, std::int64_t number) {
  const std::string digits = std::to_string(number);
  std::string name(platform::Utf8Prefix(base, kMaxDefinitionNameLength - digits.size()));
  name += digits;
  return name;
}

}  // namespace

std::string UniqueDefinitionName(const TQBXMetaObjectDefs& list, std::string_view first,
                                 std::string_view retry_base, std::int64_t limit) {
  std::string candidate = CutDefinitionName(first);
  while (list.IndexOfName(candidate) >= 0) {
    candidate = WithSuffix(retry_base, NameRandomNumber(limit));
  }
  return candidate;
}

}  // namespace qbx
