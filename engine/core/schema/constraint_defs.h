// Constraint definitions (primary key, foreign key, unique, NOT NULL, check,
// foreign-key action) and their list.
//
// Kinds: 0 primary key, 1 foreign key, 2 unique, 3 NOT NULL, 4 check,
// 5 foreign-key action (kept in the referenced table).
//
// Stream forms (little-endian), each after the base part of
// meta_object_defs.h:
//
// NOT NULL (3) and check (4):
//   3 x 4   int32 reference IDs 1, 2, 3
//   3 x     reference names 1, 2, 3, each:
//             1  count c = length + 1
//             c  the length byte, then the characters (so length <= 254)
//   check only: minimum, then maximum, each a TQBXVariant stream form
//
// Unique (2) and primary key (0):
//   3 x 4   int32 reference IDs 1, 2, 3
//   3 x     reference names, each: int32 c = length + 1, then c bytes:
//             the length byte and the characters (length <= 255)
//   4       int32 column count
//   per column: int32 field ObjectID, int32 c = length + 1, c bytes as above
//
// Foreign key (1) and foreign-key action (5):
//   4+n+4   reference 1: int32 name length n, n characters, int32 ID
//   4+n+4   reference 2: the same
//   1       on-delete rule   (0 restrict, 1 cascade, 2 set NULL,
//   1       on-update rule    3 set default, 4 no action)
//   1       match type       (0 simple, 1 full, 2 partial)
//   4       int32 column count
//   per column: int32 field ObjectID, int32 name length n, n characters
//
// List: int32 count, then per definition its kind byte and its form.
//
// References: NOT NULL, check, unique and primary keep reference 1 unused,
// the table name in reference 2 and the field (NOT NULL, check) or the index
// (unique, primary) in reference 3. A foreign key keeps the referenced table
// in reference 1 and its action in reference 2; an action keeps the
// referencing table in reference 1 and its foreign key in reference 2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/schema/meta_object_defs.h"
#include "engine/core/values/variant.h"

namespace qbx {

enum TQBXConstraintKind : std::uint8_t {
  kConstraintPrimaryKey = 0,
  kConstraintForeignKey = 1,
  kConstraintUnique = 2,
  kConstraintNotNull = 3,
  kConstraintCheck = 4,
  kConstraintForeignKeyAction = 5,
};

// Foreign-key rules.
enum TQBXForeignKeyRule : std::uint8_t {
  kRuleRestrict = 0,
  kRuleCascade = 1,
  kRuleSetNull = 2,
  kRuleSetDefault = 3,
  kRuleNoAction = 4,
};

// Foreign-key match types.
enum TQBXForeignKeyMatch : std::uint8_t {
  kMatchSimple = 0,
  kMatchFull = 1,
  kMatchPartial = 2,
};

// What deleting a constraint may take with it.
struct TQBXDeleteConstraintOptions {
  // A foreign key or action leaves its pair in the other table.
  bool keep_pair = false;
  // A primary key that other tables' foreign keys reference goes, and
  // takes those keys with it.
  bool force = false;
};

// A name with an ID: a table, field, index or partner constraint.
struct TQBXConstraintReference {
  std::string Name;
  std::int32_t ID = 0;
};

// One key column: the field's name and ObjectID.
struct TQBXConstraintColumn {
  std::string Name;
  std::int32_t ID = 0;
};

class TQBXConstraintDef : public TQBXMetaObjectDef {
 public:
  explicit TQBXConstraintDef(std::uint8_t kind) : Kind(kind) {}
  std::string_view ClassName() const override { return "TQBXConstraintDef"; }

  const std::uint8_t Kind;
};

// What NOT NULL and check definitions share: three references and their
// stream form (the two kinds differ only in their native codes).
class TQBXConstraintDefFieldRule : public TQBXConstraintDef {
 public:
  void Assign(const TQBXMetaObjectDef& source) override;
  void LoadFromStream(TQBXStream& stream) override;
  void SaveToStream(TQBXStream& stream) const override;
  // Also refuses reference names longer than 254 bytes (their count byte
  // holds the length + 1).
  void Validate() const override;

  TQBXConstraintReference Reference1;  // unused
  TQBXConstraintReference Reference2;  // the table
  TQBXConstraintReference Reference3;  // the field

 protected:
  explicit TQBXConstraintDefFieldRule(std::uint8_t kind);
};

class TQBXConstraintDefNotNull : public TQBXConstraintDefFieldRule {
 public:
  TQBXConstraintDefNotNull() : TQBXConstraintDefFieldRule(kConstraintNotNull) {}
  std::string_view ClassName() const override { return "TQBXConstraintDefNotNull"; }
};

class TQBXConstraintDefCheck : public TQBXConstraintDefFieldRule {
 public:
  TQBXConstraintDefCheck() : TQBXConstraintDefFieldRule(kConstraintCheck) {}
  void Assign(const TQBXMetaObjectDef& source) override;
  void LoadFromStream(TQBXStream& stream) override;
  void SaveToStream(TQBXStream& stream) const override;
  std::string_view ClassName() const override { return "TQBXConstraintDefCheck"; }

