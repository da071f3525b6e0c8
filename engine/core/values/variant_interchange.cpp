// Exchange of TQBXVariant values with the host variant.
#include <string>

#include "engine/core/base/exception.h"
#include "engine/core/values/interchange_variant.h"
#include "engine/core/values/variant.h"

namespace qbx {

// Moves values between the host variant and the engine value, choosing by the type tag on the way
// in and by the storage type on the way out. Incoming values go mostly through the typed setters,
// so a value that already has a type keeps it and converts: an integer given to a text value
// becomes text. Outgoing values use the typed getters, which raise for NULL. The two directions
// are not mirror images, since several storage types leave as a plain double.
void TQBXVariant::SetAsVariant(const HostVariant& v) {
  switch (v.type) {
    case varNull: SetNull(); return;
    case varSmallint: SetAsSmallInt(static_cast<std::int16_t>(v.integer)); return;
    case varInteger: SetAsInteger(static_cast<std::int32_t>(v.integer)); return;
    case varSingle: SetAsSingle(static_cast<float>(v.real)); return;
    case varDouble: SetAsDouble(v.real); return;
    case varCurrency: SetAsCurrency(v.real); return;
    case varDate: SetAsDateTime(v.real); return;
    case varOleStr: SetAsWideString(v.wide_text); return;
    case varBoolean: SetAsBoolean(v.integer != 0); return;
    case varShortInt: SetAsShortInt(static_cast<std::int8_t>(v.integer)); return;
    case varByte: SetAsByte(static_cast<std::uint8_t>(v.integer)); return;
    case varWord: SetAsWord(static_cast<std::uint16_t>(v.integer)); return;
    case varLongWord: SetAsCardinal(static_cast<std::uint32_t>(v.integer)); return;
    case varInt64: SetAsLargeInt(v.integer); return;
    case varByteArray:
      // Bytes replace the value's type instead of being converted into it. The block is copied
      // because v owns the source and may go before this value does.
      SetData(v.bytes.data(), static_cast<std::int32_t>(v.bytes.size()), true, kBaseBytes);
      return;
    default:
      // A whole range of tags carries single-byte text, so it is tested here rather than listed as
      // cases.
      if (v.type >= varString && v.type <= varStringLast) {
        SetAsString(v.text);
        return;
      }
      throw EQBXException::CreateFmt(30113, "Unsupported Variant Type %s",
                                     {std::to_string(v.type)});
  }
}

HostVariant TQBXVariant::GetAsVariant() const {
  switch (type_) {
    case kBaseChar:
    case kBaseString: return HostVariant::Text(GetAsString());
    case kBaseWideChar:
    case kBaseWideString: return HostVariant::OleText(GetAsWideString());
    case kBaseInt8: return HostVariant::Integer(varShortInt, GetAsShortInt());
    case kBaseInt16: return HostVariant::Integer(varSmallint, GetAsSmallInt());
    case kBaseInt32: return HostVariant::Integer(varInteger, GetAsInteger());
    case kBaseInt64: return HostVariant::Integer(varInt64, GetAsLargeInt());
    case kBaseUInt8: return HostVariant::Integer(varByte, GetAsByte());
    case kBaseUInt16: return HostVariant::Integer(varWord, GetAsWord());
    case kBaseUInt32: return HostVariant::Integer(varLongWord, GetAsCardinal());
    case kBaseSingle:
    case kBaseFloat:
    case kBaseExtended:
    // All four leave as a double: an extended value is narrowed to it, and a currency value does
    // not come back as currency when the result is given to an untyped value.
    case kBaseCurrency: return HostVariant::Real(varDouble, GetAsDouble());
    // Day and time alone leave as plain doubles; only the combined date and time carries the date
    // tag.
    case kBaseDate: return HostVariant::Real(varDouble, GetAsDate());
    case kBaseTime: return HostVariant::Real(varDouble, GetAsTime());
    case kBaseDateTime: return HostVariant::Real(varDate, GetAsDateTime());
    case kBaseBlob: {
      // NULL is tested first because GetTypedValue would raise 30016 for it.
      if (IsNull()) return HostVariant::Null();
      std::string text;
      GetTypedValue(&text, kBaseBlob);
      return HostVariant::Text(std::move(text));
    }
    case kBaseLogical: return HostVariant::Integer(varBoolean, GetAsBoolean() ? 1 : 0);
    case kBaseBytes:
      // A NULL here gives a default-constructed variant, not the Null() that the blob and default
      // branches return.
      if (IsNull()) return HostVariant{};
      return HostVariant::ByteArray(std::vector<std::uint8_t>(data_, data_ + size_));
    default:
      if (IsNull()) return HostVariant::Null();
      throw EQBXException::CreateFmt(30114, "Unsupported Variant Type %s",
                                     {BaseTypeName(type_)});
  }
}

}  // namespace qbx
