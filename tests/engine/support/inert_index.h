// An index without entries: every lookup finds nothing, every scan ends at
// once, every key is absent and key maintenance changes nothing. Test doubles
// derive from it and override only what they model.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"

namespace qbx::testing_support {

class InertIndex : public TQBXIndex {
 public:
  using TQBXIndex::TQBXIndex;

  void DropIndex(std::int32_t) override {}
  void GetRecord(std::int32_t, TQBXGetRecordRequest& request) override { request.Result = kGetRecordEOF; }
  std::unique_ptr<TQBXIndexKeyPath> CreateKeyPath() override { return nullptr; }
  bool FindKey(std::int32_t, const TQBXRecordID&, TQBXIndexKeyPath&, const std::uint8_t*) override {
    return false;
  }
  int CompareKeyPaths(const TQBXIndexKeyPath*, const TQBXIndexKeyPath*) override { return 0; }
  std::int64_t GetRecNo(std::int32_t, const TQBXRecordID&, TQBXRecordBitmap*,
                        const std::uint8_t*) override {
    return -1;
  }
  TQBXRecordID GetRecordByRecNo(std::int32_t, TQBXRecordBitmap*, std::int64_t) override { return {}; }
  void RemoveDuplicateKeys(std::int32_t, TQBXRecordBitmap*) override {}
  std::unique_ptr<TQBXIndexScanState> CreateScanState() override { return nullptr; }
  bool ScanNext(std::int32_t, bool, TQBXIndexScanState*, TQBXRecordID&, const std::uint8_t*,
                const TQBXScanSearchCondition*, const TQBXScanSearchCondition*, bool) override {
    return false;
  }
  int CompareKeys(const std::uint8_t*, const std::uint8_t*, std::int32_t) override { return 0; }
  // Knowing nothing of the keys, every record may lie in any range.
  std::int64_t EstimateRangeCount(std::int32_t, const TQBXScanSearchCondition&,
                                  const TQBXScanSearchCondition&, std::int64_t total) override {
    return total;
  }
  bool IsKeyAbsent(std::int32_t, const std::uint8_t*) override { return true; }
  bool IsKeyUniqueOnUpdate(std::int32_t, const std::uint8_t*, const std::uint8_t*) override {
    return true;
  }
  void InsertKey(TQBXCursor&) override {}
  void DeleteKey(TQBXCursor&) override {}
  void UpdateKey(TQBXCursor&) override {}
};

}  // namespace qbx::testing_support
