/*
 * Converts a host variant into an engine value by switching on the kind the host variant holds.
 */
#include "engine/dataset/cursor_dataset/host_variant_values.h"

#include <cstdint>
#include <variant>

namespace qbx {

// The target is cleared first, so its old value is gone even when the source is Null or the call
// raises.
void HostToEngineValue(const host::Variant& source, TQBXVariant& target) {
  target.Clear();
  switch (source.kind()) {
    case host::Variant::Kind::Empty:
    case host::Variant::Kind::Null:
      return;
    case host::Variant::Kind::Boolean:
      target.SetAsBoolean(source.AsBoolean());
      return;
    case host::Variant::Kind::Integer: {
      const std::int64_t value = source.AsInt64();
      // Both bounds are included: 2147483647 is stored as an Integer, 2147483648 as a LargeInt.
      if (value >= INT32_MIN && value <= INT32_MAX) {
        target.SetAsInteger(static_cast<std::int32_t>(value));
      } else {
        target.SetAsLargeInt(value);
      }
      return;
    }
    case host::Variant::Kind::Float:
      target.SetAsDouble(source.AsDouble());
      return;
    case host::Variant::Kind::DateTime:
      // The date and time is handed over as the host's double, with no conversion here.
      target.SetAsDateTime(source.AsDouble());
      return;
    case host::Variant::Kind::String:
      target.SetAsString(source.AsString());
      return;
    case host::Variant::Kind::WideString:
      target.SetAsWideString(source.AsWideString());
      return;
    case host::Variant::Kind::Bytes: {
      const auto& bytes = source.AsBytes();
      target.SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()), true, kBaseBytes);
      return;
    }
    case host::Variant::Kind::Array:
      // Several values never make one engine value: the typed read's mismatch.
      throw std::bad_variant_access();
  }
}

}  // namespace qbx
