// The random rounds of the search against brute force (search_brute_force.h).
#include "tests/engine/support/search_brute_force.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

#include "engine/core/cursor/record_bitmap.h"
#include "tests/engine/support/expr_tree_text.h"

namespace qbx::search_testing {

using testing_support::AttachedCursor;
using testing_support::TreeText;

// Draws random rows, indexes, ranges and filters, puts each question both to a SearchPath and to a
// plain scan of the stored records, and fails where the answers differ. RunRandomRounds sets
// index, range and filter on the path's cursor; Walk then reads rows through the path, while
// Expected works out the same list from the records. Both depend on that cursor state, so it must
// be set before either runs. Locating, searching and going to a key are checked against Expected
// as well. A new filter also invalidates the cursor's RecordSet, so that rows chosen under the
// previous filter are not reused.
void TableSearchPath::SetFilter(const std::string& text, bool case_insensitive) {
  cursor_.FilterTextExpression = std::make_shared<TQBXExpression>();
  cursor_.FilterTextExpression->ParseFilter(&cursor_, text, case_insensitive, false);
  cursor_.RecordSet->SetValid(false);
}

void TableSearchPath::SetRange(const std::uint8_t* start, const std::uint8_t* end,
                               bool start_exclusive, bool end_exclusive, std::int32_t start_count,
                               std::int32_t end_count) {
  cursor_.SetRange(start, end, start_exclusive, end_exclusive, start_count, end_count);
}

// Builds from the bottom up: fields first, then the record manager, then the indexes that name
// those fields, and last the cursor that attaches to the finished table. The cursor repeats the
// fields with the same names, types and sizes, because its buffers are inserted into the table and
// compared with stored records.
SearchBruteForceTest::SearchBruteForceTest() : table_(std::make_unique<SearchTable>(&database_)) {
  auto fields = testing_support::MakeFieldDefs(
      {{"A", kAdvInteger}, {"B", kAdvInteger}, {"C", kAdvInteger}, {"S", kAdvVarchar, 6}});
  table_->SetFieldDefs(*fields);
  table_->CreateRecordManager(0);
  TQBXIndexDefs indexes;
  // Comparisons of A go to the first index led by A: IAB.
  AddIndexDef(indexes, "IAB", {{"A"}, {"B"}});
  AddIndexDef(indexes, "IA", {{"A"}});
  AddIndexDef(indexes, "IB", {{"B", true}});
  AddIndexDef(indexes, "IAC", {{"A"}, {"C", true}});
  AddIndexDef(indexes, "IS", {{"S", false, true}});
  // The unique index limits what the rounds may insert: two rows must not share a value of C.
  AddIndexDef(indexes, "IC", {{"C"}}).Unique = true;
  table_->SetIndexDefs(indexes);
  cursor_ = std::make_unique<AttachedCursor>(*table_, session_);
  cursor_->AddField("A", kAdvInteger);
  cursor_->AddField("B", kAdvInteger);
  cursor_->AddField("C", kAdvInteger);
  cursor_->AddField("S", kAdvVarchar, 6);
  cursor_->Finish();
  cursor_->RecordSet = std::make_shared<TQBXRecordBitmap>(table_.get());
}

// Returns the new definition so that the caller can set further properties, as the constructor
// does with Unique for IC.
TQBXIndexDef& SearchBruteForceTest::AddIndexDef(TQBXIndexDefs& defs, const std::string& name,
                                                const std::vector<TQBXIndexColumn>& columns) {
  TQBXIndexDef& index = defs.AddIndexDef();
  index.Name = name;
  index.Columns = columns;
  return index;
}

std::int32_t SearchBruteForceTest::IndexID(const std::string& name) {
  return table_->IndexDefs().GetItem(table_->IndexDefs().IndexOfName(name)).ObjectID;
}

// The result is dereferenced unchecked, so the ID must belong to an existing index; callers test
// HasIndex first.
const TQBXIndexDef& SearchBruteForceTest::IndexDef(std::int32_t id) {
  return *static_cast<const TQBXIndexDef*>(table_->IndexDefs().FindByObjectID(id));
}

void SearchBruteForceTest::UseIndex(SearchPath& path, const std::string& name) {
  path.Cursor().IndexName = name;
  // -1 means no index. Name and ID are set together so that they agree.
  path.Cursor().IndexObjectID = name.empty() ? -1 : IndexID(name);
}

// A NULL is made by leaving the field as InitRecord left it. An empty text is therefore never
// stored as a value of its own.
void SearchBruteForceTest::SetValues(std::uint8_t* buffer, std::int32_t a, std::int32_t b,
                                     std::int32_t c, const std::string& s) {
  cursor_->InitRecord(buffer, false);
  const std::pair<const char*, std::int32_t> ints[] = {{"A", a}, {"B", b}, {"C", c}};
  for (const auto& [name, v] : ints) {
    if (v != kNull) cursor_->SetInt(name, v, buffer);
  }
  if (!s.empty()) cursor_->SetText("S", s, buffer);
}

TQBXRecordID SearchBruteForceTest::Insert(std::int32_t a, std::int32_t b, std::int32_t c,
                                          const std::string& s) {
  QBXMemPtr buffer = cursor_->AllocRecordBuffer();
  SetValues(buffer.get(), a, b, c, s);
  return table_->Insert(buffer.get());
}

std::vector<std::int32_t> SearchBruteForceTest::Walk(SearchPath& path) {
  TQBXCursor& cursor = path.Cursor();
  std::vector<std::int32_t> pages;
  // Both flags are reset so that the first kGetNext starts at the first row, wherever an earlier
  // search left the cursor.
  cursor.AtBOF = true;
  cursor.AtEOF = false;
  while (path.GetRecord(kGetNext) == kGetRecordOk) {
    // The unary plus yields a temporary value, so push_back binds its reference to that and not to
    // the member.
    pages.push_back(+cursor.RecordID.PageNo);
    const auto& stored = table_->Records().records.at(+cursor.RecordID.PageNo).data;
    EXPECT_EQ(0, std::memcmp(stored.data(), cursor.RecordBuffer, stored.size()));
  }
  return pages;
}

// Tests each stored record without help from an index, then sorts the survivors. It reads the
// range and filter from the cursor, so it answers for whatever is set at the moment of the call.
std::vector<std::int32_t> SearchBruteForceTest::Expected(TQBXCursor& cursor,
                                                         TQBXExpression* expression) {
  std::vector<std::int32_t> pages;
  for (const auto& [page, stored] : table_->Records().records) {
    const std::uint8_t* record = stored.data.data();
    bool ok = true;
    for (TQBXExpression* e : {expression, cursor.FilterTextExpression.get()}) {
      // A missing expression or filter accepts every row, and once one has refused the row the
      // other is not evaluated.
      if (e == nullptr || !ok) continue;
      e->SetRecordBuffer(record);
      ok = e->EvaluateBoolean();
    }
    if (ok && cursor.HasIndex()) {
      const TQBXIndexDef& index = IndexDef(cursor.IndexObjectID);
      if (cursor.RangeStartKey != nullptr) {
        // Only the leading RangeStartFieldCount columns count. On IAB with start key (3, 4) and a
        // count of 1, a row (3, 1) compares as 0: an inclusive start keeps it, an exclusive start
        // drops every row with A = 3.
        const int c = CompareByIndex(table_->FieldDefs(), index, record, cursor.RangeStartKey,
                                     cursor.RangeStartFieldCount);
        ok = cursor.RangeStartExclusive ? c > 0 : c >= 0;
      }
      if (ok && cursor.RangeEndKey != nullptr) {
        const int c = CompareByIndex(table_->FieldDefs(), index, record, cursor.RangeEndKey,
                                     cursor.RangeEndFieldCount);
        ok = cursor.RangeEndExclusive ? c < 0 : c <= 0;
      }
    }
    if (ok) pages.push_back(page);
  }
  if (cursor.HasIndex()) {
    const TQBXIndexDef& index = IndexDef(cursor.IndexObjectID);
    // Without an index the rows keep the order of the record container. With one, the stable sort
    // keeps that order among rows with equal keys, so ties have one definite expected order too.
    std::stable_sort(pages.begin(), pages.end(), [&](std::int32_t x, std::int32_t y) {
      return CompareByIndex(table_->FieldDefs(), index, table_->Records().records.at(x).data.data(),
                            table_->Records().records.at(y).data.data(), 0) < 0;
    });
  }
  return pages;
}

void SearchBruteForceTest::RunRandomRounds(SearchPath& path) {
  TQBXCursor& cursor = path.Cursor();
  // The fixed seed lets a failing round be repeated with the same build. Adding or removing a draw
  // changes everything drawn after it.
  std::mt19937 random(20261213);
  // Gives 0 to n - 1; n must be positive.
  auto pick = [&](std::int32_t n) { return static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(n)); };
  // The empty text comes first so that 1 + pick(7) skips it in filters, while pick(8) includes it
  // for rows and keys, where it means NULL.
  const std::vector<std::string> texts = {"", "a", "ab", "AB", "Ab", "b", "B", "abc"};
  const std::vector<std::string> ops = {"=", "<", ">", "<=", ">=", "<>"};
  const std::vector<std::string> cursor_indexes = {"", "IA", "IB", "IAC", "IAB", "IS", "IC"};
  // One value in eight is NULL, the others run from 0 to spread - 1.
  auto value = [&](std::int32_t spread) { return pick(8) == 0 ? kNull : pick(spread); };
  auto term = [&]() {
    const std::int32_t field = pick(4);
    const std::string op = ops[static_cast<std::size_t>(pick(6))];
    if (field == 3) return "S " + op + " '" + texts[static_cast<std::size_t>(1 + pick(7))] + "'";
    const std::string name = field == 0 ? "A" : (field == 1 ? "B" : "C");
    // The constants start at -1, below every stored number. For A and B they run from -1 to 5
    // against stored values 0 to 5, so some comparisons match no row or all non-NULL rows.
    return name + " " + op + " " + std::to_string(pick(field == 2 ? 40 : 7) - 1);
  };
  // Equalities of one field joined by OR, as a filter of listed names is.
  auto equalities = [&]() {
    const std::int32_t field = pick(4);
    auto equality = [&]() {
      if (field == 3) return "S = '" + texts[static_cast<std::size_t>(1 + pick(7))] + "'";
      const std::string name = field == 0 ? "A" : (field == 1 ? "B" : "C");
      return name + " = " + std::to_string(pick(field == 2 ? 40 : 7) - 1);
    };
    std::string text = equality();
    // Adds one to three further equalities of the same field, two to four in all; the same value
    // may come up twice.
    for (std::int32_t n = 1 + pick(3); n > 0; --n) text += " OR " + equality();
    return text;
  };
  auto filter = [&]() {
    if (pick(4) == 0) return equalities();
    std::string text = term();
    for (std::int32_t n = pick(4); n > 0; --n) text += " AND " + term();
    return text;
  };
  std::int32_t compared = 0;
  for (std::int32_t round = 0; round < 200; ++round) {
    // Rows are replaced in rounds 0, 30, 60 and so on, so each set of rows meets many combinations
    // of index, range and filter.
    if (round % 30 == 0) {
      table_->Records().EmptyRecords(0);
      std::vector<std::int32_t> cs(40);
      for (std::int32_t n = 0; n < 40; ++n) cs[static_cast<std::size_t>(n)] = n;
      // Shuffling the numbers 0 to 39 gives each row its own C in random order, which the unique
      // index IC needs. At most 39 rows are inserted, so the list does not run out.
      std::shuffle(cs.begin(), cs.end(), random);
      for (std::int32_t n = 0, count = 10 + pick(30); n < count; ++n) {
        Insert(value(6), value(6), cs[static_cast<std::size_t>(n)], texts[static_cast<std::size_t>(pick(8))]);
      }
      ++table_->version;
    }
    // Expected takes no notice of the estimate mode: it may change how the table searches, but not
    // which rows come back.
    table_->estimate_mode = static_cast<EstimateMode>(pick(3));
    UseIndex(path, cursor_indexes[static_cast<std::size_t>(pick(7))]);
    path.SetRange(nullptr, nullptr, false, false, 0, 0);
    QBXMemPtr start = cursor_->AllocKeyBuffer();
    QBXMemPtr end = cursor_->AllocKeyBuffer();
    // A range is made of index columns, so it is tried only with an index, and then in about half
    // the rounds.
    if (cursor.HasIndex() && pick(2) == 0) {
      const std::int32_t columns = static_cast<std::int32_t>(IndexDef(cursor.IndexObjectID).Columns.size());
      const std::uint8_t* keys[2] = {nullptr, nullptr};
      std::int32_t counts[2] = {0, 0};
      bool exclusive[2] = {false, false};
      for (const int side : {0, 1}) {
        // Each side stays open a third of the time, which gives ranges with one bound, both or
        // none.
        if (pick(3) == 0) continue;
        std::uint8_t* buffer = side == 0 ? start.get() : end.get();
        SetValues(buffer, value(6), value(6), pick(40), texts[static_cast<std::size_t>(pick(8))]);
        keys[side] = buffer;
        // Uses between one column and all of them, so keys on a leading part of the index are
        // covered too.
        counts[side] = 1 + pick(columns);
        exclusive[side] = pick(2) == 0;
      }
      path.SetRange(keys[0], keys[1], exclusive[0], exclusive[1], counts[0], counts[1]);
    }
    const bool case_insensitive = pick(2) == 0;
    const std::string text = filter();
    path.SetFilter(text, case_insensitive);
    cursor.KeepScanOrder = pick(4) == 0;
    // Taken before the walk, to be compared with the tree after it.
    const std::string tree = TreeText(cursor.FilterTextExpression->Root());
    SCOPED_TRACE("filter " + text + (case_insensitive ? " (ci)" : "") + " index '" +
                 cursor.IndexName + "' range " + std::to_string(cursor.RangeStartKey != nullptr) +
                 std::to_string(cursor.RangeEndKey != nullptr) + " estimate " +
                 std::to_string(static_cast<int>(table_->estimate_mode)));

    std::vector<std::int32_t> actual = Walk(path);
    // The comparisons come back, possibly in another order.
    std::string after = TreeText(cursor.FilterTextExpression->Root());
    std::string before = tree;
    // Sorting the characters ignores the order of the comparisons but still shows one that was
    // lost, added or changed.
    std::sort(after.begin(), after.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(after, before);
    std::vector<std::int32_t> expected = Expected(cursor, nullptr);
    // With KeepScanOrder the rows need not come in index order, so only the set of rows is
    // compared.
    if (cursor.KeepScanOrder) {
      std::sort(actual.begin(), actual.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(actual, expected);
    compared += static_cast<std::int32_t>(expected.size());

    // Locating must find the first match in the cursor's order, so the scan order may no longer
    // replace it.
    cursor.KeepScanOrder = false;
    TQBXExpression locate;
    locate.ParseFilter(&cursor, term(), case_insensitive, false);
    // The locate condition applies on top of the filter and range still set on the cursor.
    const std::vector<std::int32_t> located = Expected(cursor, &locate);
    cursor.AtBOF = true;
    EXPECT_EQ(table_->LocateRecord(cursor, &locate), !located.empty());
    if (!located.empty()) {
      EXPECT_EQ(+cursor.RecordID.PageNo, located.front());
    }
    TQBXRecordID any;
    // With stop_at_first any matching row is a right answer, so the test asks only that the row is
    // among the located ones, not that it is the first.
    const bool found =
        table_->Search(cursor, {.expression = &locate, .out_position = &any, .stop_at_first = true});
    EXPECT_EQ(found, !located.empty());
    if (found) {
      EXPECT_NE(std::find(located.begin(), located.end(), +any.PageNo), located.end());
    }

    if (cursor.HasIndex()) {
      QBXMemPtr key = cursor_->AllocKeyBuffer();
      SetValues(key.get(), value(6), value(6), pick(40), texts[static_cast<std::size_t>(pick(8))]);
      const std::int32_t columns = static_cast<std::int32_t>(IndexDef(cursor.IndexObjectID).Columns.size());
      const std::int32_t count = 1 + pick(columns);
      const auto type = static_cast<SearchCondition>(1 + pick(5));  // kEqual .. kGreaterOrEqual
      cursor.GotoKeyBuffer = key.get();
      cursor.GotoKeyFieldCount = count;
      std::int32_t first = -1;
      // The first row in cursor order that meets the condition is the target. On IAB with key (3,
      // 2), a count of 1 and kGreater, rows with A = 3 compare as 0 and are passed over, so the
      // target is the first row with A above 3 that filter and range admit.
      for (const std::int32_t page : Expected(cursor, nullptr)) {
        const int c = CompareByIndex(table_->FieldDefs(), IndexDef(cursor.IndexObjectID),
                                     table_->Records().records.at(page).data.data(), key.get(), count);
        using C = SearchCondition;
        const bool meets = type == C::kEqual         ? c == 0
                           : type == C::kLess        ? c < 0
                           : type == C::kGreater     ? c > 0
                           : type == C::kLessOrEqual ? c <= 0
                                                     : c >= 0;
        if (meets) {
          first = page;
          break;
        }
      }
      // Kept because a GotoKey that finds nothing must leave the cursor on the row where it was.
      const TQBXRecordID before_goto = cursor.RecordID;
      const bool went = path.GotoKey(type);
      EXPECT_EQ(went, first != -1) << "GotoKey type " << static_cast<int>(type) << " count " << count;
      EXPECT_EQ(+cursor.RecordID.PageNo, went ? first : before_goto.PageNo);
      // Cleared while key still exists, since its buffer is freed at the end of this block.
      cursor.GotoKeyBuffer = nullptr;
      cursor.GotoKeyFieldCount = 0;
    }
    // Ends the range before the start and end buffers of this round are freed.
    path.SetRange(nullptr, nullptr, false, false, 0, 0);
  }
  // Guards against rounds that agree only because nearly all their results are empty.
  EXPECT_GT(compared, 300);
}

}  // namespace qbx::search_testing
