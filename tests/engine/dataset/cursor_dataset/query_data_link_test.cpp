// The query data link: a query reruns when its master opens or moves to
// another record, not when a master field is edited, and a pending edit of
// the query is posted before the master moves.
#include <gtest/gtest.h>

#include "engine/dataset/cursor_dataset/query_data_link.h"
#include "dataset_base/data_source.h"
#include "tests/dataset_base/vector_dataset.h"

namespace qbx {
namespace {

using host::testing::VectorDataSet;

struct LinkedQuery {
  LinkedQuery() {
    master.AddRow({1, 10});
    master.AddRow({2, 20});
    query.AddRow({7});
    source.SetDataSet(&master);
  }

  VectorDataSet master{{{"ID", host::ftInteger}, {"Value", host::ftInteger}}};
  VectorDataSet query{{{"N", host::ftInteger}}};
  host::TDataSource source;
  int refreshes = 0;
  TQBXQueryDataLink link{query, [this] { ++refreshes; }};
};

TEST(QueryDataLink, AnActiveQueryRerunsWhenItsMasterOpensOrMoves) {
  LinkedQuery q;
  q.query.Open();
  q.link.SetDataSource(&q.source);
  EXPECT_EQ(q.refreshes, 0);  // the master is still closed
  q.master.Open();
  EXPECT_EQ(q.refreshes, 1);
  q.master.Next();
  EXPECT_EQ(q.refreshes, 2);
  EXPECT_EQ(q.link.GetDetailDataSet(), &q.query);
}

TEST(QueryDataLink, EditingAMasterFieldDoesNotRerunTheQuery) {
  LinkedQuery q;
  q.query.Open();
  q.master.Open();
  q.link.SetDataSource(&q.source);
  q.master.Edit();
  const int before = q.refreshes;
  q.master.FieldByName("Value")->SetAsInteger(11);
  EXPECT_EQ(q.refreshes, before);
}

TEST(QueryDataLink, AClosedQueryIsLeftAlone) {
  LinkedQuery q;
  q.link.SetDataSource(&q.source);
  q.master.Open();
  q.master.Next();
  EXPECT_EQ(q.refreshes, 0);
}

TEST(QueryDataLink, MovingTheMasterPostsThePendingEditOfTheQuery) {
  LinkedQuery q;
  q.query.Open();
  q.master.Open();
  q.link.SetDataSource(&q.source);
  q.query.Edit();
  q.query.FieldByName("N")->SetAsInteger(8);
  q.master.Next();
  EXPECT_EQ(q.query.State(), host::dsBrowse);
  EXPECT_EQ(q.query.FieldByName("N")->AsInteger(), 8);
}

}  // namespace
}  // namespace qbx
