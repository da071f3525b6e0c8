// Tree operations of a B-tree index for one session: descending from the
// root with a key path, inserting with splits, deleting with merges,
// locating one record's entry, seeking the first entry that meets a
// condition in either direction, stepping along the leaf level, and freeing
// a whole tree.
//
// Shape invariants the operations keep:
//   1. the root keeps its page number through every split; a root node left
//      with one child stays a root with one entry (the tree never loses a
//      level);
//   2. all pages of one level are joined left to right by their sibling
//      links, also across parents;
//   3. node separators follow the rule drawn in btree_page.h;
//   4. a non-root page that becomes less than half full merges into a
//      sibling when both fit in one page; entries never move otherwise.
//
// Every page an operation takes is handed back before it returns, also when
// it fails; a changed page is marked dirty first. Changes become durable
// when the caller commits the session's pages.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/base/record_id.h"
#include "engine/core/cursor/scan_search_condition.h"

#include "engine/storage/btree/btree_key.h"
#include "engine/storage/btree/btree_key_path.h"
#include "engine/storage/btree/btree_page.h"
#include "engine/storage/pages/page_manager.h"

namespace qbx {

// One page taken from the cache for the length of a scope.
class HeldBTreePage {
 public:
  HeldBTreePage(TQBXPageManager& pages, TQBXPage* page, const TQBXBTreeKeyRef& keys)
      : pages_(&pages), page_(page), view_(page, keys) {}
  ~HeldBTreePage() { Release(); }
  // Takes over other's hold: a search hands the page it stopped on to its caller.
  HeldBTreePage(HeldBTreePage&& other) noexcept
      : pages_(other.pages_), page_(std::exchange(other.page_, nullptr)), view_(page_, other.view_.Keys()) {}
  HeldBTreePage(const HeldBTreePage&) = delete;
  HeldBTreePage& operator=(const HeldBTreePage&) = delete;

  TQBXBTreePage* operator->() { return &view_; }
  const TQBXBTreePage* operator->() const { return &view_; }
  TQBXBTreePage& View() { return view_; }
  const TQBXBTreePage& View() const { return view_; }
  // Hands the page back now; errors of the cache are swallowed because this
  // also runs while an error unwinds.
  void Release() noexcept;

 private:
  TQBXPageManager* pages_;  // the cache the page came from
  TQBXPage* page_;          // null once handed back
  TQBXBTreePage view_;
};

// Counts the pages one tree operation takes. A sound tree never makes an
// operation take many more pages than its store holds; a damaged image
// whose links go round, or whose nodes share children, would make a walk
// or a search go on for ever. The store's size is asked only once an
// operation has taken many pages.
class BTreeTakeBound {
 public:
  // One public operation, for its length; the count starts again with the
  // outermost one, so an object that serves many operations counts each.
  class Operation {
   public:
    explicit Operation(BTreeTakeBound& bound) : bound_(bound) {
      if (bound_.depth_++ == 0) bound_.taken_ = 0;
    }
    ~Operation() { --bound_.depth_; }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    BTreeTakeBound& bound_;
  };

  explicit BTreeTakeBound(TQBXPageManager& pages) : pages_(pages) {}
  // Raises the damaged-index error naming page_no once the operation has
  // taken more pages than the store can explain.
  void Count(std::int32_t page_no);

 private:
  static constexpr std::int64_t kTakesNeverQuestioned = 4096;

  TQBXPageManager& pages_;                      // the store whose size bounds the count
  std::int64_t taken_ = 0;                      // pages taken in the current operation
  std::int64_t limit_ = kTakesNeverQuestioned;  // raised once the store was asked
  bool store_asked_ = false;
  int depth_ = 0;                               // operations open (nested calls)
};

class BTreeOperations {
 public:
  // check may be null (always revalidate cached pages).
  BTreeOperations(TQBXPageManager& pages, TQBXBTreeKeyRef& keys, std::int32_t session,
                  const TQBXPageRereadCheck* check = nullptr)
      : pages_(pages), keys_(keys), session_(session), check_(check), bound_(pages) {}
  BTreeOperations(const BTreeOperations&) = delete;
  BTreeOperations& operator=(const BTreeOperations&) = delete;

