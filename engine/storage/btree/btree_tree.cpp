// B-tree tree operations: insert with splits, delete with merges and
// separator correction, locate, seek, stepping along the leaves, drop.
#include "engine/storage/btree/btree_tree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/storage/btree/btree_page_check.h"

namespace qbx {

namespace {

// A record reference as one number, in the order CompareReferences gives.
std::int64_t ReferenceOrder(const std::uint8_t* reference) {
  std::int32_t page;
  std::uint16_t item;
  std::memcpy(&page, reference, sizeof page);
  std::memcpy(&item, reference + TQBXBTreePage::kReferenceItemOffset, sizeof item);
  return static_cast<std::int64_t>(page) * 65536 + item;
}

// Room for one key of the index, on the stack for the usual key sizes: a
// descent through a run of equal keys reads a key into it at every probe.
class ProbeKeyBuffer {
 public:
  explicit ProbeKeyBuffer(std::int32_t key_size) {
    if (key_size > static_cast<std::int32_t>(kInlineBytes)) large_.resize(static_cast<std::size_t>(key_size));
  }
  std::uint8_t* Data() { return large_.empty() ? inline_.data() : large_.data(); }

 private:
  static constexpr std::size_t kInlineBytes = 64;
  std::array<std::uint8_t, kInlineBytes> inline_;
  std::vector<std::uint8_t> large_;  // used instead for wider keys
};

}  // namespace

void HeldBTreePage::Release() noexcept {
  if (page_ == nullptr) return;
  TQBXPage* page = page_;
  page_ = nullptr;
  try {
    pages_->PutPage(page);
  } catch (...) {
    // Nothing sensible to do while unwinding; the cache reports a page that
    // was not handed back at commit.
  }
}

void BTreeTakeBound::Count(std::int32_t page_no) {
  if (++taken_ <= limit_) return;
  if (!store_asked_) {
    store_asked_ = true;
    // Every page at most twice (a merge reads its neighbours again), and
    // room for the descents a sound tree repeats.
    limit_ = std::max(limit_, 2 * std::int64_t{pages_.GetPageCount()} + kTakesNeverQuestioned);
    if (taken_ <= limit_) return;
  }
  RaiseDamagedIndexPage(kDamagedIndexCode, page_no, "the index's links lead round");
}

HeldBTreePage BTreeOperations::Take(std::int32_t page_no) {
  if (page_no < 0) RaiseDamagedIndexPage(kDamagedIndexCode, page_no, "a link names no page");
  bound_.Count(page_no);
  TQBXPage* page = pages_.GetPage(session_, page_no, check_);
  try {
    // A page never written yet reads as zeros: the new root of an index
    // that another session of this process filled and has not committed.
    // It holds no entries, as a sound empty page.
    const std::uint8_t* header = page->GetBuffer();
    if (std::any_of(header, header + TQBXBTreePage::kHeaderSize, [](std::uint8_t b) { return b != 0; })) {
      CheckBTreePageHeader(TQBXBTreePage(page, keys_), kDamagedIndexCode);
    }
  } catch (...) {
    HeldBTreePage(pages_, page, keys_).Release();
    throw;
  }
  return HeldBTreePage(pages_, page, keys_);
}

HeldBTreePage BTreeOperations::TakeNew() {
  return HeldBTreePage(pages_, pages_.AddNewPage(session_), keys_);
}

std::int32_t BTreeOperations::CreateRoot() {
  HeldBTreePage root = TakeNew();
  root->InitRootLeaf(pages_.StoresNarrowIndexKeys() ? TQBXBTreePage::kNarrowKeysFormat
                                                    : TQBXBTreePage::kFullWidthFormat);
  return root->GetPageNo();
}

// ---------------------------------------------------------------- insert

void BTreeOperations::InsertKey(std::int32_t root, const std::uint8_t* key, TQBXKeyPath& path,
                                const std::uint8_t* reference) {
  const BTreeTakeBound::Operation operation(bound_);
  last_leaf_ = -1;
  // Each retry follows a split that halved the leaf the key goes to.
  do {
    path.Clear();
  } while (!InsertInto(root, key, path, reference, kUnknownRunStart));
}

bool BTreeOperations::InsertInto(std::int32_t page_no, const std::uint8_t* key,
                                 TQBXKeyPath& path, const std::uint8_t* reference,
                                 std::int64_t run_start) {
  HeldBTreePage page = Take(page_no);
  if (!page->IsLeaf()) {
    const std::int32_t child = OrderedChild(page.View(), key, reference, run_start);
    const std::int32_t count = page->GetEntryCount();
    path.Push(page_no, child, count);
    const std::int32_t child_no = page->ChildAt(child);
    page.Release();
    return InsertInto(child_no, key, path, reference, run_start);
  }
  // A key with more significant bytes than the leaf stores widens every
  // entry; when they would no longer fit with the new one, the leaf splits
  // at its present width and the insert starts again from the root.
  if (page->NeedsSplitToWiden(key)) {
    Split(page, path, page->GetEntryCount() / 2);
    return false;
  }
  // Equal keys stay in reference order, so later lookups can bisect.
  const std::int32_t position = page->LowerBoundEntry(key, reference);
  inserted_last_ = position == page->GetEntryCount() && page->GetNextPage() == -1;
  page->InsertEntryAt(key, reference, position);
  page->SetDirty(true);
  if (!page->IsOverfull()) {
    if (inserted_last_) last_leaf_ = page_no;
    return true;
  }
  Split(page, path, SplitPointAfterInsert(page.View(), key, position));
  return true;
}

bool BTreeOperations::AppendKey(std::int32_t root, const std::uint8_t* key, TQBXKeyPath& path,
                                const std::uint8_t* reference) {
  const BTreeTakeBound::Operation operation(bound_);
  path.Clear();
  last_leaf_ = -1;
  // An entry after every other one lies below the last child of each node.
  std::int32_t page_no = root;
  for (;;) {
    HeldBTreePage page = Take(page_no);
    const std::int32_t count = page->GetEntryCount();
    if (count == 0) return false;
    if (page->IsLeaf()) return AppendToLastLeaf(page, key, path, reference);
    path.Push(page_no, count - 1, count);
    page_no = page->ChildAt(count - 1);
  }
}

bool BTreeOperations::AppendKeyAt(std::int32_t leaf_no, const std::uint8_t* key, TQBXKeyPath& path,
                                  const std::uint8_t* reference) {
  const BTreeTakeBound::Operation operation(bound_);
  last_leaf_ = -1;
  HeldBTreePage leaf = Take(leaf_no);
  return AppendToLastLeaf(leaf, key, path, reference);
}

bool BTreeOperations::AppendToLastLeaf(HeldBTreePage& leaf, const std::uint8_t* key,
                                       TQBXKeyPath& path, const std::uint8_t* reference) {
  const std::int32_t count = leaf->GetEntryCount();
  if (!leaf->IsLeaf() || count == 0 || leaf->GetNextPage() != -1 ||
      leaf->CompareEntryAt(key, reference, count - 1) <= 0 || leaf->NeedsSplitToWiden(key)) {
    return false;
  }
  leaf->InsertEntryAt(key, reference, count);
  leaf->SetDirty(true);
  inserted_last_ = true;
  if (leaf->IsOverfull()) {
    // The split moves entries and may change every node above: the leaf
    // that ends the index is found again by the next descent.
    Split(leaf, path, SplitPointAfterInsert(leaf.View(), key, count));
  } else {
    last_leaf_ = leaf->GetPageNo();
  }
  return true;
}

std::int32_t BTreeOperations::SplitPointAfterInsert(const TQBXBTreePage& page,
                                                    const std::uint8_t* key,
                                                    std::int32_t position) {
  const std::int32_t n = page.GetEntryCount();
  // An index that grows at the end of a page (keys coming in order, as IDs
  // do) would leave every page it splits half empty for good: the page
  // keeps all it holds and the new entry starts the next one.
  if (position == n - 1) return n - 1;
  // The same holds inside an index for a run of equal keys that grows at
  // its end (a counter at 0, a team, as new rows bring them in the order of
  // their records): the entries after the new one have greater keys, and
  // new rows no longer go among them, so they move to the new page whole
  // while the run goes on filling this one. An entry that goes into the
  // middle of a run (a row put on an older page) splits in halves.
  if (page.IsLeaf() && position > 0 && page.CompareKeyAt(key, position - 1) == 0 &&
      page.CompareKeyAt(key, position + 1) < 0) {
    return position + 1;
  }
  return n / 2;
}

void BTreeOperations::InsertChildEntry(HeldBTreePage& node, const std::uint8_t* key,
                                       std::int32_t child, std::int32_t position,
                                       TQBXKeyPath& path) {
  if (node->IsLeaf()) throw EQBXException::Create(20020, "Internal index error");
  node->InsertEntryAt(key, &child, position);
  node->SetDirty(true);
  if (node->IsOverfull()) Split(node, path, SplitPointAfterInsert(node.View(), key, position));
}

void BTreeOperations::Split(HeldBTreePage& page, TQBXKeyPath& path, std::int32_t lower_count) {
  // A page that overflows with two entries cannot be split into halves
  // that fit (keys too large for the page, as only a damaged index image
  // can state): splitting again would never end.
  const std::int32_t n = page->GetEntryCount();
  if (n < 3 || lower_count <= 0 || lower_count >= n) {
    throw EQBXException::Create(20020, "Internal index error");
  }
  if (page->IsRoot()) {
    SplitRoot(page, lower_count);
  } else {
    SplitPage(page, path, lower_count);
  }
}

void BTreeOperations::SplitRoot(HeldBTreePage& root, std::int32_t lower_count) {
  const std::int32_t n = root->GetEntryCount();
  HeldBTreePage left = TakeNew();
  HeldBTreePage right = TakeNew();
  left->CopyEntriesFrom(root.View(), 0, lower_count);
  right->CopyEntriesFrom(root.View(), lower_count, n - lower_count);
  left->SetRoot(false);
  right->SetRoot(false);
  left->SetNextPage(right->GetPageNo());
  right->SetPriorPage(left->GetPageNo());
  std::vector<std::uint8_t> right_key(keys_.GetKeySize());
  right->CopyKeyAt(0, right_key.data());
  // The root keeps its number: it becomes a node over the two halves.
  root->BecomeEmptyNode();
  const std::int32_t left_no = left->GetPageNo();
  const std::int32_t right_no = right->GetPageNo();
  TQBXKeyPath unused;
  InsertChildEntry(root, nullptr, left_no, 0, unused);
  InsertChildEntry(root, right_key.data(), right_no, 1, unused);
  root->SetDirty(true);
}

void BTreeOperations::SplitPage(HeldBTreePage& page, TQBXKeyPath& path, std::int32_t lower_count) {
  const std::int32_t n = page->GetEntryCount();
  HeldBTreePage upper = TakeNew();
  upper->CopyEntriesFrom(page.View(), lower_count, n - lower_count);
  upper->SetRoot(false);
  upper->SetNextPage(page->GetNextPage());
  upper->SetPriorPage(page->GetPageNo());
  const std::int32_t upper_no = upper->GetPageNo();
  if (upper->GetNextPage() != -1) {
    HeldBTreePage after = Take(upper->GetNextPage());
    after->SetPriorPage(upper_no);
    after->SetDirty(true);
  }
  page->SetEntryCount(lower_count);
  page->SetNextPage(upper_no);
  page->SetDirty(true);
  upper->SetDirty(true);
  std::vector<std::uint8_t> separator(keys_.GetKeySize());
  upper->CopyKeyAt(0, separator.data());

  path.MoveUp();
  HeldBTreePage parent = Take(path.GetCurrentPage());
  const std::int32_t recorded = path.At(path.GetCurrentLevel()).entry;
  const std::int32_t count = parent->GetEntryCount();
  const std::int32_t position = count > 1 ? recorded + 1 : count;
  InsertChildEntry(parent, separator.data(), upper_no, position, path);
  parent->SetDirty(true);
  path.MoveDown();
}

// ---------------------------------------------------------------- delete

bool BTreeOperations::DeleteKey(std::int32_t root, const std::uint8_t* key, TQBXKeyPath& path,
                                const std::uint8_t* reference) {
  const BTreeTakeBound::Operation operation(bound_);
  path.Clear();
  std::optional<HeldBTreePage> leaf;
  if (LocateOrdered(root, key, path, reference, &leaf)) {
    const TQBXKeyPath::Level found = path.Last();
    path.Pop();
    RemoveLeafEntry(*leaf, found.entry, path);
    return true;
  }
  // Equal keys of an older image may stand in any order: walk them.
  path.Clear();
  return DeleteFrom(root, key, path, reference);
}

bool BTreeOperations::UpdateKey(std::int32_t root, const std::uint8_t* old_key,
                                const std::uint8_t* new_key, TQBXKeyPath& path,
                                const std::uint8_t* reference, TQBXKeyPath* kept) {
  {
    const BTreeTakeBound::Operation operation(bound_);
    path.Clear();
    std::optional<HeldBTreePage> leaf;
    const bool near_kept = kept != nullptr && kept->GetDepth() > 0 &&
                           LocateNearKeptPath(root, *kept, old_key, path, reference, leaf);
    if (kept != nullptr) kept->Clear();
    if (near_kept || LocateOrdered(root, old_key, path, reference, &leaf)) {
      if (kept != nullptr) *kept = path;
      const TQBXKeyPath::Level found = path.Last();
      path.Pop();
      if (MoveWithinLeaf(*leaf, found.entry, new_key, reference, path)) return true;
      // The descent that found the old entry serves its removal.
      RemoveLeafEntry(*leaf, found.entry, path);
    } else {
      // Equal keys of an older image may stand in any order: walk them.
      path.Clear();
      if (!DeleteFrom(root, old_key, path, reference)) return false;
    }
  }
  InsertKey(root, new_key, path, reference);
  return true;
}

bool BTreeOperations::MoveWithinLeaf(HeldBTreePage& leaf, std::int32_t entry,
                                     const std::uint8_t* new_key, const std::uint8_t* reference,
                                     TQBXKeyPath& path) {
  const std::int32_t n = leaf->GetEntryCount();
  // A key moving out of a run mostly leaves the leaf too: past its last
  // entry or before its first one, the answer needs no search.
  if (leaf->CompareEntryAt(new_key, reference, n - 1) > 0 || leaf->CompareEntryAt(new_key, reference, 0) < 0) {
    return false;
  }
  // Where the new entry goes once the old one is out of the way. With an
  // entry of this leaf on either side of it, a descent for the new key
  // ends on this leaf too, and the leaf's first and last entries, which
  // the nodes above are bounded by, stay where they are.
  std::int32_t position = leaf->LowerBoundEntry(new_key, reference);
  if (entry < position) --position;
  if (position <= 0 || position >= n - 1) return false;
  leaf->SetDirty(true);
  leaf->RemoveEntryAt(entry);
  leaf->InsertEntryAt(new_key, reference, position);
  // Same count, but a wider key may have widened every entry.
  if (leaf->IsOverfull()) Split(leaf, path, SplitPointAfterInsert(leaf.View(), new_key, position));
  return true;
}

bool BTreeOperations::DeleteFrom(std::int32_t page_no, const std::uint8_t* key,
                                 TQBXKeyPath& path, const std::uint8_t* reference) {
  HeldBTreePage page = Take(page_no);
  if (!page->IsLeaf()) {
    std::int32_t first = 0;
    std::int32_t last = -1;
    GetChildRange(page.View(), key, SearchCondition::kEqual, first, last);
    const std::int32_t count = page->GetEntryCount();
    for (std::int32_t child = first; child <= last; ++child) {
      path.Push(page_no, child, count);
      if (DeleteFrom(page->ChildAt(child), key, path, reference)) return true;
      path.Pop();
    }
    return false;
  }
  const std::int32_t position = FindLeafEntry(page.View(), key, reference);
  if (position < 0) return false;
  RemoveLeafEntry(page, position, path);
  return true;
}

void BTreeOperations::RemoveLeafEntry(HeldBTreePage& leaf, std::int32_t position,
                                      TQBXKeyPath& path) {
  leaf->RemoveEntryAt(position);
  // Marked even when the page merges away: its bytes changed, and until the
  // session commits a clean copy must never stand for the stored page.
  leaf->SetDirty(true);
  if (leaf->IsUnderfull()) Rebalance(leaf, path);
}

std::int32_t BTreeOperations::FindLeafEntry(const TQBXBTreePage& leaf, const std::uint8_t* key,
                                            const std::uint8_t* reference) const {
  const std::int32_t n = leaf.GetEntryCount();
  if (key == nullptr) {
    for (std::int32_t i = 0; i < n; ++i) {
      if (leaf.SameReferenceAt(reference, i)) return i;
    }
    return -1;
  }
  KeySearch outcome = KeySearch::kNotFound;
  const std::int32_t position = leaf.FindKeyPosition(key, 0, KeyMatch::kLeftmost, outcome);
  if (outcome != KeySearch::kFound) return -1;
  for (std::int32_t i = position; i < n && leaf.CompareKeyAt(key, i) == 0; ++i) {
    if (leaf.SameReferenceAt(reference, i)) return i;
  }
  return -1;
}

bool BTreeOperations::Rebalance(HeldBTreePage& page, TQBXKeyPath& path) {
  if (page->IsRoot()) return false;
  if (page->GetPriorPage() != -1 && TryMerge(page, page->GetPriorPage(), true, path)) return true;
  if (page->GetNextPage() != -1 && TryMerge(page, page->GetNextPage(), false, path)) return true;
  return false;
}

bool BTreeOperations::TryMerge(HeldBTreePage& page, std::int32_t sibling_no, bool into_prior,
                               TQBXKeyPath& path) {
  HeldBTreePage sibling = Take(sibling_no);
  if (!page->CanMergeInto(sibling.View())) return false;
  if (into_prior) {
    MergeIntoPrior(page, sibling, path);
  } else {
    MergeIntoNext(page, sibling, path);
  }
  pages_.FreeSessionPage(session_, page->GetPageNo());
  return true;
}

void BTreeOperations::MergeIntoPrior(HeldBTreePage& page, HeldBTreePage& prior, TQBXKeyPath& path) {
  if (page->GetNextPage() != -1) {
    HeldBTreePage after = Take(page->GetNextPage());
    after->SetPriorPage(page->GetPriorPage());
    after->SetDirty(true);
  }
  path.MoveUp();
  HeldBTreePage parent = Take(path.GetCurrentPage());
  const std::int32_t n = page->GetEntryCount();
  if (!page->IsLeaf() && n > 0) {
    // Entry 0 stops being a first entry, so it needs a real separator.
    QBXMemPtr first = keys_.AllocKey();
    if (GetFirstKey(page->ChildAt(0), first.get())) {
      page->SetEntryKey(0, first.get());
      page->SetDirty(true);
    }
  }
  prior->AppendEntriesFrom(page.View(), 0, n);
  prior->SetNextPage(page->GetNextPage());
  prior->SetDirty(true);
  RemoveChildEntry(parent, /*prior_mode=*/true, nullptr, path);
}

void BTreeOperations::MergeIntoNext(HeldBTreePage& page, HeldBTreePage& next, TQBXKeyPath& path) {
  if (page->GetPriorPage() != -1) {
    HeldBTreePage before = Take(page->GetPriorPage());
    before->SetNextPage(page->GetNextPage());
    before->SetDirty(true);
  }
  path.MoveUp();
  HeldBTreePage parent = Take(path.GetCurrentPage());
  const std::int32_t n = page->GetEntryCount();
  // The smallest key that moves: the receiving page's new lower bound.
  QBXMemPtr moved_first;
  if (n > 0) {
    moved_first = keys_.AllocKey();
    if (!GetFirstKey(page->GetPageNo(), moved_first.get())) moved_first.reset();
  }
  if (!next->IsLeaf() && next->GetEntryCount() > 0) {
    QBXMemPtr first = keys_.AllocKey();
    if (GetFirstKey(next->ChildAt(0), first.get())) next->SetEntryKey(0, first.get());
  }
  next->PrependEntriesFrom(page.View(), 0, n);
  next->SetPriorPage(page->GetPriorPage());
  next->SetDirty(true);
  RemoveChildEntry(parent, /*prior_mode=*/false, moved_first.get(), path);
}

void BTreeOperations::RemoveChildEntry(HeldBTreePage& node, bool prior_mode,
                                       const std::uint8_t* moved_first, TQBXKeyPath& path) {
  if (node->IsLeaf()) throw EQBXException::Create(20024, "Internal index error");
  const std::int32_t current = path.GetCurrentLevel();
  const std::int32_t entry = path.At(current).entry;
  const std::int32_t n = node->GetEntryCount();
  if (prior_mode) {
    // The node loses its first child to the subtree on its left: the
    // separator above that leads here rises to this node's next separator.
    if (entry == 0 && n > 1) {
      std::int32_t level = current - 1;
      while (level >= 0 && path.At(level).entry == 0) --level;
      if (level >= 0) {
        HeldBTreePage upper = Take(path.At(level).page_no);
        upper->SetEntryKey(path.At(level).entry, node->KeyAt(1));
        upper->SetDirty(true);
      }
    }
  } else if (moved_first != nullptr) {
    // The right sibling received smaller keys: the separator that leads to
    // it must not stay above them. Entry 0's key is no separator, so the
    // moved keys themselves give the bound.
    std::vector<std::uint8_t> separator(keys_.GetKeySize());
    if (entry > 0) {
      node->CopyKeyAt(entry, separator.data());
    } else {
      std::memcpy(separator.data(), moved_first, separator.size());
    }
    std::int32_t level = current;
    while (level >= 0 && path.At(level).entry >= path.At(level).count - 1) --level;
    if (level == current) {
      node->SetEntryKey(entry + 1, separator.data());
    } else if (level >= 0) {
      HeldBTreePage upper = Take(path.At(level).page_no);
      upper->SetEntryKey(path.At(level).entry + 1, separator.data());
      upper->SetDirty(true);
    }
  }
  node->RemoveEntryAt(entry);
  node->SetDirty(true);
  if (node->IsUnderfull()) Rebalance(node, path);
}

// ---------------------------------------------------------------- locate and seek

bool BTreeOperations::FindKeyPath(std::int32_t root, const std::uint8_t* key, TQBXKeyPath& path,
                                  const std::uint8_t* reference) {
  const BTreeTakeBound::Operation operation(bound_);
  path.Clear();
  if (LocateOrdered(root, key, path, reference)) return true;
  // Equal keys of an older image may stand in any order: walk them.
  path.Clear();
  return FindIn(root, key, path, reference);
}

std::optional<HeldBTreePage> BTreeOperations::TakeKeptLeaf(std::int32_t root, const TQBXKeyPath& path,
                                                          TQBXKeyPath* nodes_now) {
  const bool counts_recorded = nodes_now == nullptr;
  const std::int32_t depth = path.GetDepth();
  if (depth == 0 || path.At(0).page_no != root) return std::nullopt;
  for (std::int32_t level = 0; level < depth; ++level) {
    const TQBXKeyPath::Level& at = path.At(level);
    HeldBTreePage page = Take(at.page_no);
    const bool leaf = level == depth - 1;
    const std::int32_t count = page->GetEntryCount();
    if (page->IsLeaf() != leaf || !page->StoredKeySizeFits() ||
        (counts_recorded && count != at.count) || (!leaf && (at.entry < 0 || at.entry >= count))) {
      return std::nullopt;
    }
    if (leaf) return std::optional<HeldBTreePage>(std::move(page));
    if (page->ChildAt(at.entry) != path.At(level + 1).page_no) return std::nullopt;
    if (nodes_now != nullptr) nodes_now->Push(at.page_no, at.entry, count);
  }
  return std::nullopt;
}

bool BTreeOperations::KeptPathLeadsTo(
    std::int32_t root, const TQBXKeyPath& path, const std::uint8_t* reference,
    const std::function<bool(const TQBXBTreePage& leaf, std::int32_t entry)>& leaf_entry) {
  const BTreeTakeBound::Operation operation(bound_);
  std::optional<HeldBTreePage> leaf = TakeKeptLeaf(root, path);
  if (!leaf) return false;
  const std::int32_t entry = path.Last().entry;
  return entry >= 0 && entry < path.Last().count && (*leaf)->SameReferenceAt(reference, entry) &&
         leaf_entry(leaf->View(), entry);
}

bool BTreeOperations::LocateNearKeptPath(std::int32_t root, const TQBXKeyPath& kept, const std::uint8_t* key,
                                         TQBXKeyPath& path, const std::uint8_t* reference,
                                         std::optional<HeldBTreePage>& leaf) {
  std::optional<HeldBTreePage> page = TakeKeptLeaf(root, kept, &path);
  if (page) {
    // An entry stands in one leaf only: found in a leaf the root still
    // leads to, the nodes on the way there are the path a descent would take.
    const std::int32_t count = (*page)->GetEntryCount();
    // A walk in reference order finds the next entry of a run where the last one was.
    const std::int32_t position = (*page)->LowerBoundEntryNear(key, reference, kept.Last().entry);
    if (position < count && (*page)->CompareEntryAt(key, reference, position) == 0) {
      path.Push(kept.Last().page_no, position, count);
      leaf.emplace(std::move(*page));
      return true;
    }
  }
  path.Clear();
  return false;
}

bool BTreeOperations::PathStillLeadsTo(std::int32_t root, const TQBXKeyPath& path,
                                       const std::uint8_t* key, const std::uint8_t* reference) {
  if (key == nullptr) return false;
  return KeptPathLeadsTo(root, path, reference, [&](const TQBXBTreePage& leaf, std::int32_t entry) {
    // Equal bytes are equal keys; only other bytes need the key order.
    return std::memcmp(leaf.KeyAt(entry), key, keys_.GetKeySize()) == 0 ||
           leaf.CompareKeyAt(key, entry) == 0;
  });
}

bool BTreeOperations::PathStillLeadsToReference(std::int32_t root, const TQBXKeyPath& path,
                                                const std::uint8_t* reference, std::uint8_t* key) {
  return KeptPathLeadsTo(root, path, reference, [&](const TQBXBTreePage& leaf, std::int32_t entry) {
    leaf.CopyKeyAt(entry, key);
    return true;
  });
}

bool BTreeOperations::LocateOrdered(std::int32_t root, const std::uint8_t* key,
                                    TQBXKeyPath& path, const std::uint8_t* reference,
                                    std::optional<HeldBTreePage>* leaf) {
  if (key == nullptr) return false;
  std::int32_t page_no = root;
  std::int64_t run_start = kUnknownRunStart;
  for (;;) {
    HeldBTreePage page = Take(page_no);
    const std::int32_t count = page->GetEntryCount();
    if (count == 0) return false;
    if (page->IsLeaf()) {
      const std::int32_t position = page->LowerBoundEntry(key, reference);
      if (position >= count || page->CompareEntryAt(key, reference, position) != 0) return false;
      path.Push(page_no, position, count);
      if (leaf != nullptr) leaf->emplace(std::move(page));
      return true;
    }
    const std::int32_t child = OrderedChild(page.View(), key, reference, run_start);
    path.Push(page_no, child, count);
    page_no = page->ChildAt(child);
  }
}

std::int32_t BTreeOperations::OrderedChild(const TQBXBTreePage& node, const std::uint8_t* key,
                                           const std::uint8_t* reference, std::int64_t& run_start) {
  // Children before the first separator equal to the key hold smaller keys,
  // those after the last one larger keys; the ones between hold the run.
  // A separator equal to the key is rare outside a run of equal keys: only
  // then is the run's end searched, so a unique key costs one bisection.
  const std::int32_t lower = node.KeyBound(key, 1, false);
  const std::int32_t upper = lower < node.GetEntryCount() && node.CompareKeyAt(key, lower) == 0
                                 ? node.KeyBound(key, lower + 1, true)
                                 : lower;
  std::int32_t first = std::max(lower - 1, 0);
  std::int32_t last = std::max(upper - 1, first);
  // The node's first entry begins its first child.
  if (first != 0) run_start = kUnknownRunStart;
  if (first == last) return first;
  // Separators carry no reference, so each probe reads the first entry
  // below the child: every probe costs a descent.
  ProbeKeyBuffer probe_key(keys_.GetKeySize());
  std::uint8_t probe_reference[TQBXBTreePage::kLeafReferenceSize];
  bool probe_in_run = false;  // the last probe's first entry has the key
  auto starts_not_above = [&](std::int32_t child) {
    probe_in_run = false;
    if (!FirstEntryFrom(node.ChildAt(child), probe_key.Data(), probe_reference)) return false;
    const int c = keys_.CompareKeys(key, probe_key.Data());
    probe_in_run = c == 0;
    return c > 0 || (c == 0 && TQBXBTreePage::CompareReferences(reference, probe_reference) >= 0);
  };
  // New records mostly have the highest references: their entries belong
  // in the last child, which one probe settles.
  if (starts_not_above(last)) {
    run_start = probe_in_run ? ReferenceOrder(probe_reference) : kUnknownRunStart;
    return last;
  }
  // A run that spans most of the index (a column most records leave at
  // zero) has hundreds of children. Its entries are in reference order and
  // references spread evenly over the table's pages, so a guess from the
  // references at both ends of the children left lands near the child, and
  // a probe on its other side closes it in. A guess that leaves more than
  // half of them is followed by a halving, so the worst case stays about
  // twice the bisection's probes.
  const std::int64_t target = ReferenceOrder(reference);
  std::int32_t above = last;  // the child after last, which starts above the entry
  // above's reference while its first entry has the key, else -1: past the
  // run, a reference says nothing about where the entry lies.
  std::int64_t above_order = probe_in_run ? ReferenceOrder(probe_reference) : -1;
  // first's reference; while unknown, the least there is.
  std::int64_t below_order = run_start == kUnknownRunStart ? 0 : run_start;
  bool below_known = run_start != kUnknownRunStart;
  --last;
  bool guess = true;
  while (first < last) {
    const std::int32_t left = last - first;
    std::int32_t middle = first + (left + 1) / 2;
    const bool guessing = guess && above_order > below_order && target >= below_order;
    if (guessing) {
      const double share = static_cast<double>(target - below_order) /
                           static_cast<double>(above_order - below_order);
      const auto step = static_cast<std::int32_t>(share * (above - first));
      middle = std::clamp(first + step, first + 1, last);
    }
    const auto settle_below = [&](std::int32_t child) {
      first = child;
      below_known = probe_in_run;
      if (probe_in_run) below_order = ReferenceOrder(probe_reference);
    };
    const auto settle_above = [&](std::int32_t child) {
      last = child - 1;
      above = child;
      above_order = probe_in_run ? ReferenceOrder(probe_reference) : -1;
    };
    if (starts_not_above(middle)) {
      settle_below(middle);
      if (guessing && first < last) {
        if (starts_not_above(first + 1)) {
          settle_below(first + 1);
        } else {
          settle_above(first + 1);
        }
      }
    } else {
      settle_above(middle);
      if (guessing && first < last) {
        if (starts_not_above(last)) {
          settle_below(last);
        } else {
          settle_above(last);
        }
      }
    }
    guess = !guessing || (last - first) * 2 <= left;
  }
  run_start = below_known ? below_order : kUnknownRunStart;
  return first;
}

bool BTreeOperations::FirstEntryFrom(std::int32_t page_no, std::uint8_t* key,
                                     std::uint8_t* reference) {
  // Empty pages are rare (a page whose sibling is exactly full cannot
  // merge); a damaged image whose links go round is cut off.
  constexpr int kMostPagesVisited = 4096;
  for (int visited = 0; page_no != -1 && visited < kMostPagesVisited; ++visited) {
    HeldBTreePage page = Take(page_no);
    if (page->GetEntryCount() == 0) {
      page_no = page->GetNextPage();
    } else if (!page->IsLeaf()) {
      page_no = page->ChildAt(0);
    } else {
      page->CopyKeyAt(0, key);
      std::memcpy(reference, page->ReferenceAt(0), TQBXBTreePage::kLeafReferenceSize);
      return true;
    }
  }
  return false;
}

bool BTreeOperations::FindIn(std::int32_t page_no, const std::uint8_t* key, TQBXKeyPath& path,
                             const std::uint8_t* reference) {
  HeldBTreePage page = Take(page_no);
  const std::int32_t count = page->GetEntryCount();
  if (page->IsLeaf()) {
    const std::int32_t position = FindLeafEntry(page.View(), key, reference);
    if (position < 0) return false;
    path.Push(page_no, position, count);
    return true;
  }
  std::int32_t first = 0;
  std::int32_t last = -1;
  GetChildRange(page.View(), key, SearchCondition::kEqual, first, last);
  for (std::int32_t child = first; child <= last; ++child) {
    path.Push(page_no, child, count);
    if (FindIn(page->ChildAt(child), key, path, reference)) return true;
    path.Pop();
  }
  return false;
}

bool BTreeOperations::First(std::int32_t root, TQBXKeyPath& path) {
  const BTreeTakeBound::Operation operation(bound_);
  path.Clear();
  return SeekIn(root, true, path, SearchCondition::kNone, nullptr);
}

bool BTreeOperations::Last(std::int32_t root, TQBXKeyPath& path) {
  const BTreeTakeBound::Operation operation(bound_);
  path.Clear();
  return SeekIn(root, false, path, SearchCondition::kNone, nullptr);
}

bool BTreeOperations::Seek(std::int32_t root, bool forward, TQBXKeyPath& path, SearchCondition condition,
                           const std::uint8_t* key, std::uint8_t* reference) {
  const BTreeTakeBound::Operation operation(bound_);
  path.Clear();
  // NULL key parts sort below every value, so a range open towards them
  // takes them in, as the cursor's range test does; a filter comparison,
  // which never accepts a NULL, stays in the filter's residual test.
  return SeekIn(root, forward, path, condition, key, reference);
}

bool BTreeOperations::SeekIn(std::int32_t page_no, bool forward, TQBXKeyPath& path,
                             SearchCondition condition, const std::uint8_t* key, std::uint8_t* reference) {
  HeldBTreePage page = Take(page_no);
  const std::int32_t count = page->GetEntryCount();
  if (page->IsLeaf()) {
    const std::int32_t position = SeekInLeaf(page.View(), forward, condition, key);
    if (position < 0) return false;
    path.Push(page_no, position, count);
    if (reference != nullptr) {
      std::memcpy(reference, page->ReferenceAt(position), TQBXBTreePage::kLeafReferenceSize);
    }
    return true;
  }
  std::int32_t first = 0;
  std::int32_t last = -1;
  GetChildRange(page.View(), key, condition, first, last);
  const std::int32_t step = forward ? 1 : -1;
  for (std::int32_t child = forward ? first : last; child >= first && child <= last;
       child += step) {
    path.Push(page_no, child, count);
    if (SeekIn(page->ChildAt(child), forward, path, condition, key, reference)) return true;
    path.Pop();
  }
  return false;
}

void BTreeOperations::GetChildRange(const TQBXBTreePage& node, const std::uint8_t* key,
                                    SearchCondition condition, std::int32_t& first,
                                    std::int32_t& last) const {
  const std::int32_t n = node.GetEntryCount();
  first = 0;
  last = n - 1;
  if (n == 0 || key == nullptr || condition == SearchCondition::kNone) return;
  KeySearch outcome = KeySearch::kNotFound;
  const std::int32_t leftmost = node.FindKeyPosition(key, 1, KeyMatch::kLeftmost, outcome);
  const bool found = outcome == KeySearch::kFound;
  std::int32_t rightmost = leftmost;
  if (found) rightmost = node.FindKeyPosition(key, 1, KeyMatch::kRightmost, outcome);
  // Without a match leftmost is the insertion point.
  switch (condition) {
    case SearchCondition::kEqual:
      first = leftmost - 1;
      last = found ? rightmost : first;
      break;
    case SearchCondition::kLess:
      last = leftmost - 1;
      break;
    case SearchCondition::kGreater:
      first = found ? rightmost : leftmost - 1;
      break;
    case SearchCondition::kLessOrEqual:
      last = found ? rightmost : leftmost - 1;
      break;
    case SearchCondition::kGreaterOrEqual:
      first = leftmost - 1;
      break;
    default:
      break;
  }
  // Keep the range within the node's children, so that no child -1 is read.
  if (first < 0) first = 0;
  if (last > n - 1) last = n - 1;
  if (last < first) last = first;
}

std::int32_t BTreeOperations::SeekInLeaf(const TQBXBTreePage& leaf, bool forward, SearchCondition condition,
                                         const std::uint8_t* key) const {
  const std::int32_t n = leaf.GetEntryCount();
  if (n == 0) return -1;
  if (key == nullptr || condition == SearchCondition::kNone) return forward ? 0 : n - 1;
  KeySearch outcome = KeySearch::kNotFound;
  switch (condition) {
    case SearchCondition::kEqual: {
      const std::int32_t position =
          leaf.FindKeyPosition(key, 0, forward ? KeyMatch::kLeftmost : KeyMatch::kRightmost, outcome);
      return outcome == KeySearch::kFound ? position : -1;
    }
    case SearchCondition::kLess:
      if (forward) return leaf.CompareKeyAt(key, 0) > 0 ? 0 : -1;
      return leaf.FindKeyPosition(key, 0, KeyMatch::kLeftmost, outcome) - 1;
    case SearchCondition::kLessOrEqual:
      if (forward) return leaf.CompareKeyAt(key, 0) >= 0 ? 0 : -1;
      {
        const std::int32_t position = leaf.FindKeyPosition(key, 0, KeyMatch::kRightmost, outcome);
        return outcome == KeySearch::kFound ? position : position - 1;
      }
    case SearchCondition::kGreater:
      if (!forward) return leaf.CompareKeyAt(key, n - 1) < 0 ? n - 1 : -1;
      {
        std::int32_t position = leaf.FindKeyPosition(key, 0, KeyMatch::kRightmost, outcome);
        if (outcome == KeySearch::kFound) ++position;
        return position < n ? position : -1;
      }
    case SearchCondition::kGreaterOrEqual:
      if (!forward) return leaf.CompareKeyAt(key, n - 1) <= 0 ? n - 1 : -1;
      {
        const std::int32_t position = leaf.FindKeyPosition(key, 0, KeyMatch::kLeftmost, outcome);
        return position < n ? position : -1;
      }
    default:
      return -1;
  }
}

// ---------------------------------------------------------------- stepping

bool BTreeOperations::NextKeyPath(TQBXKeyPath& path) { return Step(path, true); }

bool BTreeOperations::PriorKeyPath(TQBXKeyPath& path) { return Step(path, false); }

bool BTreeOperations::Step(TQBXKeyPath& path, bool forward) {
  const BTreeTakeBound::Operation operation(bound_);
  if (path.GetDepth() == 0) throw EQBXException::Create(20069, "Index error: invalid position");
  // A step within the leaf, the usual one of a walk, takes no page.
  TQBXKeyPath::Level& leaf = path.Last();
  if (forward ? leaf.entry < leaf.count - 1 : leaf.entry > 0) {
    leaf.entry += forward ? 1 : -1;
    return true;
  }
  const TQBXKeyPath saved = path;
  const std::int32_t depth = path.GetDepth();
  for (;;) {
    std::int32_t level = depth - 1;
    while (level >= 0 && (forward ? path.At(level).entry >= path.At(level).count - 1
                                  : path.At(level).entry <= 0)) {
      --level;
    }
    if (level < 0) {
      path = saved;
      return false;
    }
    path.At(level).entry += forward ? 1 : -1;
    // Sibling links run across parents, so each deeper level just moves to
    // the neighbour of the page it recorded.
    for (std::int32_t deeper = level + 1; deeper < depth; ++deeper) {
      const std::int32_t from = path.At(deeper).page_no;
      std::int32_t sibling;
      bool leaf_level;
      {
        HeldBTreePage page = Take(from);
        sibling = forward ? page->GetNextPage() : page->GetPriorPage();
        leaf_level = page->IsLeaf();
      }
      if (sibling == -1) {
        path = saved;
        if (forward) throw EQBXException::Create(20070, "Index error: invalid page number");
        throw EQBXException::Create(20071, "Index error: invalid page number");
      }
      HeldBTreePage next = Take(sibling);
      // A link to its own page or to another level is damage: followed, it
      // would offer the same rows again, or keys as references.
      if (sibling == from || next->IsLeaf() != leaf_level) {
        path = saved;
        RaiseDamagedIndexPage(kDamagedIndexCode, from, "a sibling link leaves its level");
      }
      const std::int32_t count = next->GetEntryCount();
      path.At(deeper) = TQBXKeyPath::Level{sibling, forward ? 0 : count - 1, count};
    }
    // An empty leaf holds no entry 0: keep going past it.
    if (path.Last().count > 0) return true;
  }
}

void BTreeOperations::ReadReference(const TQBXKeyPath& path, std::uint8_t* reference) {
  const BTreeTakeBound::Operation operation(bound_);
  if (path.GetDepth() == 0) throw EQBXException::Create(20068, "Index error: invalid position");
  HeldBTreePage leaf = Take(path.Last().page_no);
  const std::int32_t entry = path.Last().entry;
  if (!leaf->IsLeaf() || entry < 0 || entry >= leaf->GetEntryCount()) {
    throw EQBXException::Create(20068, "Index error: invalid position");
  }
  std::memcpy(reference, leaf->ReferenceAt(entry), TQBXBTreePage::kLeafReferenceSize);
}

void BTreeOperations::ReadReferencesForward(const TQBXKeyPath& from, const TQBXKeyPath* last,
                                            std::vector<TQBXRecordID>& ids) {
  const BTreeTakeBound::Operation operation(bound_);
  if (from.GetDepth() == 0) throw EQBXException::Create(20068, "Index error: invalid position");
  if (last != nullptr && TQBXKeyPath::Compare(from, *last) > 0) return;
  const std::int32_t last_page = last != nullptr ? last->Last().page_no : -1;
  std::int32_t page_no = from.Last().page_no;
  std::int32_t entry = from.Last().entry;
  if (entry < 0) throw EQBXException::Create(20068, "Index error: invalid position");
  while (page_no != -1) {
    HeldBTreePage leaf = Take(page_no);
    if (!leaf->IsLeaf()) throw EQBXException::Create(20068, "Index error: invalid position");
    const std::int32_t count = leaf->GetEntryCount();
    const std::int32_t stop =
        page_no == last_page ? std::min(last->Last().entry + 1, count) : count;
    for (; entry < stop; ++entry) ids.push_back(LoadRecordID(leaf->ReferenceAt(entry)));
    if (page_no == last_page) return;
    page_no = leaf->GetNextPage();
    entry = 0;
  }
  // The leaf chain ended before the last entry's leaf: a broken sibling link.
  if (last != nullptr) throw EQBXException::Create(20070, "Index error: invalid page number");
}

void BTreeOperations::ReadKey(const TQBXKeyPath& path, std::uint8_t* key) {
  const BTreeTakeBound::Operation operation(bound_);
  if (path.GetDepth() == 0) throw EQBXException::Create(20068, "Index error: invalid position");
  HeldBTreePage page = Take(path.Last().page_no);
  const std::int32_t entry = path.Last().entry;
  if (entry < 0 || entry >= page->GetEntryCount()) {
    throw EQBXException::Create(20068, "Index error: invalid position");
  }
  page->CopyKeyAt(entry, key);
}

void BTreeOperations::ReadEntry(const TQBXKeyPath& path, std::uint8_t* key,
                                std::uint8_t* reference) {
  const BTreeTakeBound::Operation operation(bound_);
  if (path.GetDepth() == 0) throw EQBXException::Create(20068, "Index error: invalid position");
  HeldBTreePage leaf = Take(path.Last().page_no);
  const std::int32_t entry = path.Last().entry;
  if (!leaf->IsLeaf() || entry < 0 || entry >= leaf->GetEntryCount()) {
    throw EQBXException::Create(20068, "Index error: invalid position");
  }
  leaf->CopyKeyAt(entry, key);
  std::memcpy(reference, leaf->ReferenceAt(entry), TQBXBTreePage::kLeafReferenceSize);
}

bool BTreeOperations::GetFirstKey(std::int32_t page_no, std::uint8_t* key) {
  const BTreeTakeBound::Operation operation(bound_);
  TQBXKeyPath path;
  if (!SeekIn(page_no, true, path, SearchCondition::kNone, nullptr)) return false;
  ReadKey(path, key);
  return true;
}

bool BTreeOperations::GetLastKey(std::int32_t page_no, std::uint8_t* key) {
  const BTreeTakeBound::Operation operation(bound_);
  TQBXKeyPath path;
  if (!SeekIn(page_no, false, path, SearchCondition::kNone, nullptr)) return false;
  ReadKey(path, key);
  return true;
}

void BTreeOperations::DropPages(std::int32_t page_no, int depth) {
  const BTreeTakeBound::Operation operation(bound_);
  // No real tree is this deep: every level at least doubles the entries.
  constexpr int kDeepestTree = 64;
  if (page_no == -1) return;
  if (depth > kDeepestTree) throw EQBXException::Create(20020, "Internal index error");
  HeldBTreePage page = Take(page_no);
  if (!page->IsLeaf()) {
    for (std::int32_t child = 0; child < page->GetEntryCount(); ++child) {
      DropPages(page->ChildAt(child), depth + 1);
    }
  }
  pages_.FreeSessionPage(session_, page_no);
}

}  // namespace qbx
