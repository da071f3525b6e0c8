// Which fields of a record differ between two record buffers of one table
// (RecordFieldDiffers for every field), found by walking a compact copy of
// the buffer layout: the offset and size of each field, in one array. The
// field definitions themselves lie apart in memory, and a table of a
// hundred fields or more would bring each one in from memory on every
// compare. Laid out as CalcFieldOffsets lays them (in list order), the two
// buffers are compared in stretches, and only a field where they differ is
// looked at.
//
// The copy is taken anew whenever the definitions asked with are not the
// list and Revision it was taken from, so a layout computed again, fields
// added, removed or replaced, or another list installed are all followed.
// REQUIRES: offsets change only by CalcFieldOffsets (which revises).
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

class TQBXFieldDefs;

class TQBXChangedFields {
 public:
  // Sets changed to the numbers, ascending, of the fields of fields whose
  // NULL bit or, behind a clear one, bytes differ between old_record and
  // new_record: an update changes a few of many, and its callers visit
  // only those.
  void Find(const TQBXFieldDefs& fields, const std::uint8_t* old_record, const std::uint8_t* new_record,
            std::vector<std::int32_t>& changed);

 private:
  struct Span {
    std::int32_t offset;  // DataOffset in a record buffer
    std::int32_t end;     // DataOffset + DataSize
  };
  void TakeLayout(const TQBXFieldDefs& fields);

  std::vector<Span> spans_;      // by field number
  bool in_order_ = true;         // each span starts at or after the end of the one before
  std::uint64_t revision_ = 0;   // Revision of the list spans_ was taken from; 0: none
};

}  // namespace qbx