  // A new empty root leaf; returns its page number.
  std::int32_t CreateRoot();
  // Inserts (key, 6-byte reference); the path collects the nodes passed.
  void InsertKey(std::int32_t root, const std::uint8_t* key, TQBXKeyPath& path,
                 const std::uint8_t* reference);
  // Inserts (key, reference) at the end of the index when it sorts after
  // every entry there, following the last child of each node down without
  // a search. False, nothing changed, when it belongs elsewhere, the index
  // is empty or the leaf must widen first: InsertKey then puts it in.
  bool AppendKey(std::int32_t root, const std::uint8_t* key, TQBXKeyPath& path,
                 const std::uint8_t* reference);
  // Inserts (key, reference) at the end of the leaf leaf_no as AppendKey
  // would, without the descent: path holds the nodes above that leaf, as
  // the InsertKey, AppendKey or AppendKeyAt that answered it as LastLeaf
  // left them. False, nothing changed, when the key belongs elsewhere or
  // the leaf must widen first. REQUIRES: nothing changed the index since.
  bool AppendKeyAt(std::int32_t leaf_no, const std::uint8_t* key, TQBXKeyPath& path,
                   const std::uint8_t* reference);
  // Whether the last InsertKey or AppendKey put its entry last in the index.
  bool InsertedLast() const { return inserted_last_; }
  // The leaf that holds the index's last entry, when the last insert put
  // its entry there and nothing split: its path still leads there. -1 otherwise.
  std::int32_t LastLeaf() const { return last_leaf_; }
  // Removes the entry with that key and reference; false when there is none.
  bool DeleteKey(std::int32_t root, const std::uint8_t* key, TQBXKeyPath& path,
                 const std::uint8_t* reference);
  // Gives the entry (old_key, reference) the key new_key: where the new key
  // lies between two other entries of the leaf that holds the old one, both
  // in one descent, else as DeleteKey then InsertKey. False (nothing moved)
  // when there is no such entry. REQUIRES: the keys differ.
  // kept, when given: on entry the path to where an earlier move found its
  // entry (or empty), whose leaf is tried first once the pages confirm the
  // root still leads there; a move along a run of equal keys finds its
  // entry beside the last one's without probing the run. On return the
  // path to where this move found its entry, empty when none is known.
  bool UpdateKey(std::int32_t root, const std::uint8_t* old_key, const std::uint8_t* new_key,
                 TQBXKeyPath& path, const std::uint8_t* reference, TQBXKeyPath* kept = nullptr);
  // Path to the entry with that key and reference, leaf level included.
  bool FindKeyPath(std::int32_t root, const std::uint8_t* key, TQBXKeyPath& path,
                   const std::uint8_t* reference);
  // Whether a path kept from an earlier operation still leads from root to
  // the leaf entry (key, reference) as the pages stand now: every level
  // holds the entry count recorded and points at the page recorded below,
  // and the leaf entry is that one. Such a path steps as a new descent's
  // would, whatever changed elsewhere in the tree meanwhile.
  bool PathStillLeadsTo(std::int32_t root, const TQBXKeyPath& path, const std::uint8_t* key,
                        const std::uint8_t* reference);
  // As PathStillLeadsTo for the leaf entry with that reference, whatever its
  // key, which is copied into key (K bytes) when the path still leads there.
  bool PathStillLeadsToReference(std::int32_t root, const TQBXKeyPath& path,
                                 const std::uint8_t* reference, std::uint8_t* key);
  bool First(std::int32_t root, TQBXKeyPath& path);
  bool Last(std::int32_t root, TQBXKeyPath& path);
  // Path to the first entry in the direction that meets the condition
  // against key (compared over the key layout's compare column count). When
  // key's first part holds a value, the comparing conditions never meet an entry
  // whose first part is NULL. A non-null reference receives the entry's
  // 6-byte reference, read while its leaf is still held.
  bool Seek(std::int32_t root, bool forward, TQBXKeyPath& path, SearchCondition condition,
            const std::uint8_t* key, std::uint8_t* reference = nullptr);
  // Steps a path ending on a leaf entry; false (path unchanged) at the end.
  // Raise 20069 for an empty path, 20070 / 20071 for a broken sibling chain.
  bool NextKeyPath(TQBXKeyPath& path);
  bool PriorKeyPath(TQBXKeyPath& path);
  // Copies the 6-byte reference of the path's leaf entry. Raises 20068 when
  // the path does not end on an entry.
  void ReadReference(const TQBXKeyPath& path, std::uint8_t* reference);
  // Appends the references of the leaf entries from the path's entry on, in
  // key order, up to and including the entry last ends on (to the index's
  // end without one); each leaf is taken once for all its entries. Nothing
  // when last lies before from. Raises 20068 when from does not end on a
  // leaf entry and 20070 when the leaf chain ends before last's leaf.
  void ReadReferencesForward(const TQBXKeyPath& from, const TQBXKeyPath* last,
                             std::vector<TQBXRecordID>& ids);
  // Copies the key of the path's leaf entry (K bytes). Raises 20068 as above.
  void ReadKey(const TQBXKeyPath& path, std::uint8_t* key);
  // ReadKey and ReadReference with one hold of the leaf.
  void ReadEntry(const TQBXKeyPath& path, std::uint8_t* key, std::uint8_t* reference);
  // Copies the smallest / largest key of the subtree; false when it is empty.
  bool GetFirstKey(std::int32_t page_no, std::uint8_t* key);
  bool GetLastKey(std::int32_t page_no, std::uint8_t* key);
  // Frees every page of the subtree.
  // depth: levels above page_no; a damaged image whose child refers back
  // up the tree is refused instead of followed for ever.
  void DropPages(std::int32_t page_no, int depth = 0);

