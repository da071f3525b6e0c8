// The engine names the host's field types by their ordinals; these turn one
// enumeration into the other, and the checks below keep the two in step.
#pragma once

#include "engine/core/values/field_types.h"
#include "dataset_base/data_types.h"

namespace qbx {

// Converts field types between the engine's and the host's enumerations by a plain cast, so the
// ordinal passes through unchanged, with no table and no range check. This is correct only while a
// type has the same number on both sides. The assertions below establish that at compile time for
// the types they list, and a mismatch stops the build.
inline host::TFieldType ToHostFieldType(TFieldType type) {
  return static_cast<host::TFieldType>(type);
}

// Depends on the same equal ordinals as the opposite direction.
inline TFieldType ToEngineFieldType(host::TFieldType type) {
  return static_cast<TFieldType>(type);
}

// Each assertion covers just its own pair. A type added to both enumerations needs a line here
// too, or a difference in its ordinals would go unnoticed.
static_assert(ftString == static_cast<int>(host::ftString));
static_assert(ftSmallint == static_cast<int>(host::ftSmallint));
static_assert(ftInteger == static_cast<int>(host::ftInteger));
static_assert(ftWord == static_cast<int>(host::ftWord));
static_assert(ftBoolean == static_cast<int>(host::ftBoolean));
static_assert(ftFloat == static_cast<int>(host::ftFloat));
static_assert(ftCurrency == static_cast<int>(host::ftCurrency));
static_assert(ftBCD == static_cast<int>(host::ftBCD));
static_assert(ftDate == static_cast<int>(host::ftDate));
static_assert(ftTime == static_cast<int>(host::ftTime));
static_assert(ftDateTime == static_cast<int>(host::ftDateTime));
static_assert(ftBytes == static_cast<int>(host::ftBytes));
static_assert(ftVarBytes == static_cast<int>(host::ftVarBytes));
static_assert(ftAutoInc == static_cast<int>(host::ftAutoInc));
static_assert(ftBlob == static_cast<int>(host::ftBlob));
static_assert(ftMemo == static_cast<int>(host::ftMemo));
static_assert(ftGraphic == static_cast<int>(host::ftGraphic));
static_assert(ftFmtMemo == static_cast<int>(host::ftFmtMemo));
static_assert(ftParadoxOle == static_cast<int>(host::ftParadoxOle));
static_assert(ftDBaseOle == static_cast<int>(host::ftDBaseOle));
static_assert(ftTypedBinary == static_cast<int>(host::ftTypedBinary));
static_assert(ftFixedChar == static_cast<int>(host::ftFixedChar));
static_assert(ftWideString == static_cast<int>(host::ftWideString));
static_assert(ftLargeint == static_cast<int>(host::ftLargeint));
static_assert(ftTimeStamp == static_cast<int>(host::ftTimeStamp));

}  // namespace qbx
