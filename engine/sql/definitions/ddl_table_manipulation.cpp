// The table name, integer and statement-end parsing of the table definition
// statements, and the filling of a table component from what they parsed.
#include "engine/sql/definitions/ddl_table_manipulation.h"

#include <charconv>

#include "engine/core/base/exception.h"
#include "engine/core/base/unique_temp_name.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/dataset/definitions/adv_field_defs.h"
#include "engine/dataset/definitions/index_def_conversion.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/definitions/ddl_errors.h"

namespace qbx {

using namespace ddl_messages;

namespace {

// A table name may be a plain word, a bracketed name or a reserved word.
constexpr TQBXTokenSet kTableNameStartTokens = {tktString, tktBracketedString, tktReservedWord};

// One index into the definitions target names.
void AddIndexTo(TQBXTable& table, TQBXIndexTarget target, const std::string& name,
                const std::string& fields, host::TIndexOptions options,
                const std::string& descending, const std::string& case_insensitive) {
  if (target == TQBXIndexTarget::kNewTable) {
    host::TIndexDef& index = table.IndexDefs().Add(name, fields, options);
    index.DescFields = descending;
    index.CaseInsFields = case_insensitive;
    return;
  }
  TQBXIndexDef index;
  BuildIndexDef(name, fields, options, descending, case_insensitive, table.FieldDefs(),
                table.RestructureFields(), index);
  table.RestructureIndexes().AddIndexDef().Assign(index);
}

}  // namespace

void TQBXDDLTableManipulation::ParseTableName() {
  if (!kTableNameStartTokens.Contains(Token.type)) RaiseAtToken(30230, kTableNameExpected);
  if (IsTokenKeyword(Token, kw::kMemory)) {
    MemoryTable = true;
    ExpectNextToken(kTableNameTokens, 30231, kTableNameExpected);
  }
  TableName = Token.text;
  ReadNextToken();
}

std::int64_t TQBXDDLTableManipulation::ParseInteger() {
  ExpectNextToken(kAnyToken, 30292, kIntegerExpected);
  // A sign lets a script of a descending sequence or a negative bound be
  // read back.
  const bool negative = Token.type == tktString && Token.text == "-";
  if (negative) ExpectNextToken(kAnyToken, 30292, kIntegerExpected);
  if (Token.type != tktInt) RaiseAtToken(30292, kIntegerExpected);
  const std::string text = negative ? "-" + Token.text : Token.text;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    RaiseAtToken(30291, kIntegerExpected);
  }
  return value;
}

void TQBXDDLTableManipulation::CheckStatementEnd() const {
  if (Token.type != tktNone) RaiseAtToken(30246, kUnexpectedToken);
}

void TQBXDDLTableManipulation::RaiseNotSupported() const { RaiseAtToken(30360, kNotSupported); }

void TQBXDDLTableManipulation::CheckNotEnded(std::int32_t code) const {
  if (Token.type == tktNone) {
    throw EQBXException::CreateFmt(code, kUnexpectedEnd, {Token.line, Token.column});
  }
}

std::unique_ptr<TQBXTable> TQBXDDLTableManipulation::BuildTableComponent(
    const TQBXSQLContext& query) const {
  auto table = std::make_unique<TQBXTable>();
  table->SetDatabaseName(query.DatabaseName);
  table->SetSessionName(query.SessionName);
  if (MemoryTable || query.InMemory) table->SetInMemory(true);
  table->SetTableName(TableName);
  table->AdvFieldDefs().Clear();
  for (std::int32_t i = 0; i < Columns.Count(); ++i) {
    CopyFieldDef(table->AdvFieldDefs().Add(), Columns[i]);
  }
  return table;
}

