// Keeps a walk along an internal file's chain honest when the file is
// damaged: every link must name a page inside the database that the walk has
// not met yet, so a cycle or a wild link raises instead of looping for ever
// or reading past the file.
#pragma once

#include <cstdint>
#include <unordered_set>

namespace qbx {

class ChainGuard {
 public:
  // page_count bounds the links; error_code is the caller's "cannot open
  // internal file" code, raised with the file's page type.
  ChainGuard(std::int32_t page_count, std::int32_t error_code, std::uint16_t page_type)
      : page_count_(page_count), error_code_(error_code), page_type_(page_type) {}

  // Records a page of the chain. Raises error_code ("Error - cannot open
  // internal file, type = %d, pageNo = %d") for a page outside 0 .. page
  // count - 1 or one met before.
  void Visit(std::int32_t page_no);
  // Raises the same error for a page whose stored type is not the file's.
  void CheckType(std::int32_t page_no, std::uint16_t stored_type) const;
  // Raises the same error naming page_no: the chain is damaged there.
  [[noreturn]] void Raise(std::int32_t page_no) const;

 private:

  std::int32_t page_count_;              // pages of the database
  std::int32_t error_code_;
  std::uint16_t page_type_;              // the file's page type
  std::unordered_set<std::int32_t> met_;  // pages visited so far
};

}  // namespace qbx
