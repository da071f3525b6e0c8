#include "engine/sql/changes/change_messages.h"

#include "engine/core/base/exception.h"

namespace qbx {

void RaiseCountMismatch(std::size_t columns, std::size_t values) {
  throw EQBXException::CreateFmt(
      30215, "Column count (%d) does not match value count (%d); nothing was inserted",
      {static_cast<std::int64_t>(columns), static_cast<std::int64_t>(values)});
}

}  // namespace qbx
