// B-tree pages, keys and key paths: the search inside a page, key order with
// NULLs, descending and prefix comparisons, capacity tests, and the shape
// the tree takes through a root split and an exactly-fitting merge.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "tests/engine/support/btree_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::testing {
namespace {

using testing_support::RaisedCode;

// A tree of one int32 column whose pages hold exactly `capacity` leaf entries.
class IntTree {
 public:
  // Each leaf entry takes 11 bytes: a 5-byte key (a NULL flag and four value bytes) and a 6-byte
  // reference. The other 18 bytes of the page hold no entries, so a capacity of 4 gives pages of
  // 62 bytes.
  explicit IntTree(int capacity, bool descending = false)
      : table_({{kBaseInt32, 4, descending}}),
        tree_(table_, static_cast<std::uint16_t>(18 + capacity * 11)) {}

  Bytes Key(std::int32_t value) const {
    Bytes record = table_.NewRecord();
    table_.SetInt(record, 0, value);
    return tree_.KeyOf(record);
  }
  Bytes NullKey() const {
    Bytes record = table_.NewRecord();
    table_.SetNull(record, 0);
    return tree_.KeyOf(record);
  }
  // The reference is derived from the value, so Delete can rebuild the same key and reference
  // later. Inserting a value twice therefore stores two wholly identical entries. Tests that need
  // equal keys with different references call InsertKey themselves. Adding 1000 keeps the small
  // negative values used here from giving a negative serial.
  void Insert(std::int32_t value) {
    TQBXKeyPath path;
    tree_.ops.InsertKey(tree_.root, Key(value).data(), path, Reference(value + 1000).data());
  }
  bool Delete(std::int32_t value) {
    TQBXKeyPath path;
    return tree_.ops.DeleteKey(tree_.root, Key(value).data(), path, Reference(value + 1000).data());
  }
  // Walks the leaves in key order, from First through NextKeyPath until a step answers false. The
  // value is copied from behind the NULL flag in byte 0, and that flag is not looked at, so a NULL
  // entry could not be told from a number here.
  std::vector<std::int32_t> Values() {
    std::vector<std::int32_t> values;
    TQBXKeyPath path;
    Bytes key(tree_.keys.GetKeySize());
    for (bool more = tree_.ops.First(tree_.root, path); more; more = tree_.ops.NextKeyPath(path)) {
      tree_.ops.ReadKey(path, key.data());
      std::int32_t value;
      std::memcpy(&value, key.data() + 1, 4);
      values.push_back(value);
    }
    return values;
  }
  HeldBTreePage Take(std::int32_t page_no) {
    return HeldBTreePage(tree_.pages, tree_.pages.GetPage(TreeUnderTest::kSession, page_no),
                         tree_.keys);
  }
  TreeShape Check() { return TreeChecker(tree_).Check(); }
  TreeUnderTest& Tree() { return tree_; }

