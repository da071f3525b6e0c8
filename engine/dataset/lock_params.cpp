/*
 * Keeps a lock retry count and delay, changed only by setter values in range or by copying another
 * editor's pair as a whole.
 */
#include "engine/dataset/lock_params.h"

namespace qbx {

void TQBXLockParamsEditor::Assign(const host::TPersistent& source) {
  if (const auto* other = dynamic_cast<const TQBXLockParamsEditor*>(&source)) {
    values_ = other->values_;
  }
}

void TQBXLockParamsEditor::SetDelay(std::int32_t delay) {
  if (delay >= 0) values_.Delay = delay;
}

void TQBXLockParamsEditor::SetRetryCount(std::int32_t count) {
  if (count > 0) values_.RetryCount = count;
}

}  // namespace qbx