  TQBXVariant MinValue;  // NULL: no lower bound
  TQBXVariant MaxValue;  // NULL: no upper bound
};

class TQBXConstraintDefUnique : public TQBXConstraintDef {
 public:
  TQBXConstraintDefUnique() : TQBXConstraintDefUnique(kConstraintUnique) {}
  void Assign(const TQBXMetaObjectDef& source) override;
  void LoadFromStream(TQBXStream& stream) override;
  void SaveToStream(TQBXStream& stream) const override;
  // Also refuses reference and column names longer than 255 bytes.
  void Validate() const override;
  std::string_view ClassName() const override { return "TQBXConstraintDefUnique"; }

  TQBXConstraintReference Reference1;  // unused
  TQBXConstraintReference Reference2;  // the table
  TQBXConstraintReference Reference3;  // the index
  std::vector<TQBXConstraintColumn> Columns;  // in index column order

 protected:
  explicit TQBXConstraintDefUnique(std::uint8_t kind);
};

class TQBXConstraintDefPrimary : public TQBXConstraintDefUnique {
 public:
  TQBXConstraintDefPrimary() : TQBXConstraintDefUnique(kConstraintPrimaryKey) {}
  std::string_view ClassName() const override { return "TQBXConstraintDefPrimary"; }
};

class TQBXConstraintDefForeignKeyAction : public TQBXConstraintDef {
 public:
  TQBXConstraintDefForeignKeyAction()
      : TQBXConstraintDefForeignKeyAction(kConstraintForeignKeyAction) {}
  void Assign(const TQBXMetaObjectDef& source) override;
  void LoadFromStream(TQBXStream& stream) override;
  void SaveToStream(TQBXStream& stream) const override;
  std::string_view ClassName() const override { return "TQBXConstraintDefForeignKeyAction"; }

  TQBXConstraintReference Reference1;  // the other table
  TQBXConstraintReference Reference2;  // the partner constraint
  std::uint8_t DeleteRule = kRuleRestrict;
  std::uint8_t UpdateRule = kRuleRestrict;
  std::uint8_t MatchType = kMatchSimple;
  // The referencing table's key columns, in the order of the referenced
  // table's primary key.
  std::vector<TQBXConstraintColumn> Columns;

 protected:
  explicit TQBXConstraintDefForeignKeyAction(std::uint8_t kind);
};

class TQBXConstraintDefForeignKey : public TQBXConstraintDefForeignKeyAction {
 public:
  TQBXConstraintDefForeignKey() : TQBXConstraintDefForeignKeyAction(kConstraintForeignKey) {}
  std::string_view ClassName() const override { return "TQBXConstraintDefForeignKey"; }
};

class TQBXConstraintDefs : public TQBXMetaObjectDefs {
 public:
  // Copies each source definition by its kind; names are not compared.
  // A kind above 5 raises 30035.
  void Assign(const TQBXMetaObjectDefs& source) override;
  // Reads the list; an unknown kind raises 30316. On failure the list keeps
  // what was read, the definition being read included.
  void LoadFromStream(TQBXStream& stream) override;
  void SaveToStream(TQBXStream& stream) const override;
  void Delete(std::int32_t n) override;
  void Clear() override;
  std::string_view ClassName() const override { return "TQBXConstraintDefs"; }

  // Raises EListError for n outside the list.
  TQBXConstraintDef& GetConstraintDef(std::int32_t n);
  const TQBXConstraintDef& GetConstraintDef(std::int32_t n) const;

  TQBXConstraintDefNotNull& AddNotNull();
  TQBXConstraintDefCheck& AddCheck();
  TQBXConstraintDefPrimary& AddPrimaryKey();
  TQBXConstraintDefUnique& AddUnique();
  TQBXConstraintDefForeignKey& AddForeignKey();
  TQBXConstraintDefForeignKeyAction& AddForeignKeyAction();

  // Whether an action has an on-update (on-delete) rule other than no action.
  bool HasUpdateActions() const;
  bool HasDeleteActions() const;

  bool HasForeignKeys = false;        // a kind 1 definition is in the list
  bool HasForeignKeyActions = false;  // a kind 5 definition is in the list

  // A new, empty definition of the kind; a kind above 5 raises code with
  // "Not implemented yet" (30035) or "Unknown Constraint Type: '%d'" (30316).
  static std::unique_ptr<TQBXConstraintDef> CreateByKind(std::uint8_t kind, std::int32_t code);

 private:
  void RecomputeFlags();
  template <typename T>
  T& AddOfKind();
};

}  // namespace qbx
