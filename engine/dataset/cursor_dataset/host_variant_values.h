// Host variants (search keys, lookup results) as engine values and back.
#pragma once

#include "engine/core/values/variant.h"
#include "dataset_base/variant.h"

namespace qbx {

// An empty or Null host value gives a NULL engine value; an integer keeps
// the narrowest of int32 and int64 that holds it.
void HostToEngineValue(const host::Variant& source, TQBXVariant& target);

}  // namespace qbx
