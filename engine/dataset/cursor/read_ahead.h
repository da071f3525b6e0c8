// TQBXReadAhead: records a cursor read past its current one inside the read
// bracket that read the current one, handed out by the following steps
// forward while nothing can have changed them. Every commit to a database
// file raises the file's state counter before it writes a page, so while the
// counter stands where it stood when the records were read, they are what a
// read under the table's shared lock would give now; a commit of another
// process or session shows at our next step all the same. The records are
// only handed out while the cursor stands where the previous one left it,
// with the same order, filters, range and key position. A step onto the
// first record in the cursor's order (a First) reads nothing ahead but holds
// that record, so that a cursor put back before the first record (a reader's
// First after the open read it) steps onto it again without a read of its
// own; the walk's next step reads the run. A First is often only a
// positioning (a filter switched off, an order changed), and a run of a wide
// table's records costs far more than the locking it would spare.
//
// A cursor that shows some of its table's fields (a projection) gets the
// records of a run with the strings and BLOBs it does not show left NULL. One
// told to read only some (FieldsToRead) gets those, shown or not, and its
// index's key: every other field is left NULL, fixed-size ones too, as its
// single steps leave them. Whoever needs the whole record (an edit, a
// delete) reads it again.
//
// Thread safety: one per cursor, used by the cursor's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/base/record_id.h"
#include "engine/dataset/cursor/read_ahead_run.h"

namespace qbx {

class TQBXCursor;
class TQBXPageManager;
class TQBXTableData;

class TQBXReadAhead {
 public:
  // Moves the cursor onto the next record held (from before the first, onto
  // the first one, when it is held) and copies it into the cursor's
  // RecordBuffer; false (the caller reads) when none may be used.
  bool TakeNext(TQBXCursor& cursor, TQBXPageManager& pages);
  // Reads the records after the cursor's current one, as many as the run of
  // steps forward so far makes worth it; the cursor's position and buffer
  // come back as they were. The caller holds the table's read bracket and
  // read the cursor's record inside it, whole, just before; first: that
  // record is the first in the cursor's order (read on from before it),
  // which is held alone, with no run after it.
  void Fill(TQBXCursor& cursor, TQBXTableData& table, TQBXPageManager& pages, bool first = false);
  // Forgets the records held (after any change of the cursor or its table);
  // the next run reads about as far as the cursor got into these.
  void Drop();
  // Whether the first record of the cursor's order is held.
  bool HoldsFirst() const { return holds_first_; }
  // The records source holds, for cursor, which shows what source's cursor
  // did (its copy); shows: whether it shows and reads the same fields.
  void CopyFor(const TQBXReadAhead& source, const TQBXCursor& cursor, bool shows);
  // Also starts the next run small again.
  void Reset();

 private:
  // What decides which records follow the current one.
  struct Shape {
    const void* session = nullptr;
    std::int32_t index = -1;
    const void* filter_text = nullptr;
    const void* filter = nullptr;
    const std::uint8_t* range_start = nullptr;
    const std::uint8_t* range_end = nullptr;
    bool range_start_exclusive = false;
    bool range_end_exclusive = false;
    std::int32_t range_start_fields = 0;
    std::int32_t range_end_fields = 0;
    const std::uint8_t* goto_key = nullptr;
    std::int32_t goto_key_fields = 0;
    bool keep_scan_order = false;
    std::uint8_t search_options = 0;
    std::int32_t record_size = 0;
    const void* shown_fields = nullptr;  // a projected cursor's: its runs read only those
    bool operator==(const Shape&) const = default;
  };
  static Shape ShapeOf(const TQBXCursor& cursor);
  // Reads up to run records of size bytes after the cursor's one, whose
  // record start holds, into records_ and ids_; gives how many were read.
  // Moves the cursor; Fill puts it back.
  std::size_t ReadRun(TQBXCursor& cursor, TQBXTableData& table, std::size_t run, std::size_t size,
                      const std::uint8_t* start);
  // Whether records read under state_counter_ for shape_ may stand for the
  // cursor's reads now.
  bool StillHolds(const TQBXCursor& cursor, TQBXPageManager& pages) const;
  // Marks in fields_to_read_ the table fields a run reads for the cursor;
  // empty: every field.
  void MarkFieldsToRead(const TQBXCursor& cursor);
  // Hands the held record bytes with id to the cursor, standing on it.
  void Hand(TQBXCursor& cursor, const std::uint8_t* bytes, const TQBXRecordID& id);

  static constexpr std::size_t kMostBytes = std::size_t{1} << 20;  // records held at most

  // Leaves the bytes a vector grows by as they come: every byte of a run is
  // written by its read before it is handed out.
  template <typename T>
  struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}  // NOLINT: rebinding
    template <typename U>
    void construct(U* at) noexcept {
      ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
      ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
  };

  // count_ records of shape_.record_size bytes
  std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>> records_;
  std::vector<TQBXRecordID> ids_;
  std::vector<std::uint8_t> fields_to_read_;  // by table field number; empty: all
  std::size_t count_ = 0;
  std::size_t next_ = 0;         // the record TakeNext hands out next
  TQBXRecordID after_;           // where the cursor stands before records_[next_]
  std::vector<std::uint8_t> first_;  // the first record of the order, when holds_first_
  TQBXRecordID first_id_;
  bool holds_first_ = false;         // records_ follow first_ directly
  std::int32_t state_counter_ = 0;
  Shape shape_;
  TQBXReadAheadRun run_;         // records the next Fill reads
};

}  // namespace qbx
