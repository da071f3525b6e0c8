// TQBXForwardSteps: where a run of forward steps over a table puts each
// record it reads, and what it is told of each record it lands on
// (TQBXTableData::StepForward).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qbx {

class TQBXForwardSteps {
 public:
  virtual ~TQBXForwardSteps() = default;
  // The buffer step n reads its record into (the cursor's RecordBuffer for it).
  virtual std::uint8_t* Into(std::size_t n) = 0;
  // Step n landed on a record; the cursor stands on it.
  virtual void Landed(std::size_t n) = 0;
};

}  // namespace qbx