  TQBXBTreeKeyRef& Keys() { return keys_; }

  // The page a stored number names (a root, child or sibling link), its
  // header checked. Raises the damaged-index error (kDamagedIndexCode) for
  // a negative number, a header that cannot be right for the index, or
  // when this operation has taken more pages than a sound tree lets it.
  HeldBTreePage Take(std::int32_t page_no);

 private:
  HeldBTreePage TakeNew();

  // The leaf a kept path ends on, held, when every node on it is still a
  // node of the tree under root that points at the next page recorded;
  // else none. Without nodes_now every page must also hold the entry count
  // recorded; with it the counts may have changed, and nodes_now receives
  // the nodes as they stand.
  std::optional<HeldBTreePage> TakeKeptLeaf(std::int32_t root, const TQBXKeyPath& path,
                                            TQBXKeyPath* nodes_now = nullptr);
  // Path to the entry (key, reference) when it stands in the leaf a kept
  // path still leads to; the leaf stays held in leaf. False when it does not.
  bool LocateNearKeptPath(std::int32_t root, const TQBXKeyPath& kept, const std::uint8_t* key,
                          TQBXKeyPath& path, const std::uint8_t* reference, std::optional<HeldBTreePage>& leaf);
  // The levels of a kept path as PathStillLeadsTo checks them, down to a
  // leaf entry with that reference; then the answer of leaf_entry for it.
  bool KeptPathLeadsTo(std::int32_t root, const TQBXKeyPath& path, const std::uint8_t* reference,
                       const std::function<bool(const TQBXBTreePage& leaf, std::int32_t entry)>& leaf_entry);

  // False when the leaf had to split before the key could go in: the caller
  // starts again from the root.
  // run_start: OrderedChild's, for the page's first entry.
  bool InsertInto(std::int32_t page_no, const std::uint8_t* key, TQBXKeyPath& path,
                  const std::uint8_t* reference, std::int64_t run_start);
  void InsertChildEntry(HeldBTreePage& node, const std::uint8_t* key, std::int32_t child,
                        std::int32_t position, TQBXKeyPath& path);
  // Puts (key, reference) after the last entry of the index's last leaf;
  // false, nothing changed, when the page is no such leaf, the key does not
  // sort after its last entry or the leaf must widen first.
  bool AppendToLastLeaf(HeldBTreePage& leaf, const std::uint8_t* key, TQBXKeyPath& path,
                        const std::uint8_t* reference);
  // How many of its n entries a page that overflowed with the entry just
  // inserted at position keeps when it splits (see SplitPointAfterInsert).
  // key is the new entry's key (null for a node's first entry; a node's
  // key is never compared here).
  static std::int32_t SplitPointAfterInsert(const TQBXBTreePage& page, const std::uint8_t* key,
                                            std::int32_t position);
  // Divides an overfull page of n entries: it keeps its first lower_count
  // (0 < lower_count < n), the rest go to a new page on its right.
  void Split(HeldBTreePage& page, TQBXKeyPath& path, std::int32_t lower_count);
  void SplitRoot(HeldBTreePage& root, std::int32_t lower_count);
  void SplitPage(HeldBTreePage& page, TQBXKeyPath& path, std::int32_t lower_count);

