// A subquery's query: its own lexer and query expression statement.
#include "engine/sql/select/subquery_query.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/sql_text/sql_lexer.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/select/outer_reference_check.h"
#include "engine/sql/select/query_expression.h"
#include "engine/sql/statements/autoinc_table_opener.h"
#include "engine/sql/statements/distinct_spill_table.h"
#include "engine/sql/statements/sql_messages.h"
#include "dataset_base/field.h"

namespace qbx {

namespace {

// Parses its text on construction, executes it on the first Open and keeps the result for every
// later read. The members that read rows need an earlier Open, as result_ is null until then; only
// Eof allows for that.
class TQBXSelectSubQuery final : public TQBXSubQueryQuery {
 public:
  explicit TQBXSelectSubQuery(const TQBXSubQuerySetup& setup)
      : lexer_(setup.SQLText, setup.Params),
        context_{nullptr,        setup.DatabaseName, setup.SessionName,    setup.InMemory,
                 setup.Params,   AutoIncTableOpener(), DistinctSpillTables()} {
    // Moves the lexer onto the statement; the parse on the next line starts from its current
    // token.
    lexer_.NextStatement();
    statement_ = TQBXSQLCommand::Create<TQBXSQLUnion>(lexer_, context_);
    sql_messages::RejectTextAfterStatement(lexer_);
    // A subquery that depended on the outer row could not reuse a single result, which is what
    // Open does.
    RejectOuterReferences(static_cast<const TQBXSQLUnion&>(*statement_));
  }

  // Only the first call runs the statement. Later calls rewind the same result, so opening it
  // again for another outer row costs no second execution.
  void Open() override {
    if (result_ != nullptr) {
      result_->First();
      return;
    }
    TQBXStatementRun run;
    statement_->Execute(context_, run);
    result_ = statement_->GetResultDataSet();
    if (result_ == nullptr) throw EQBXException::Create(10848, "Subquery returns no rows");
    result_->First();
  }
  // Does nothing, so that the result survives for the next Open.
  void Close() override {}
  bool Eof() override { return result_ == nullptr || result_->Eof(); }
  void Next() override { result_->Next(); }
  void GetFieldValue(std::int32_t n, TQBXVariant& value) override {
    result_->GetFieldValue(value, n, TQBXFieldNumbering::kCursorFields, TQBXValueCopy::kCopy);
  }
  std::string FieldName(std::int32_t n) override { return result_->Fields()[n]->FieldName(); }
  // The column is read once and sorted; each test of IN is then a binary
  // search in memory, not a walk of the result.
  void LoadColumn(const std::string& field_name) override {
    // A flag is tested, not whether values_ is empty, so an empty result is not read again. The
    // values stay those of the column asked for first.
    if (!values_loaded_) LoadValues(field_name);
  }
  bool Locate(const std::string& field_name, const TQBXVariant& value) override {
    LoadColumn(field_name);
    // Finds the first value not less than the key, which still has to be tested for equality. With
    // 1, 3, 5 and key 4 it stops at 5, and the answer is false. A key above 5 gives end(), which
    // must not be dereferenced.
    const auto found =
        std::lower_bound(values_.begin(), values_.end(), value,
                         [](const std::unique_ptr<TQBXVariant>& candidate, const TQBXVariant& key) {
                           return Less(*candidate, key);
                         });
    return found != values_.end() && value.Compare(**found, {.raw_codes = true}) == kCompareEqual;
  }

 private:
  void LoadValues(const std::string& field_name) {
    std::int32_t column = 0;
    for (int i = 0; i < result_->FieldCount(); ++i) {
      if (result_->Fields()[i]->FieldName() == field_name) column = i;
    }
    // Walks the result's own cursor and leaves it at the end; Open has to be called before rows
    // are read again.
    for (result_->First(); !result_->Eof(); result_->Next()) {
      auto candidate = std::make_unique<TQBXVariant>();
      GetFieldValue(column, *candidate);
      values_.push_back(std::move(candidate));
    }
    // The order must come from the same Less that Locate searches with, or the binary search would
    // miss values.
    std::sort(values_.begin(), values_.end(),
              [](const std::unique_ptr<TQBXVariant>& a, const std::unique_ptr<TQBXVariant>& b) {
                return Less(*a, *b);
              });
    values_loaded_ = true;
  }

  // NULL lowest, as the comparison without raw codes orders values.
  static bool Less(const TQBXVariant& a, const TQBXVariant& b) {
    return a.Compare(b) == kCompareLess;
  }

  // The statement is built from the lexer and the context, so both are declared before it: they
  // are constructed first and destroyed last.
  TQBXLexer lexer_;
  TQBXSQLContext context_;
  std::unique_ptr<TQBXSQLCommand> statement_;
  TQBXTable* result_ = nullptr;  // the statement's result component once run
  std::vector<std::unique_ptr<TQBXVariant>> values_;
  bool values_loaded_ = false;
};

}  // namespace

TQBXSubQueryFactory SelectSubQueryFactory() {
  return [](const TQBXSubQuerySetup& setup) -> std::unique_ptr<TQBXSubQueryQuery> {
    return std::make_unique<TQBXSelectSubQuery>(setup);
  };
}

}  // namespace qbx
