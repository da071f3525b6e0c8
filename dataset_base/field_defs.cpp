/*
 * Keeps the list of column definitions and makes field objects from them. Update has the dataset
 * run InitFieldDefs unless the list is marked as current, and CreateField turns one definition
 * into a field that the caller owns and that has no dataset yet. The definitions sit behind unique
 * pointers, so a reference from Add or Find stays valid while the list grows, but not after Clear
 * or Assign.
 */
#include "dataset_base/field_defs.h"

#include "dataset_base/binary_fields.h"
#include "dataset_base/database_error.h"
#include "dataset_base/dataset.h"
#include "dataset_base/date_fields.h"
#include "dataset_base/numeric_fields.h"
#include "dataset_base/text_fields.h"
#include "platform/casing.h"

namespace host {

std::unique_ptr<TField> TFieldDef::CreateField() const {
  std::unique_ptr<TField> field;
  switch (DataType) {
    case ftString:
    case ftFixedChar:
      field = std::make_unique<TStringField>(Size, DataType);
      break;
    case ftWideString:
      field = std::make_unique<TWideStringField>(Size);
      break;
    case ftSmallint:
      field = std::make_unique<TSmallintField>();
      break;
    case ftInteger:
      field = std::make_unique<TIntegerField>();
      break;
    case ftWord:
      field = std::make_unique<TWordField>();
      break;
    case ftAutoInc:
      field = std::make_unique<TAutoIncField>();
      break;
    case ftLargeint:
      field = std::make_unique<TLargeintField>();
      break;
    case ftBoolean:
      field = std::make_unique<TBooleanField>();
      break;
    case ftFloat:
      field = std::make_unique<TFloatField>();
      break;
    case ftCurrency:
      field = std::make_unique<TCurrencyField>();
      break;
    case ftDate:
      field = std::make_unique<TDateField>();
      break;
    case ftTime:
      field = std::make_unique<TTimeField>();
      break;
    case ftDateTime:
      field = std::make_unique<TDateTimeField>();
      break;
    case ftTimeStamp:
      field = std::make_unique<TSQLTimeStampField>();
      break;
    case ftBytes:
      field = std::make_unique<TBytesField>(Size);
      break;
    case ftVarBytes:
      field = std::make_unique<TVarBytesField>(Size);
      break;
    case ftBlob:
    case ftTypedBinary:
    case ftParadoxOle:
    case ftDBaseOle:
      // Four types share this class, so the field is told which of them it holds.
      field = std::make_unique<TBlobField>(DataType);
      break;
    case ftMemo:
    case ftFmtMemo:
      field = std::make_unique<TMemoField>();
      break;
    case ftGraphic:
      field = std::make_unique<TGraphicField>();
      break;
    default:
      // Types without a case, such as ftUnknown and ftBCD, end here before any field is made.
      throw DatabaseError(
          FormatText("Field '%s' is of an unknown type", {Name}));
  }
  field->SetFieldName(Name);
  field->SetFieldNo(FieldNo);
  field->Required = Required;
  return field;
}

void TFieldDefs::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TFieldDefs*>(&source);
  // A source of another class is ignored without an error. Self-assignment must stop here, because
  // the clear below would destroy the definitions to be copied.
  if (other == nullptr || other == this) return;
  defs_.clear();
  // Copies each definition with its FieldNo; Updated and the owning dataset stay as they were.
  for (const auto& def : other->defs_) defs_.push_back(std::make_unique<TFieldDef>(*def));
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
  TFieldDef& def = AddFieldDef();
  def.Name = name;
  def.DataType = type;
  def.Size = size;
  def.Required = required;
  return def;
}

TFieldDef& TFieldDefs::AddFieldDef() {
  defs_.push_back(std::make_unique<TFieldDef>());
  // Count already includes the new entry, so the first definition gets number 1.
  defs_.back()->FieldNo = Count();
  return *defs_.back();
}

// Updated keeps its value, so Update will not refill a list that is still marked as current.
void TFieldDefs::Clear() { defs_.clear(); }

int TFieldDefs::IndexOf(const std::string& name) const {
  const std::string wanted = platform::UpperUtf8(name);
  for (int i = 0; i < Count(); ++i) {
    // Add does not refuse duplicate names; of several equal ones the first is found.
    if (platform::UpperUtf8(defs_[i]->Name) == wanted) return i;
  }
  return -1;
}

TFieldDef& TFieldDefs::Find(const std::string& name) const {
  const int index = IndexOf(name);
  if (index < 0) throw DatabaseError(FormatText("Field '%s' not found", {name}), dataset_);
  return *defs_[index];
}

void TFieldDefs::Update() {
  if (Updated || dataset_ == nullptr) return;
  dataset_->InitFieldDefs();
  // Set only after InitFieldDefs returns, so an exception from it skips this line and a later call
  // can ask again.
  Updated = true;
}

}  // namespace host
