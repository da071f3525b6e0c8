// A fresh temporary folder for one test, removed with everything in it.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <string>

namespace host::testing {

class TempDirectory {
 public:
  std::string Path() const { return dir_.path().toStdString(); }
  std::string File(const std::string& name) const { return Path() + "/" + name; }

 private:
  QTemporaryDir dir_;
};

}  // namespace host::testing
