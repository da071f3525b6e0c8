// Chain walks over damaged files.
#include "engine/storage/disk/files/chain_guard.h"

#include "engine/core/base/exception.h"

namespace qbx {

// Each accepted visit adds a new number to the set, so a walk ends after at most page_count_
// visits; the insert reports a page met before without a separate lookup.
void ChainGuard::Visit(std::int32_t page_no) {
  if (page_no < 0 || page_no >= page_count_ || !met_.insert(page_no).second) Raise(page_no);
}

void ChainGuard::CheckType(std::int32_t page_no, std::uint16_t stored_type) const {
  if (stored_type != page_type_) Raise(page_no);
}

void ChainGuard::Raise(std::int32_t page_no) const {
  throw EQBXException::CreateFmt(error_code_,
                                 "Error - cannot open internal file, type = %d, pageNo = %d",
                                 {page_type_, page_no});
}

}  // namespace qbx
