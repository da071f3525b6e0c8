// TQBXSavedIndexDefs: the stream form of a table's index definitions as last
// written (the list form of index_defs.h), kept so that writing the list
// again costs a copy of the kept bytes when no definition changed, and the
// form of one definition for each whose root page moved. A disk table writes
// its definitions with every commit; the player table has hundreds of them,
// and a commit seldom changes one.
//
// Kept bytes: the list form as TQBXIndexDefs::SaveToStream writes it,
//   +0  4  int32 count of the definitions that are not temporary
//   +4     those definitions, each at the span saved_ names for it
//
// REQUIRES: a listed definition changes in place only in its RootPage; any
// other change replaces, adds, moves or removes a definition or loads the
// list again, each of which takes the list a new Revision. A definition
// added is filled in before the list is next written.
//
// Thread safety: none of its own; its index manager's callers serialise it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbx {

class TQBXIndexDef;
class TQBXIndexDefs;
class TQBXStream;

class TQBXSavedIndexDefs {
 public:
  // Writes the list form of definitions, byte for byte what
  // TQBXIndexDefs::SaveToStream writes, and keeps it. Raises as that does
  // when a definition cannot be written; nothing is written then.
  void SaveToStream(const TQBXIndexDefs& definitions, TQBXStream& stream);

 private:
  // Where one definition's form lies in bytes_, and the root page it holds.
  struct SavedDefinition {
    std::int32_t position;   // in the list
    std::int32_t root_page;  // as written
    std::size_t start;       // offset in bytes_
    std::size_t size;        // bytes of the form
  };

  // Writes every definition's form anew into bytes_.
  void SaveAll(const TQBXIndexDefs& definitions);
  // Writes again the forms of the definitions whose root page moved; false
  // when a form no longer has its kept size (bytes_ then stays as it was
  // for the definitions not yet rewritten).
  bool SaveMovedRoots(const TQBXIndexDefs& definitions);
  // Writes definition's form over its span; false when the sizes differ.
  bool SaveOver(const TQBXIndexDef& definition, SavedDefinition& saved);

  std::uint64_t revision_ = 0;          // Revision of the list bytes_ was taken from; 0: none
  std::vector<SavedDefinition> saved_;  // the written definitions, in list order
  std::vector<std::uint8_t> bytes_;     // the list form, laid out as drawn above
};

}  // namespace qbx
