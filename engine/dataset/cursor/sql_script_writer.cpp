/*
 * Builds the SQL text that recreates a cursor's table: its definition, its secondary indexes and
 * its records as INSERT statements, each part chosen by an option. One writer object lives for a
 * single call and appends to one string in the order the statements have to run. Definitions come
 * from the cursor's field, index and constraint lists, while the records come from walking the
 * cursor itself. Helper functions turn values into SQL literals, and both column defaults and
 * inserted values go through them. The walk borrows the cursor, so its buffer and position are put
 * back at the end, also when an exception leaves it.
 */
#include "engine/dataset/cursor/sql_script_writer.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/base/name_case.h"
#include "engine/core/expressions/expr_functions.h"
#include "engine/core/sql_text/sql_quoting.h"
#include "engine/core/values/binary_text.h"
#include "engine/core/values/datetime_encoding.h"
#include "engine/core/values/day_numbers.h"
#include "engine/core/values/var_bytes.h"
#include "engine/core/values/variant.h"
#include "platform/format_settings.h"

namespace qbx {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kIndent = "\t";
// Stands for "no upper limit" in a field definition; AutoIncClause writes it as NOMAXVALUE instead
// of as a number.
constexpr std::int64_t kNoMaxAutoIncValue = INT64_MAX;
// Indexed directly by a field's BlobCompressionAlgorithm, so the order of the names must follow
// the numbering of the algorithms.
constexpr std::string_view kCompressionNames[] = {"NONE", "ZLIB", "BZIP", "PPM"};

// --- value texts ------------------------------------------------------------

// The fewest significant digits (from the type's usual precision up to the
// ones that always suffice) that read back as the same value, so a script
// neither loses nor invents digits.
template <typename Float>
std::string RoundTripFloatText(Float value, int usual_digits, int exact_digits) {
  // The double 0.1 + 0.2 shows the search: 15 and 16 digits both give 0.3, which reads back as
  // another double, so the loop ends and 17 digits give 0.30000000000000004. A plain 0.1 already
  // returns at 15 digits.
  for (int digits = usual_digits; digits < exact_digits; ++digits) {
    std::string text = platform::FormatFloatGeneral(value, digits, '.');
    const std::optional<long double> back = platform::ParseFloat(text);
    // The parsed long double is narrowed to Float before comparing; at full width, the text 0.1
    // would differ from the double 0.1 and the short form would be refused. A NaN equals nothing,
    // itself included, so it falls through to the last return.
    if (back && static_cast<Float>(*back) == value) return text;
  }
  return platform::FormatFloatGeneral(value, exact_digits, '.');
}

std::string CurrencyText(double value) {
  // Currency is counted in ten-thousandths. Rounding comes before the integer cast because the
  // cast truncates: 19.99 is stored slightly low, gives 199899.99999999998 units, and would lose
  // one without it.
  const long double units = std::nearbyint(static_cast<long double>(value) * 10000.0L);
  return platform::FormatCurrencyUnits(static_cast<std::int64_t>(units), '.');
}

std::string ToDateText(TDateTime value) {
  const CalendarDate date = DecodeDate(value);
  const TimeOfDay time = DecodeTime(value);
  // The parts must stay in the order the format mask names them, month before day. Nothing is
  // padded: 5 March 2024, 09:07:00.000 becomes TODATE('3/5/2024 9:7:0:0','M/D/YYYY H24:N:S:Z').
  // The fixed mask keeps the script independent of local date settings.
  return "TODATE('" + std::to_string(date.month) + "/" + std::to_string(date.day) + "/" +
         std::to_string(date.year) + " " + std::to_string(time.hour) + ":" +
         std::to_string(time.minute) + ":" + std::to_string(time.second) + ":" +
         std::to_string(time.msec) + "','M/D/YYYY H24:N:S:Z')";
}

std::string BlobLiteral(const std::uint8_t* bytes, std::int32_t length) {
  // Base64 uses no quote character, so the text can stand between quotes without escaping. The
  // bytes 1, 2, 3 become TOBLOB ('AQID',MIME64).
  return "TOBLOB ('" + EncodeBase64(bytes, length) + "',MIME64)";
}

// The content alone, without the stored length word; no bytes at all is
// NULL, as for an empty BLOB (SQL has no literal of no bytes that is not).
std::string VarBytesLiteral(const TQBXVariant& value) {
  const std::vector<std::uint8_t> content = VarBytesContent(value.Data(), value.DataSize());
  if (content.empty()) return "NULL";
  return BlobLiteral(content.data(), static_cast<std::int32_t>(content.size()));
}

// A present value's literal; bytes and large objects as TOBLOB.
std::string ValueText(const TQBXVariant& value) {
  // NULL is settled before the type is looked at, so the getters below are asked for present
  // values alone.
  if (value.IsNull()) return "NULL";
  switch (value.DataType()) {
    case kBaseChar:
    case kBaseString:
    case kBaseWideChar:
    case kBaseWideString:
      return QuoteSQLString(value.GetAsString());
    case kBaseInt8:
    case kBaseInt16:
    case kBaseInt32:
    case kBaseInt64:
    case kBaseUInt8:
    case kBaseUInt16:
    case kBaseUInt32:
      return std::to_string(value.GetAsLargeInt());
    case kBaseSingle: return RoundTripFloatText(value.GetAsSingle(), 7, 9);
    case kBaseFloat: return RoundTripFloatText(value.GetAsDouble(), 15, 17);
    case kBaseExtended: return RoundTripFloatText(value.GetAsExtended(), 18, 21);
    case kBaseCurrency: return CurrencyText(value.GetAsCurrency());
    // Dates and times are widened to a full date and time so that one literal form serves all
    // three types. The mask needs all its parts, so a pure date or time also carries the half it
    // does not use.
    case kBaseDate: return ToDateText(DateNumberToDateTime(value.GetAsDateNumber()));
    case kBaseTime: return ToDateText(TimeMSecsToDateTime(value.GetAsTimeMSecs()));
    case kBaseDateTime: return ToDateText(TimeStampRecToDateTime(value.GetAsTimeStampRec()));
    // Keywords rather than the settings' "True"/"False", which may be translated.
    case kBaseLogical: return value.GetAsBoolean() ? "TRUE" : "FALSE";
    case kBaseBytes:
      return BlobLiteral(value.Data(), value.DataSize());
    case kBaseVarBytes:
      return VarBytesLiteral(value);
    default:
      return value.GetAsString();
  }
}

// A BLOB value read whole: its bytes without the terminator the read adds.
std::string BlobValueText(const TQBXVariant& value) {
  if (value.IsNull()) return "NULL";
  // Wide memos end in a two-byte terminator, the other types in one byte. A memo holding "abc" has
  // DataSize 4 and gives length 3; an empty one gives 0 and is written as NULL, so the script does
  // not tell empty and NULL BLOBs apart.
  const std::int32_t terminator = value.DataType() == kBaseWideMemo ? 2 : 1;
  const std::int32_t length = value.DataSize() - terminator;
  if (length <= 0) return "NULL";
  return BlobLiteral(value.Data(), length);
}

// --- the writer ---------------------------------------------------------------

class ScriptWriter {
 public:
  // The three definition lists are dereferenced at once, so the cursor must already have them.
  // They are held by reference, as are the cursor and the options, and must outlive the writer.
  ScriptWriter(TQBXCursor& cursor, const TQBXSQLScriptOptions& options)
      : cursor_(cursor),
        options_(options),
        fields_(*cursor.TableFieldDefs),
        indexes_(*cursor.CursorIndexDefs),
        constraints_(*cursor.CursorConstraintDefs) {
    // Set in the body because Name reads options_. With brackets on, an in-memory table Orders
    // becomes MEMORY [Orders], the prefix staying outside the brackets.
    table_ = (cursor.InMemory ? "MEMORY " : "") + Name(cursor.TableName);
  }

