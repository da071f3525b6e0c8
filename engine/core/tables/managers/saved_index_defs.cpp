// The kept stream form of a table's index definitions.
#include "engine/core/tables/managers/saved_index_defs.h"

#include <cstring>

#include "engine/core/base/stream.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/schema/index_defs.h"

namespace qbx {

namespace {

// The native code of the list's count, the first field written.
constexpr std::int32_t kListWriteCode = 10343;

}  // namespace

void TQBXSavedIndexDefs::SaveToStream(const TQBXIndexDefs& definitions, TQBXStream& stream) {
  // Positions in saved_ are valid only for the Revision they were taken at, so that test must come
  // first. When SaveMovedRoots stops halfway, SaveAll rebuilds everything, so a partly patched
  // bytes_ is never written out.
  if (definitions.Revision() != revision_ || !SaveMovedRoots(definitions)) SaveAll(definitions);
  WriteStreamBuffer(bytes_.data(), static_cast<std::int32_t>(bytes_.size()), stream, kListWriteCode);
}

void TQBXSavedIndexDefs::SaveAll(const TQBXIndexDefs& definitions) {
  // Forgotten first: a definition that cannot be written leaves nothing
  // that could pass for the list's form.
  revision_ = 0;
  saved_.clear();
  bytes_.clear();
  // Built in memory, so an error while writing a definition reaches the caller before its stream
  // gets a byte.
  TQBXMemoryStream form;
  std::vector<std::int64_t> starts;
  definitions.SaveToStream(form, starts);
  const std::int64_t end = form.GetSize();
  std::vector<SavedDefinition> saved;
  saved.reserve(starts.size());
  for (std::int32_t n = 0; n < definitions.GetCount(); ++n) {
    const TQBXIndexDef& definition = definitions.GetIndexDef(n);
    // starts is read as having no entry for a temporary definition, so n and next drift apart:
    // with the second of three temporary, the third has n 2 but next 1.
    if (definition.Temporary) continue;
    const std::size_t next = saved.size();
    // With starts 4 and 50 and end 90, the sizes are 46 and 40.
    const std::int64_t stop = next + 1 < starts.size() ? starts[next + 1] : end;
    saved.push_back({n, definition.RootPage, static_cast<std::size_t>(starts[next]),
                     static_cast<std::size_t>(stop - starts[next])});
  }
  bytes_.assign(form.Memory(), form.Memory() + end);
  saved_ = std::move(saved);
  // Set last, so a failed allocation above leaves 0 and not a Revision without its bytes.
  revision_ = definitions.Revision();
}

bool TQBXSavedIndexDefs::SaveMovedRoots(const TQBXIndexDefs& definitions) {
  for (SavedDefinition& saved : saved_) {
    const TQBXIndexDef& definition = definitions.GetIndexDef(saved.position);
    if (definition.RootPage != saved.root_page && !SaveOver(definition, saved)) return false;
  }
  return true;
}

bool TQBXSavedIndexDefs::SaveOver(const TQBXIndexDef& definition, SavedDefinition& saved) {
  TQBXMemoryStream one;
  definition.SaveToStream(one);
  // A longer form would run into the next span, and a shorter one would leave old bytes behind.
  if (static_cast<std::size_t>(one.GetSize()) != saved.size) return false;
  std::memcpy(bytes_.data() + saved.start, one.Memory(), saved.size);
  saved.root_page = definition.RootPage;
  return true;
}

}  // namespace qbx