namespace {

// BZIP and PPM take modes 1 to 9 (block size, model order), ZLIB 0 to 9. A
// mode left out becomes the lightest the codec takes; one the codec cannot
// take is refused with the definition, not by every insert after it.
void FitCompressionMode(TQBXAdvFieldDef& field, bool mode_given) {
  constexpr int kHighestMode = 9;
  const TCompressionAlgorithm algorithm = field.BlobCompressionAlgorithm;
  if (algorithm == caNone) return;
  const int lowest = algorithm == caZLIB ? 0 : 1;
  const int mode = field.BlobCompressionMode;
  if (mode >= lowest && mode <= kHighestMode) return;
  if (!mode_given && mode == 0) {
    field.BlobCompressionMode = static_cast<std::uint8_t>(lowest);
    return;
  }
  throw EQBXException::CreateFmt(
      30405, "Compression mode %d of column '%s' is not one its algorithm takes (%d to %d)",
      {mode, field.Name, lowest, kHighestMode});
}

}  // namespace

void TQBXDDLTableManipulation::CopyFieldDef(TQBXAdvFieldDef& target, const TSQLFieldDef& source) {
  target.Name = source.Name;
  if (source.AdvancedTypeGiven) target.DataType = source.AdvancedType;
  if (source.SizeGiven) target.Size = source.Size;
  if (source.RequiredGiven) target.Required = source.Required != 0;
  if (source.IncrementGiven) target.Increment = source.Increment;
  if (source.InitialValueGiven) target.InitialValue = source.InitialValue;
  if (source.MinValueGiven) target.MinValue = source.MinValue;
  if (source.MaxValueGiven) target.MaxValue = source.MaxValue;
  if (source.CycledGiven) target.Cycled = source.Cycled != 0;
  if (source.BlobBlockSizeGiven) target.BlobBlockSize = source.BlobBlockSize;
  if (source.BlobCompressionAlgorithmGiven) {
    target.BlobCompressionAlgorithm = CompressionAlgorithmOfEngineId(source.BlobCompressionAlgorithm);
  }
  if (source.BlobCompressionModeGiven) target.BlobCompressionMode = source.BlobCompressionMode;
  if (source.BlobCompressionAlgorithmGiven || source.BlobCompressionModeGiven) {
    FitCompressionMode(target, source.BlobCompressionModeGiven);
  }
  if (source.DefaultValueGiven) target.DefaultValue.Assign(source.DefaultValue);
  if (source.CheckMinValueGiven) target.CheckMinValue.Assign(source.CheckMinValue);
  if (source.CheckMaxValueGiven) target.CheckMaxValue.Assign(source.CheckMaxValue);
}

std::string TQBXDDLTableManipulation::FreeIndexName(TQBXTable& table, const std::string& prefix) {
  for (;;) {
    std::string name = UniqueTempName(prefix);
    if (table.IndexDefs().IndexOf(name) < 0 && table.RestructureIndexes().FindIndexDef(name) == nullptr) {
      return name;
    }
  }
}

void TQBXDDLTableManipulation::AddPrimaryIndex(TQBXTable& table,
                                               TQBXIndexTarget target) const {
  if (PrimaryKeyColumns.empty()) return;
  std::string name = PrimaryKeyName;
  if (name.empty()) {
    std::string prefix = "C_PK";
    for (const TQBXIndexField& column : PrimaryKeyColumns) prefix += "$" + column.Name;
    name = FreeIndexName(table, prefix);
  }
  // The order and case words are kept, so a primary key read back from a
  // script compares as the one the script was made from.
  AddIndexTo(table, target, name, JoinIndexFieldNames(PrimaryKeyColumns, AnyIndexField, ","),
             host::ixPrimary, JoinIndexFieldNames(PrimaryKeyColumns, IsDescendingField, ";"),
             JoinIndexFieldNames(PrimaryKeyColumns, IsCaseInsensitiveField, ";"));
}

void TQBXDDLTableManipulation::AddUniqueIndexes(TQBXTable& table,
                                                TQBXIndexTarget target) const {
  for (const std::string& column : UniqueColumns) {
    AddIndexTo(table, target, FreeIndexName(table, "C_Unique$" + column), column, host::ixUnique,
               "", "");
  }
}

}  // namespace qbx