  // Call it once per writer: the finished script is moved out at the end. The table has to come
  // before the indexes and records that refer to it.
  std::string Write() {
    if (options_.CreateTable) {
      if (options_.DropTableFirst) script_ += "DROP TABLE " + table_ + " CASCADE;" + Break();
      WriteCreateTable();
    }
    if (options_.CreateIndexes) {
      for (std::int32_t i = 0; i < indexes_.GetCount(); ++i) {
        const TQBXIndexDef& index = indexes_.GetIndexDef(i);
        // The primary index is written as the PRIMARY KEY clause inside CREATE TABLE; creating it
        // here as well would define it twice. With CreateTable off, the script leaves it out.
        if (index.Primary) continue;
        if (options_.DropIndexesFirst) {
          // IF EXISTS lets the script run on a table that lacks the index, such as one created
          // just above by the same script.
          script_ += "DROP INDEX IF EXISTS " + table_ + "." + Name(index.Name) + ";" + Break();
        }
        WriteCreateIndex(index);
      }
    }
    if (options_.InsertRecords) WriteInserts();
    // script_ is a member, so a plain return would copy the whole text; the explicit move avoids
    // that.
    return std::move(script_);
  }

 private:
  static std::string Break() { return std::string(kLineBreak); }

  // A name as written: bare, or bracketed with every "]" doubled so that no
  // name can close its brackets early.
  std::string Name(std::string_view name) const {
    if (!options_.BracketNames) return std::string(name);
    std::string text = "[";
    for (const char c : name) {
      // The extra bracket goes in before the character itself: a]b becomes [a]]b].
      if (c == ']') text.push_back(']');
      text.push_back(c);
    }
    return text + "]";
  }

