/*
 * Grows a join tree in place: a node that is already referred to becomes the join, and its former
 * content moves into a new left child.
 */
#include "engine/sql/select/table_reference.h"

#include <utility>

#include "engine/core/expressions/expression.h"

namespace qbx {

// Defined here, where TQBXExpression is complete, as the unique_ptr to it needs for deletion.
TQBXTableReference::TQBXTableReference() = default;
TQBXTableReference::~TQBXTableReference() = default;

void TQBXTableReference::AddJoin(std::unique_ptr<TQBXTableReference> right, std::uint8_t join_type,
                                 std::unique_ptr<TQBXExpression> on_condition,
                                 std::unique_ptr<std::vector<std::string>> using_columns,
                                 bool natural) {
  auto left = std::make_unique<TQBXTableReference>();
  left->IsJoin = IsJoin;
  left->SessionName = SessionName;
  left->DatabaseName = DatabaseName;
  left->TableName = TableName;
  left->Alias = Alias;
  left->Password = Password;
  left->InMemory = InMemory;
  left->Natural = Natural;
  left->JoinType = JoinType;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->UsingColumns = std::move(UsingColumns);
  left->OnCondition = std::move(OnCondition);
  // Left was emptied above, so the new child can take its place. The names were copied, not moved,
  // and so remain readable on the join node.
  Left = std::move(left);
  IsJoin = true;
  Right = std::move(right);
  JoinType = join_type;
  Natural = natural;
  UsingColumns = std::move(using_columns);
  OnCondition = std::move(on_condition);
}

}  // namespace qbx