  // Gives the leaf's entry the new key where it stays between two other
  // entries of the leaf; false, nothing changed, where it does not. path
  // holds the nodes above the leaf.
  bool MoveWithinLeaf(HeldBTreePage& leaf, std::int32_t entry, const std::uint8_t* new_key,
                      const std::uint8_t* reference, TQBXKeyPath& path);
  bool DeleteFrom(std::int32_t page_no, const std::uint8_t* key, TQBXKeyPath& path,
                  const std::uint8_t* reference);
  // Removes a leaf's entry; path holds the nodes above the leaf.
  void RemoveLeafEntry(HeldBTreePage& leaf, std::int32_t position, TQBXKeyPath& path);
  std::int32_t FindLeafEntry(const TQBXBTreePage& leaf, const std::uint8_t* key,
                             const std::uint8_t* reference) const;
  bool Rebalance(HeldBTreePage& page, TQBXKeyPath& path);
  bool TryMerge(HeldBTreePage& page, std::int32_t sibling_no, bool into_prior, TQBXKeyPath& path);
  void MergeIntoPrior(HeldBTreePage& page, HeldBTreePage& prior, TQBXKeyPath& path);
  void MergeIntoNext(HeldBTreePage& page, HeldBTreePage& next, TQBXKeyPath& path);
  void RemoveChildEntry(HeldBTreePage& node, bool prior_mode, const std::uint8_t* moved_first_key,
                        TQBXKeyPath& path);

  // Path to the entry (key, reference) by one descent that follows the
  // reference order of equal keys; false when that descent misses it (no
  // such entry, or equal keys written before that order held). With leaf,
  // the leaf holding the entry stays held there for the change that follows.
  bool LocateOrdered(std::int32_t root, const std::uint8_t* key, TQBXKeyPath& path,
                     const std::uint8_t* reference, std::optional<HeldBTreePage>* leaf = nullptr);
  // The child of a node where (key, reference) lies or belongs: among the
  // children that may hold equal keys, the last whose first entry is not
  // above it, found by probes guided by the references' order. run_start
  // holds the reference of the node's first entry when a probe above read
  // it with the key (else kUnknownRunStart) and comes back as the same for
  // the child.
  std::int32_t OrderedChild(const TQBXBTreePage& node, const std::uint8_t* key,
                            const std::uint8_t* reference, std::int64_t& run_start);
  static constexpr std::int64_t kUnknownRunStart = -1;
  // The first entry at or after the start of page_no's subtree in leaf
  // order (empty pages skipped); false when there is none.
  bool FirstEntryFrom(std::int32_t page_no, std::uint8_t* key, std::uint8_t* reference);
  bool FindIn(std::int32_t page_no, const std::uint8_t* key, TQBXKeyPath& path,
              const std::uint8_t* reference);
  bool SeekIn(std::int32_t page_no, bool forward, TQBXKeyPath& path, SearchCondition condition,
              const std::uint8_t* key, std::uint8_t* reference = nullptr);
  void GetChildRange(const TQBXBTreePage& node, const std::uint8_t* key, SearchCondition condition,
                     std::int32_t& first, std::int32_t& last) const;
  std::int32_t SeekInLeaf(const TQBXBTreePage& leaf, bool forward, SearchCondition condition,
                          const std::uint8_t* key) const;
  bool Step(TQBXKeyPath& path, bool forward);

  TQBXPageManager& pages_;             // the index's page cache
  TQBXBTreeKeyRef& keys_;              // the index's key layout
  std::int32_t session_;               // the session the pages are taken for
  const TQBXPageRereadCheck* check_;   // the table's reread check, or null
  BTreeTakeBound bound_;               // pages this operation has taken
  bool inserted_last_ = false;         // the last insert's entry went last in the index
  std::int32_t last_leaf_ = -1;        // LastLeaf
};

}  // namespace qbx