  template <typename Item, typename Text>
  static std::string Joined(const std::vector<Item>& items, std::string_view separator,
                            Text text) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out += separator;
      out += text(items[i]);
    }
    return out;
  }

  std::string IndexColumn(const TQBXIndexColumn& column) const {
    std::string text = Name(column.FieldName);
    if (column.Descending) text += " DESC";
    if (column.CaseInsensitive) text += " NOCASE";
    return text;
  }

  std::string ConstraintColumns(const std::vector<TQBXConstraintColumn>& columns) const {
    return std::string("(")
        .append(Joined(columns, ", ", [&](const TQBXConstraintColumn& c) { return Name(c.Name); }))
        .append(")");
  }

  // The clause brings its own leading space and is empty for a rule not listed, so calls can be
  // chained directly: DELETE with kRuleCascade gives " ON DELETE CASCADE".
  static std::string RuleClause(std::string_view action, std::uint8_t rule) {
    std::string_view what;
    switch (rule) {
      case kRuleCascade: what = "CASCADE"; break;
      case kRuleSetNull: what = "SET NULL"; break;
      case kRuleSetDefault: what = "SET DEFAULT"; break;
      case kRuleNoAction: what = "NO ACTION"; break;
      default: return {};
    }
    return " ON " + std::string(action) + " " + std::string(what);
  }

  // Unlike RuleClause, the result has no leading space; WriteCreateTable puts one before it. A
  // match type not listed adds no words.
  static std::string MatchClause(std::uint8_t match) {
    switch (match) {
      case kMatchFull: return "MATCH FULL";
      case kMatchPartial: return "MATCH PARTIAL";
      default: return {};
    }
  }

  std::string AutoIncClause(const TQBXFieldDef& field) const {
    std::string text = " AUTOINC (" + std::string(GetSQLNameOfAdvancedType(field.AdvancedType)) +
                       " INITIALVALUE " + std::to_string(field.AutoIncInitialValue) +
                       " INCREMENT " + std::to_string(field.AutoIncIncrement);
    // A minimum of 0 counts as none set, while for the maximum the mark is INT64_MAX. A field with
    // minimum 0 and maximum 500 gives NOMINVALUE MAXVALUE 500.
    text += field.AutoIncMinValue != 0 ? " MINVALUE " + std::to_string(field.AutoIncMinValue)
                                       : " NOMINVALUE";
    text += field.AutoIncMaxValue == kNoMaxAutoIncValue
                ? " NOMAXVALUE"
                : " MAXVALUE " + std::to_string(field.AutoIncMaxValue);
    text += field.AutoIncCycled ? " CYCLED" : " NOCYCLED";
    return text + ")";
  }

  std::string FieldClause(const TQBXFieldDef& field) const {
    std::string text = Name(field.Name) + " ";
    if (IsAutoIncAdvancedType(field.AdvancedType)) {
      text += AutoIncClause(field);
    } else {
      text += GetSQLNameOfAdvancedType(field.AdvancedType);
      // String and bytes types are the ones written with a length; for other types field.Size does
      // not appear in the script.
      if (IsStringAdvancedType(field.AdvancedType) || IsBytesAdvancedType(field.AdvancedType)) {
        text += " (" + std::to_string(field.Size) + ")";
      }
    }
    if (IsBlobAdvancedType(field.AdvancedType)) {
      const std::uint8_t algorithm = field.BlobCompressionAlgorithm;
      // The check guards the array read: an algorithm number of 4 or more is past the table and is
      // written as NONE.
      const std::string_view name = algorithm < std::size(kCompressionNames)
                                        ? kCompressionNames[algorithm]
                                        : kCompressionNames[0];
      text += " BLOBBLOCKSIZE " + std::to_string(field.BlobBlockSize) +
              " BLOBCOMPRESSIONALGORITHM " + std::string(name) + " BLOBCOMPRESSIONMODE " +
              std::to_string(field.BlobCompressionMode);
    }
    if (!field.DefaultValue.IsNull()) text += " DEFAULT " + ValueText(field.DefaultValue);
    // Both sides are upper-cased, so a constraint finds its field even when the two spell the name
    // in different case.
    const std::string field_name = UpperName(field.Name);
    for (std::int32_t i = 0; i < constraints_.GetCount(); ++i) {
      const TQBXConstraintDef& constraint = constraints_.GetConstraintDef(i);
      if (constraint.Kind == kConstraintNotNull) {
        // Kind is what makes this downcast valid, since static_cast checks nothing at run time; a
        // new branch must test Kind first too.
        const auto& rule = static_cast<const TQBXConstraintDefNotNull&>(constraint);
        if (UpperName(rule.Reference3.Name) == field_name) text += " NOT NULL";
      } else if (constraint.Kind == kConstraintCheck) {
        const auto& check = static_cast<const TQBXConstraintDefCheck&>(constraint);
        if (UpperName(check.Reference3.Name) != field_name) continue;
        // Either bound may be missing, and each is written on its own, so a check with just a
        // minimum gives MINVALUE alone.
        if (!check.MinValue.IsNull()) text += " MINVALUE " + ValueText(check.MinValue);
        if (!check.MaxValue.IsNull()) text += " MAXVALUE " + ValueText(check.MaxValue);
      }
    }
    return text;
  }

  void WriteCreateTable() {
    script_ += "CREATE TABLE " + table_ + " (" + Break();
    for (std::int32_t i = 0; i < fields_.GetCount(); ++i) {
      if (i > 0) script_.append(",").append(Break());
      script_ += std::string(kIndent) + FieldClause(fields_.GetFieldDef(i));
    }
    // Keys continue the list the fields began. Each puts its comma in front of itself, which
    // relies on at least one field having been written before.
    for (std::int32_t i = 0; i < indexes_.GetCount(); ++i) {
      const TQBXIndexDef& index = indexes_.GetIndexDef(i);
      if (!index.Primary) continue;
      script_.append(",").append(Break());
      script_ += "PRIMARY KEY " + Name(index.Name) + " (" +
                 Joined(index.Columns, ", ", [&](const TQBXIndexColumn& c) { return IndexColumn(c); }) +
                 ")";
    }
    for (std::int32_t i = 0; i < constraints_.GetCount(); ++i) {
      const TQBXConstraintDef& constraint = constraints_.GetConstraintDef(i);
      // NOT NULL and check constraints were already written with their fields by FieldClause, so
      // foreign keys alone are taken here.
      if (constraint.Kind != kConstraintForeignKey) continue;
      const auto& key = static_cast<const TQBXConstraintDefForeignKey&>(constraint);
      script_.append(",").append(Break());
      script_ += "FOREIGN KEY " + Name(key.Name) + " " +
                 ConstraintColumns(key.Columns) + " REFERENCES " + Name(key.Reference1.Name) +
                 " " + MatchClause(key.MatchType) + RuleClause("DELETE", key.DeleteRule) +
                 RuleClause("UPDATE", key.UpdateRule);
    }
    script_ += Break() + ");" + Break();
  }

  void WriteCreateIndex(const TQBXIndexDef& index) {
    script_ += std::string("CREATE ") + (index.Unique ? "UNIQUE " : "") + "INDEX " +
               Name(index.Name) + " ON " + table_ + " (" + Break();
    for (std::size_t i = 0; i < index.Columns.size(); ++i) {
      if (i > 0) script_.append(",").append(Break());
      script_.append(kIndent).append(IndexColumn(index.Columns[i]));
    }
    script_ += Break() + ");" + Break();
  }

  // Field numbers the INSERTs write, and the column list that goes with them.
  void ChooseInsertColumns(std::vector<std::int32_t>& numbers, std::string& column_list) const {
    // The column list stays empty while all fields are written, as the values then follow the
    // table's own field order. With fields ID, Photo (a BLOB) and Name, BLOB values off and
    // brackets off, numbers becomes 0, 2 and the list "(ID, Name) ", with the trailing space
    // WriteInsert expects.
    bool left_out_blobs = false;
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < fields_.GetCount(); ++i) {
      const TQBXFieldDef& field = fields_.GetFieldDef(i);
      if (!options_.IncludeBlobValues && IsBlobAdvancedType(field.AdvancedType)) {
        left_out_blobs = true;
        continue;
      }
      numbers.push_back(i);
      names.push_back(Name(field.Name));
    }
    if (left_out_blobs) {
      column_list = std::string("(")
                        .append(Joined(names, ", ", [](const std::string& n) { return n; }))
                        .append(") ");
    }
  }

  // Writes the record the cursor stands on. The values follow the order of numbers, which must
  // match column_list; ChooseInsertColumns fills both in the same pass.
  void WriteInsert(const std::vector<std::int32_t>& numbers, const std::string& column_list) {
    script_ += "INSERT INTO " + table_ + " " + column_list + "VALUES (" + Break();
    TQBXVariant value;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      const TQBXFieldDef& field = fields_.GetFieldDef(numbers[i]);
      // A BLOB is read through its stream, which is freed again right away.
      cursor_.GetFieldValue(value, numbers[i], true, true);
      if (i > 0) script_.append(",").append(Break());
      // The field's type decides, not the value's: a BLOB read through its stream carries a
      // terminator that BlobValueText cuts off and ValueText would encode as content.
      script_.append(kIndent).append(IsBlobAdvancedType(field.AdvancedType) ? BlobValueText(value)
                                                                            : ValueText(value));
    }
    script_ += Break() + ");" + Break();
  }

  // Reads the records into a buffer of its own, so the caller's record and
  // position come back whatever happens.
  void WriteInserts() {
    std::vector<std::int32_t> numbers;
    std::string column_list;
    ChooseInsertColumns(numbers, column_list);
    // The position is saved before the buffer is exchanged or the cursor moved, while it still
    // describes where the caller stood.
    TQBXCursorPositionPtr position = cursor_.SavePosition();
    std::uint8_t* const caller_buffer = cursor_.RecordBuffer;
    // Declared before restore, so it is destroyed after it: the cursor has the caller's buffer
    // back before this one is freed.
    QBXMemPtr buffer = cursor_.AllocRecordBuffer();
    struct Restore {
      TQBXCursor& cursor;
      TQBXCursorPositionPtr& position;
      std::uint8_t* buffer;
      // Runs on normal return and on an exception from a read alike. The caller's buffer goes back
      // first, so the position is restored with that buffer in place, not the temporary one.
      ~Restore() {
        cursor.RecordBuffer = buffer;
        cursor.RestorePosition(*position);
      }
    } restore{cursor_, position, caller_buffer};
    cursor_.RecordBuffer = buffer.get();
    cursor_.FreeBlobs(false);
    // Starting before the first record makes the first kGetNext land on it. The cursor's filter,
    // range and index are left as they are, so the script holds the records the cursor itself
    // would step through, in its order.
    cursor_.SetBOF();
    while (cursor_.GetRecord(kGetNext) == kGetRecordOk) WriteInsert(numbers, column_list);
  }

  TQBXCursor& cursor_;
  const TQBXSQLScriptOptions& options_;
  const TQBXFieldDefs& fields_;
  const TQBXIndexDefs& indexes_;
  const TQBXConstraintDefs& constraints_;
  std::string table_;   // the table name as every statement writes it
  std::string script_;  // built up in script order
};

}  // namespace

// Each call uses a fresh writer, so no text carries over between scripts. When records are
// included the cursor is moved during the call, so nothing else may use it meanwhile.
std::string WriteTableSQLScript(TQBXCursor& cursor, const TQBXSQLScriptOptions& options) {
  return ScriptWriter(cursor, options).Write();
}

}  // namespace qbx
