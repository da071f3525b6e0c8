// Shared bodies of the abstract session.
#include "engine/core/cursor/session.h"

#include "engine/core/base/exception.h"

namespace qbx {

// Supplies the defaults a concrete session inherits: unsupported operations raise, each with its
// own error number, a received command stays with this session, and sequence values are kept as
// named objects, found by a linear scan of NamedObjects.
TQBXBaseSession::~TQBXBaseSession() { CryptoInfo.Wipe(); }

void TQBXBaseSession::CreateDatabase() {
  throw EQBXException::Create(10888, "Error - operation is not supported");
}

void TQBXBaseSession::ReservedOperation3() {
  throw EQBXException::Create(10889, "Error - operation is not supported");
}

void TQBXBaseSession::ReservedOperation4(const std::string&) {
  throw EQBXException::Create(10890, "Error - operation is not supported");
}

TQBXBaseSession* TQBXBaseSession::ReceiveCommand(TQBXStream&) { return this; }

TQBXSessionNamedObject* TQBXBaseSession::FindNamedObject(std::string_view name) const {
  for (const auto& object : NamedObjects) {
    if (object->Name == name) return object.get();
  }
  return nullptr;
}

void TQBXBaseSession::SetSequenceValue(const std::string& name, std::int64_t value) {
  auto* object = dynamic_cast<TQBXSessionNamedObjectSequenceValue*>(FindNamedObject(name));
  if (object == nullptr) {
    auto created = std::make_unique<TQBXSessionNamedObjectSequenceValue>(name);
    // The raw pointer is taken before the move, which leaves created empty; the object itself
    // stays at its address, now owned by NamedObjects.
    object = created.get();
    NamedObjects.push_back(std::move(created));
  }
  object->Value = value;
}

}  // namespace qbx
