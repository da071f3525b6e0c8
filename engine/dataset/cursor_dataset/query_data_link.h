// TQBXQueryDataLink: the link through which a query follows its master data
// source. When the master opens or moves to another record the query takes
// its parameter values from the master again and runs anew; an edit of a
// master field does not rerun it.
//
// The query component lives in the SQL layer above this one: the link knows
// it as a dataset and a way to refresh its parameters.
#pragma once

#include <functional>
#include <utility>

#include "dataset_base/data_source.h"
#include "dataset_base/dataset.h"

namespace qbx {

class TQBXQueryDataLink : public host::TDetailDataLink {
 public:
  // query is borrowed (it owns the link); refresh_params takes the master's
  // values into the query's parameters and runs it again.
  TQBXQueryDataLink(host::TDataSet& query, std::function<void()> refresh_params)
      : query_(query), refresh_params_(std::move(refresh_params)) {}

  host::TDataSet* GetDetailDataSet() const override { return &query_; }

 protected:
  void ActiveChanged() override;
  void RecordChanged(host::TField* field) override;
  // Posts a pending edit of the query before the master moves.
  void CheckBrowseMode() override;

 private:
  host::TDataSet& query_;                // borrowed: the owner
  std::function<void()> refresh_params_;
};

}  // namespace qbx
