// TQBXScanEarlyTest: the leading tests of a scan's conditions that a row
// answers before its strings are read. A string stored apart from its row
// costs a second page read; a row that a test of a fixed field already
// rejects never needs it.
//
// The conditions are tested as RecordMatchesConditions tests them: one after
// the other, each an AND of its operands evaluated in order up to the first
// False. The early tests are the longest leading run of those operands that
// reads none of the late fields, evaluated in the same order; a row fails
// early only where the whole test would have stopped with a failure at the
// same operand, so nothing is evaluated that the whole test would not have
// evaluated, and an error comes where it would have come.
//
// Thread safety: none; used by one scan under the table's critical section.
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

class TQBXExprNode;
class TQBXFieldDefs;
struct TQBXSearchScan;

// The fields marked in needed (a nonzero byte per field number) whose values
// a record manager may store apart from the row: strings of variable length.
// Empty when there is none.
std::vector<std::uint8_t> StoredApartFields(const TQBXFieldDefs& fields,
                                            const std::vector<std::uint8_t>& needed);

class TQBXScanEarlyTest {
 public:
  // Finds the early tests of the scan's expression conditions: late marks
  // (a nonzero byte per table field number) the fields read only after them.
  // REQUIRES: every condition of the scan but its start and end is an
  // expression condition whose fields are all table fields.
  TQBXScanEarlyTest(const TQBXSearchScan& scan, const std::vector<std::uint8_t>& late);

  // Whether there is any early test.
  bool Any() const { return !groups_.empty(); }
  // Whether the row in the record buffer fails its conditions by what the
  // early tests say; false when they leave it open.
  bool Fails() const;

 private:
  // The early operands of one condition, in order.
  struct Group {
    std::vector<TQBXExprNode*> tests;  // borrowed from the condition's tree
    bool whole = false;                // tests are all of the condition
  };
  std::vector<Group> groups_;
};

}  // namespace qbx
