// TQBXTableReference: one item of a FROM list, or one side of a join. A
// join node owns its two sides; its own name members stay those of the
// leftmost table below it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qbx {

class TQBXExpression;

class TQBXTableReference {
 public:
  TQBXTableReference();
  TQBXTableReference(const TQBXTableReference&) = delete;
  TQBXTableReference& operator=(const TQBXTableReference&) = delete;
  ~TQBXTableReference();

  // Makes this reference a join of what it was (moved into Left) with right.
  void AddJoin(std::unique_ptr<TQBXTableReference> right, std::uint8_t join_type,
               std::unique_ptr<TQBXExpression> on_condition,
               std::unique_ptr<std::vector<std::string>> using_columns, bool natural);

  bool IsJoin = false;
  std::string SessionName;
  std::string DatabaseName;
  std::string TableName;
  std::string Alias;
  std::string Password;
  bool InMemory = false;
  bool Natural = false;
  std::uint8_t JoinType = 0;                 // 0 cross, 1 inner, 2 left, 3 right, 4 full
  std::unique_ptr<TQBXTableReference> Left;  // join nodes only
  std::unique_ptr<TQBXTableReference> Right;
  std::unique_ptr<std::vector<std::string>> UsingColumns;  // USING (...); null without
  std::unique_ptr<TQBXExpression> OnCondition;             // null without ON
};

}  // namespace qbx