 private:
  // Must stay declared before tree_, whose constructor is given this table: members are
  // initialized in the order of their declaration.
  ColumnTable table_;
  TreeUnderTest tree_;
};

// The entries 10, 20, 20, 20, 30 take positions 0 to 4 of a single leaf, as five fit below the
// capacity of 8. A missing key answers the position it would be inserted at: 25 gives 4, in front
// of 30, and 31 gives 5, one past the last entry.
TEST(BTreePage, FindKeyPositionHonoursTheMatchMode) {
  IntTree tree(8);
  for (std::int32_t v : {10, 20, 20, 20, 30}) tree.Insert(v);
  HeldBTreePage leaf = tree.Take(tree.Tree().root);
  struct Case {
    std::int32_t key;
    KeyMatch mode;
    KeySearch outcome;
    std::int32_t position;
  };
  for (const Case& c : {Case{20, KeyMatch::kLeftmost, KeySearch::kFound, 1},
                        Case{20, KeyMatch::kRightmost, KeySearch::kFound, 3},
                        Case{20, KeyMatch::kAny, KeySearch::kFound, 2},
                        Case{25, KeyMatch::kAny, KeySearch::kNotFound, 4},
                        Case{5, KeyMatch::kLeftmost, KeySearch::kNotFound, 0},
                        Case{31, KeyMatch::kRightmost, KeySearch::kNotFound, 5}}) {
    // Starts as an outcome that no case expects, so a search that forgot to set it would fail the
    // comparison below.
    KeySearch outcome = KeySearch::kPageEmpty;
    EXPECT_EQ(leaf->FindKeyPosition(tree.Key(c.key).data(), 0, c.mode, outcome), c.position)
        << "key " << c.key;
    EXPECT_EQ(outcome, c.outcome) << "key " << c.key;
  }
}

// The search outward from a hint answers what the bisection answers, for
// any hint, however far off or outside the page, and for entries that are
// there, between two, before the first and after the last, also inside a
// run of equal keys ordered by reference.
TEST(BTreePage, ASearchFromAHintAnswersAsTheBisection) {
  // The three runs hold 3, 16 and 5 entries, which fill the 24 places exactly and leave the root a
  // leaf. One more entry would split it, and positions could no longer be compared within one
  // page.
  IntTree tree(24);
  struct Run {
    std::int32_t value;
    std::uint32_t first_serial;
    std::uint32_t last_serial;
  };
  for (const Run& run : {Run{10, 1, 3}, Run{20, 4, 19}, Run{30, 20, 24}}) {
    for (std::uint32_t serial = run.first_serial; serial <= run.last_serial; ++serial) {
      TQBXKeyPath path;
      // Goes past IntTree::Insert, which would give all entries of a run the same reference. With
      // serials of their own, the search has to find its place inside a run too.
      tree.Tree().ops.InsertKey(tree.Tree().root, tree.Key(run.value).data(), path, Reference(serial).data());
    }
  }
  HeldBTreePage leaf = tree.Take(tree.Tree().root);
  ASSERT_TRUE(leaf->IsLeaf());
  const std::int32_t n = leaf->GetEntryCount();
  ASSERT_EQ(n, 24);
  for (std::int32_t value : {5, 10, 15, 20, 25, 30, 35}) {
    const Bytes key = tree.Key(value);
    // Serials 0 and 25 lie outside the stored 1 to 24, so each value is also searched with a
    // reference below and above all others. For value 20, whose run fills positions 3 to 18,
    // reference 0 gives 3, reference 10 gives 9 and reference 25 gives 19.
    for (std::uint32_t serial = 0; serial <= 25; ++serial) {
      const Bytes reference = Reference(serial);
      const std::int32_t expected = leaf->LowerBoundEntry(key.data(), reference.data());
      for (std::int32_t hint = -3; hint <= n + 3; ++hint) {
        ASSERT_EQ(leaf->LowerBoundEntryNear(key.data(), reference.data(), hint), expected)
            << "value " << value << ", reference " << serial << ", hint " << hint;
      }
    }
  }
}

// An empty leaf has no entry to compare with, so both searches must answer 0 without reading one,
// even for a hint of 3. Removing from it raises an error instead of taking the entry count below
// zero.
TEST(BTreePage, AnEmptyPageAnswersPositionZeroAsEmpty) {
  IntTree tree(4);
  HeldBTreePage leaf = tree.Take(tree.Tree().root);
  KeySearch outcome = KeySearch::kFound;
  EXPECT_EQ(leaf->FindKeyPosition(tree.Key(1).data(), 0, KeyMatch::kAny, outcome), 0);
  EXPECT_EQ(outcome, KeySearch::kPageEmpty);
  EXPECT_EQ(leaf->LowerBoundEntryNear(tree.Key(1).data(), Reference(1).data(), 3), 0);
  EXPECT_EQ(RaisedCode([&] { leaf->RemoveEntryAt(0); }), 20025);
}

// Descending order turns the whole comparison round, NULLs included: NULL against -5 changes from
// -1 to 1, and 3 comes before 2. Two NULLs compare equal, so NULL keys form a run like any
// repeated value.
TEST(BTreeKey, NullSortsFirstAscendingAndLastDescending) {
  IntTree ascending(4);
  IntTree descending(4, true);
  const TQBXBTreeKeyRef& up = ascending.Tree().keys;
  const TQBXBTreeKeyRef& down = descending.Tree().keys;
  EXPECT_EQ(up.CompareKeys(ascending.NullKey().data(), ascending.Key(-5).data()), -1);
  EXPECT_EQ(down.CompareKeys(descending.NullKey().data(), descending.Key(-5).data()), 1);
  EXPECT_EQ(up.CompareKeys(ascending.NullKey().data(), ascending.NullKey().data()), 0);
  EXPECT_EQ(down.CompareKeys(descending.Key(3).data(), descending.Key(2).data()), -1);
}

// The key part of an optional text in a column of data_size bytes: narrow
// bytes, or wide units for a wide type.
Bytes TextPart(const std::optional<std::string>& text, bool wide, std::int32_t data_size) {
  // One byte for the NULL flag, then data_size bytes of zeros. The zeros left behind the text end
  // it, and a NULL part stays zero after its flag. The length is not checked, so the caller must
  // choose a data_size that holds the text.
  Bytes part(static_cast<std::size_t>(data_size) + 1, 0);
  if (!text) {
    part[0] = 1;
    return part;
  }
  std::size_t unit = 0;
  for (const char c : *text) {
    if (wide) {
      const char16_t u = c == '#' ? u'\u00e9' : static_cast<char16_t>(c);  // '#' stands for é
      // The text begins at the odd offset 1, where a char16_t may not be aligned, hence the copy
      // by bytes.
      std::memcpy(part.data() + 1 + unit * 2, &u, 2);
    } else {
      part[1 + unit] = static_cast<std::uint8_t>(c);
    }
    ++unit;
  }
  return part;
}

// A one-column text key takes a shorter path than the column loop; both
// must order every pair alike, also past the length a wide text is compared
// without allocating.
TEST(BTreeKey, AOneColumnTextKeyOrdersAsTheColumnLoop) {
  using Text = std::optional<std::string>;
  const std::string long_text(150, 'x');
  const std::pair<Text, Text> pairs[] = {
      {"apple", "banana"}, {"apple", "Apple"}, {"same", "same"},  {"abc", "abcd"},
      {"", "a"},           {std::nullopt, "a"}, {std::nullopt, std::nullopt},
      {"r#sum#", "resume"}, {long_text + "a", long_text + "b"}, {long_text, long_text},
  };
  // Room for 160 wide units and a two-byte terminator, 322 bytes. The longest text here has 151
  // characters, so it fits in either width.
  const std::int32_t data_size = 2 * 160 + 2;
  for (const BaseFieldType type : {kBaseString, kBaseWideString}) {
    for (const bool descending : {false, true}) {
      for (const bool case_insensitive : {false, true}) {
        TQBXBTreeKeyRef one;
        one.AddColumn(0, 0, data_size, type, descending, case_insensitive);
        TQBXBTreeKeyRef two;  // a second, equal column: the column loop decides
        two.AddColumn(0, 0, data_size, type, descending, case_insensitive);
        two.AddColumn(data_size, 1, 4, kBaseInt32, false, false);
        for (const auto& [a, b] : pairs) {
          const bool wide = type == kBaseWideString;
          Bytes one_a = TextPart(a, wide, data_size);
          Bytes one_b = TextPart(b, wide, data_size);
          Bytes two_a = one_a;
          Bytes two_b = one_b;
          // Appends the second column's part, a clear NULL flag and the number 0, to both keys.
          // That column always ties, so the result of the two-column key rests on the text alone.
          two_a.resize(two_a.size() + 5, 0);
          two_b.resize(two_b.size() + 5, 0);
          const int expected = two.CompareKeys(two_a.data(), two_b.data());
          EXPECT_EQ(one.CompareKeys(one_a.data(), one_b.data()), expected)
              << a.value_or("NULL") << " / " << b.value_or("NULL") << " wide " << wide
              << " descending " << descending << " case-insensitive " << case_insensitive;
          // Swapping the sides must swap the sign, and a tie stays 0. This relies on CompareKeys
          // answering exactly -1, 0 or 1.
          EXPECT_EQ(one.CompareKeys(one_b.data(), one_a.data()), -expected);
        }
        // Agreement between the two paths would not show that the case flag has an effect, since
        // both could ignore it. This pair has to be equal exactly when the flag is set.
        Bytes lower = TextPart("apple", type == kBaseWideString, data_size);
        Bytes upper = TextPart("APPLE", type == kBaseWideString, data_size);
        EXPECT_EQ(one.CompareKeys(lower.data(), upper.data()) == 0, case_insensitive);
      }
    }
  }
}

TEST(BTreeKey, APrefixComparisonIgnoresTheLaterColumns) {
  ColumnTable table({{kBaseInt16, 2}, {kBaseInt32, 4}});
  TQBXBTreeKeyRef keys;
  table.DescribeKey(keys);
  // Each column adds a NULL flag byte to its data: 2 + 1 and 4 + 1 bytes.
  EXPECT_EQ(keys.GetKeySize(), 3 + 5);
  Bytes a = table.NewRecord(), b = table.NewRecord();
  table.SetInt(a, 0, 7);
  table.SetInt(a, 1, 1);
  table.SetInt(b, 0, 7);
  table.SetInt(b, 1, 2);
  Bytes ka(keys.GetKeySize()), kb(keys.GetKeySize());
  keys.MakeKey(a.data(), ka.data());
  keys.MakeKey(b.data(), kb.data());
  EXPECT_EQ(keys.CompareKeys(ka.data(), kb.data()), -1);
  {
    // The scope changes the shared key description itself, so it needs its own block. The full
    // column count is back once the block ends, as the last check confirms.
    CompareColumnScope first_only(keys, 1);
    EXPECT_EQ(keys.CompareKeys(ka.data(), kb.data()), 0);
  }
  EXPECT_EQ(keys.GetCompareColumnCount(), 2);
}

// "Abc" and "aBC" differ in every letter's case and still tie, while "aBC" stays below "abd"
// because the third letter really differs.
TEST(BTreeKey, CaseInsensitiveTextKeysCompareEqual) {
  ColumnTable table({{kBaseString, 6, false, true}});
  TQBXBTreeKeyRef keys;
  table.DescribeKey(keys);
  Bytes a = table.NewRecord(), b = table.NewRecord(), c = table.NewRecord();
  table.SetText(a, 0, "Abc");
  table.SetText(b, 0, "aBC");
  table.SetText(c, 0, "abd");
  Bytes ka(keys.GetKeySize()), kb(keys.GetKeySize()), kc(keys.GetKeySize());
  keys.MakeKey(a.data(), ka.data());
  keys.MakeKey(b.data(), kb.data());
  keys.MakeKey(c.data(), kc.data());
  EXPECT_EQ(keys.CompareKeys(ka.data(), kb.data()), 0);
  EXPECT_EQ(keys.CompareKeys(kb.data(), kc.data()), -1);
}

TEST(BTreeTree, ARootSplitKeepsTheRootNumberAndHalvesTheEntries) {
  // With four entries to a leaf, the fifth insert splits [1 2 3 5] into [1 2] and [3 4 5]. The
  // root keeps its page number, which callers hold, and becomes a node above two leaves. Entry 0
  // needs no real key, since whatever sorts below the separator 3 belongs to the left child.
  IntTree tree(4);
  // The fifth entry lands inside the page: an entry added at its end would
  // start a page of its own instead (btree_growth_test.cpp).
  for (std::int32_t v : {1, 2, 3, 5, 4}) tree.Insert(v);
  HeldBTreePage root = tree.Take(tree.Tree().root);
  EXPECT_TRUE(root->IsRoot());
  EXPECT_FALSE(root->IsLeaf());
  ASSERT_EQ(root->GetEntryCount(), 2);
  EXPECT_EQ(Bytes(root->EntryAt(0), root->EntryAt(0) + 5), Bytes(5, 0)) << "entry 0 key is zero";
  HeldBTreePage left = tree.Take(root->ChildAt(0));
  HeldBTreePage right = tree.Take(root->ChildAt(1));
  EXPECT_EQ(left->GetEntryCount(), 2);
  EXPECT_EQ(right->GetEntryCount(), 3);
  EXPECT_EQ(left->GetNextPage(), right->GetPageNo());
  EXPECT_EQ(right->GetPriorPage(), left->GetPageNo());
  EXPECT_EQ(left->GetPriorPage(), -1);
  EXPECT_EQ(right->GetNextPage(), -1);
  EXPECT_EQ(root->CompareKeyAt(tree.Key(3).data(), 1), 0) << "separator is the right page's first key";
}

TEST(BTreeTree, APageEmptiedBesideAnExactlyFullSiblingMerges) {
  IntTree tree(4);
  for (std::int32_t v : {1, 2, 3, 5, 4}) tree.Insert(v);  // [1 2] [3 4 5]
  for (std::int32_t v : {-2, 0}) tree.Insert(v);           // [-2 0 1 2] exactly full
  // The left leaf is full with 4 entries. Deleting 3 and 4 leaves 6 and then 5 entries in the two
  // leaves, too many for one page. Only deleting 5 brings the sum to 4, which just fits.
  for (std::int32_t v : {3, 4, 5}) ASSERT_TRUE(tree.Delete(v));
  TreeShape shape = tree.Check();
  EXPECT_EQ(shape.pages, 2) << "root and the one remaining leaf";
  EXPECT_EQ(tree.Values(), (std::vector<std::int32_t>{-2, 0, 1, 2}));

  // The root now has a single entry: every key leads to its only child,
  // including the one equal to entry 0's all-zero key.
  HeldBTreePage root = tree.Take(tree.Tree().root);
  ASSERT_EQ(root->GetEntryCount(), 1);
  KeySearch outcome = KeySearch::kFound;
  // Key 0 is five zero bytes, the same as entry 0's key, yet it must not count as found there: the
  // answer is 1, one past the only entry.
  EXPECT_EQ(root->FindKeyPosition(tree.Key(0).data(), 1, KeyMatch::kAny, outcome), 1);
  EXPECT_EQ(outcome, KeySearch::kNotFound);
  TQBXKeyPath path;
  for (SearchCondition condition : {SearchCondition::kEqual, SearchCondition::kLess, SearchCondition::kGreater,
                                    SearchCondition::kLessOrEqual, SearchCondition::kGreaterOrEqual}) {
    EXPECT_TRUE(tree.Tree().ops.Seek(tree.Tree().root, true, path, condition, tree.Key(0).data()))
        << "condition " << static_cast<int>(condition);
  }
  // Removes the value whose key equals the root's zero entry, to show that the descent through a
  // single-child root also works for deletion.
  EXPECT_TRUE(tree.Delete(0));
  EXPECT_TRUE(tree.Delete(-2));
  EXPECT_EQ(tree.Values(), (std::vector<std::int32_t>{1, 2}));
}

// NULL keys sort below every value: a range open towards them takes them in,
// as the cursor's range test does.
TEST(BTreeTree, SeeksWithoutALowerBoundTakeInNullKeys) {
  IntTree tree(4);
  // Six NULLs overflow a leaf of four, so their run spans more than one page and the seeks below
  // must find its ends across leaves.
  for (int i = 0; i < 6; ++i) {
    TQBXKeyPath path;
    tree.Tree().ops.InsertKey(tree.Tree().root, tree.NullKey().data(), path, Reference(i).data());
  }
  for (std::int32_t v : {5, 7}) tree.Insert(v);
  TQBXKeyPath path;
  Bytes key(5);
  ASSERT_TRUE(tree.Tree().ops.Seek(tree.Tree().root, true, path, SearchCondition::kLess, tree.Key(6).data()));
  tree.Tree().ops.ReadKey(path, key.data());
  EXPECT_EQ(key[0], 1) << "the first entry below 6 is a NULL";
  ASSERT_TRUE(tree.Tree().ops.Seek(tree.Tree().root, false, path, SearchCondition::kLessOrEqual,
                                   tree.Key(4).data()));
  tree.Tree().ops.ReadKey(path, key.data());
  EXPECT_EQ(key[0], 1) << "only NULLs lie at or below 4";
  EXPECT_FALSE(tree.Tree().ops.Seek(tree.Tree().root, true, path, SearchCondition::kGreater,
                                    tree.Key(7).data()));
  // A NULL bound is just a key: NULLs meet "greater or equal NULL".
  ASSERT_TRUE(tree.Tree().ops.Seek(tree.Tree().root, true, path, SearchCondition::kGreaterOrEqual,
                                   tree.NullKey().data()));
  tree.Tree().ops.ReadKey(path, key.data());
  EXPECT_EQ(key[0], 1);
}

TEST(BTreeTree, BackwardGreaterSeekOnHigherKeysAnswersTheLastEntry) {
  IntTree tree(4);
  for (std::int32_t v : {10, 20, 30}) tree.Insert(v);
  TQBXKeyPath path;
  ASSERT_TRUE(tree.Tree().ops.Seek(tree.Tree().root, false, path, SearchCondition::kGreater, tree.Key(1).data()));
  // A backward seek answers the last entry that meets the condition. All three values are above 1,
  // so it ends at 30, entry 2, and not at 10, where the bound itself would fall.
  EXPECT_EQ(path.Last().entry, 2);
}

TEST(BTreeTree, PathErrorsAndStepsAtTheEnds) {
  IntTree tree(4);
  TQBXKeyPath empty;
  Bytes reference(6);
  EXPECT_EQ(RaisedCode([&] { tree.Tree().ops.ReadReference(empty, reference.data()); }), 20068);
  EXPECT_EQ(RaisedCode([&] { tree.Tree().ops.NextKeyPath(empty); }), 20069);
  EXPECT_EQ(RaisedCode([&] { tree.Tree().ops.PriorKeyPath(empty); }), 20069);
  // Twenty entries need at least five leaves, so a step off either end has to look through the
  // upper levels before it can answer false.
  for (std::int32_t v = 0; v < 20; ++v) tree.Insert(v);
  TQBXKeyPath path;
  ASSERT_TRUE(tree.Tree().ops.Last(tree.Tree().root, path));
  // The copy is taken before the step, because NextKeyPath works on the path in place.
  const TQBXKeyPath at_end = path;
  EXPECT_FALSE(tree.Tree().ops.NextKeyPath(path));
  EXPECT_EQ(TQBXKeyPath::Compare(path, at_end), 0) << "a failed step leaves the path";
  ASSERT_TRUE(tree.Tree().ops.First(tree.Tree().root, path));
  EXPECT_FALSE(tree.Tree().ops.PriorKeyPath(path));
}

TEST(BTreeKeyPath, CompareAndRelativePosition) {
  TQBXKeyPath a, b;
  // Each level is pushed as page number, entry and entry count, root first. The root level decides
  // the comparison: entry 0 comes before entry 1, although on the leaf level a stands at 3 and b
  // at 0.
  a.Push(7, 0, 2);
  a.Push(8, 3, 4);
  b.Push(7, 1, 2);
  b.Push(9, 0, 4);
  EXPECT_EQ(TQBXKeyPath::Compare(a, b), -1);
  EXPECT_EQ(TQBXKeyPath::Compare(b, a), 1);
  EXPECT_EQ(TQBXKeyPath::Compare(a, a), 0);
  // Each level divides the share its parent entry covers. Entry 0 of 2 starts at 0 and covers a
  // half, and entry 3 of 4 adds three quarters of that half: 3/8. For b it is 1/2 plus nothing.
  EXPECT_DOUBLE_EQ(a.GetRelativePosition(), 3.0 / 8.0);
  EXPECT_DOUBLE_EQ(b.GetRelativePosition(), 0.5);
  TQBXKeyPath shallow;
  shallow.Push(7, 0, 2);
  // Paths can be compared only within one tree: a different depth and a different root page each
  // raise an error of their own.
  EXPECT_EQ(RaisedCode([&] { TQBXKeyPath::Compare(a, shallow); }), 20051);
  TQBXKeyPath other_root;
  other_root.Push(6, 0, 2);
  other_root.Push(8, 3, 4);
  EXPECT_EQ(RaisedCode([&] { TQBXKeyPath::Compare(a, other_root); }), 20052);
  EXPECT_TRUE(a.ContainsPage(8));
  EXPECT_FALSE(a.ContainsPage(9));
}

TEST(BTreeKeyPath, MoreThanThirtyTwoLevelsAreRefused) {
  TQBXKeyPath path;
  // Filling all kMaxLevels levels must succeed. Only the push after them throws.
  for (int i = 0; i < TQBXKeyPath::kMaxLevels; ++i) path.Push(i, 0, 1);
  EXPECT_THROW(path.Push(99, 0, 1), ERangeError);
}

}  // namespace
}  // namespace qbx::testing
