// Collects what Qt's model tester reports, so a fault fails the test
// instead of only being printed.
#pragma once

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

namespace host::testing {

class ModelTesterReports {
 public:
  ModelTesterReports() {
    reports_ = &messages;
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type != QtDebugMsg && type != QtInfoMsg) reports_->push_back(text.toStdString());
    });
  }
  ~ModelTesterReports() {
    qInstallMessageHandler(previous_);
    reports_ = nullptr;
  }
  ModelTesterReports(const ModelTesterReports&) = delete;
  ModelTesterReports& operator=(const ModelTesterReports&) = delete;

  std::vector<std::string> messages;

 private:
  static inline std::vector<std::string>* reports_ = nullptr;
  QtMessageHandler previous_;
};

}  // namespace host::testing
