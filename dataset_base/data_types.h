// The small types the dataset model is built from: field types (in their own
// header, which the engine shares), dataset states, data events, record-read
// modes and results, bookmark flags and the option sets of searches, filters
// and indexes.
#pragma once

#include <cstdint>
#include <vector>

#include "dataset_base/field_type.h"

namespace host {

enum TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,        // a key or range buffer is being entered
  dsCalcFields,    // OnCalcFields runs on the calculation buffer
  dsFilter,        // OnFilterRecord runs on the filter buffer
  dsNewValue,
  dsInternalCalc,
};

// What a dataset tells its data sources and links.
enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
};

class TField;

// The argument of a data event: the field of field events, the distance
// the buffered records moved for deDataSetScroll (negative: towards index 0).
struct DataEventInfo {
  TField* field = nullptr;
  int distance = 0;
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : std::uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };
enum TDataAction { daFail, daAbort, daRetry };
enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// Resync modes.
enum TResyncModeBit : std::uint32_t { rmExact = 1u << 0, rmCenter = 1u << 1 };
using TResyncMode = std::uint32_t;

enum TLocateOptionBit : std::uint32_t { loCaseInsensitive = 1u << 0, loPartialKey = 1u << 1 };
using TLocateOptions = std::uint32_t;

enum TFilterOptionBit : std::uint32_t { foCaseInsensitive = 1u << 0, foNoPartialCompare = 1u << 1 };
using TFilterOptions = std::uint32_t;

enum TIndexOptionBit : std::uint32_t {
  ixPrimary = 1u << 0,
  ixUnique = 1u << 1,
  ixDescending = 1u << 2,
  ixCaseInsensitive = 1u << 3,
};
using TIndexOptions = std::uint32_t;

using TRecordBuffer = std::uint8_t*;
using TBookmark = std::vector<std::uint8_t>;

}  // namespace host
