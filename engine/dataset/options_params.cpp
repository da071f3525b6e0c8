/*
 * Holds each database option within its range by moving an outside value to the nearest limit,
 * while a copy between groups takes the whole record without clamping.
 */
#include "engine/dataset/options_params.h"

#include <algorithm>

namespace qbx {

void TQBXOptionsEditor::Assign(const host::TPersistent& source) {
  if (const auto* other = dynamic_cast<const TQBXOptionsEditor*>(&source)) {
    values_ = other->values_;
  }
}

void TQBXOptionsEditor::SetMaxSessionCount(std::int32_t count) {
  values_.MaxSessionCount = std::clamp(count, 1, kMaxSessionSlots);
}

void TQBXOptionsEditor::SetPageSize(std::int32_t size) {
  values_.PageSize = std::clamp(size, kMinPageSize, kMaxPageSize);
}

void TQBXOptionsEditor::SetExtentPageCount(std::int32_t count) {
  // A count of 2 is stored as 4 and 250 as 100, without an error.
  values_.ExtentPageCount = std::clamp(count, kMinExtentPageCount, kMaxExtentPageCount);
}

void TQBXOptionsEditor::SetRandomSearchRetryCount(std::int32_t count) {
  values_.RandomSearchRetryCount =
      std::clamp(count, kMinRandomSearchRetryCount, kMaxRandomSearchRetryCount);
}

}  // namespace qbx
