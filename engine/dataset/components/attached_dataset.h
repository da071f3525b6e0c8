// What a database component needs of a dataset attached to it: the dataset
// layer builds on the components, so the database sees its datasets only
// through this interface, which TQBXDataSet implements.
#pragma once

#include <string>

namespace qbx {

class TQBXDataSet;

class TQBXAttachedDataSet {
 public:
  virtual ~TQBXAttachedDataSet() = default;

  // Closes the dataset (a query also unprepares); closing detaches it from
  // its database, which removes it from the database's list.
  virtual void Disconnect() = 0;
  // The dataset object itself, as record events and callers name it.
  virtual TQBXDataSet& DataSet() = 0;
  // Whether the dataset is a table component (false for a query).
  virtual bool IsTable() const = 0;
  // The session name the dataset asks for its database (empty: "Default").
  virtual const std::string& DataSetSessionName() const = 0;
  // Changes that name, as the property writer does (an automatically
  // named session hands its name to the datasets of its owner).
  virtual void SetDataSetSessionName(const std::string& name) = 0;

 protected:
  TQBXAttachedDataSet() = default;
  TQBXAttachedDataSet(const TQBXAttachedDataSet&) = default;
  TQBXAttachedDataSet& operator=(const TQBXAttachedDataSet&) = default;
};

}  // namespace qbx
