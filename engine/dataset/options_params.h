// The database options of a database component: session slots, page size,
// extent size and the free-space search retries a new file is made with.
// After a connect they show the values the file holds.
#pragma once

#include <cstdint>

#include "dataset_base/persistent.h"

namespace qbx {

// The record a session carries, in this order.
struct TQBXOptionsRecord {
  std::int32_t MaxSessionCount = 367;  // the engine's default slot count
  std::int32_t PageSize = 4096;
  std::int32_t ExtentPageCount = 8;
  std::int32_t RandomSearchRetryCount = 10;
};

class TQBXOptionsEditor : public host::TPersistent {
 public:
  static constexpr std::int32_t kMaxSessionSlots = 1000000;
  static constexpr std::int32_t kMinPageSize = 128;
  static constexpr std::int32_t kMaxPageSize = 65535;
  static constexpr std::int32_t kMinExtentPageCount = 4;
  static constexpr std::int32_t kMaxExtentPageCount = 100;
  static constexpr std::int32_t kMinRandomSearchRetryCount = 1;
  static constexpr std::int32_t kMaxRandomSearchRetryCount = 100;

  TQBXOptionsEditor() = default;

  // Copies the values of another options group; nothing otherwise.
  void Assign(const host::TPersistent& source) override;

  std::int32_t MaxSessionCount() const { return values_.MaxSessionCount; }
  // <= 0 becomes 1; above 1,000,000 becomes 1,000,000.
  void SetMaxSessionCount(std::int32_t count);
  std::int32_t PageSize() const { return values_.PageSize; }
  // Clamped to 128 .. 65535.
  void SetPageSize(std::int32_t size);
  std::int32_t ExtentPageCount() const { return values_.ExtentPageCount; }
  // Clamped to 4 .. 100.
  void SetExtentPageCount(std::int32_t count);
  std::int32_t RandomSearchRetryCount() const { return values_.RandomSearchRetryCount; }
  // Clamped to 1 .. 100.
  void SetRandomSearchRetryCount(std::int32_t count);

  TQBXOptionsRecord Export() const { return values_; }
  // Takes the four values as they are, without the setters' clamps (they are
  // what an open file holds).
  void Import(const TQBXOptionsRecord& record) { values_ = record; }

 private:
  TQBXOptionsRecord values_;
};

}  // namespace qbx
