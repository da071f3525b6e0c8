// A file dialog presenter that answers from a script and records every
// request, installing itself for its lifetime. For tests of windows.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/gui/file_dialogs.h"

namespace host {

class ScriptedFileDialogPresenter : public FileDialogPresenter {
 public:
  ScriptedFileDialogPresenter() { InstallFileDialogPresenter(this); }
  ~ScriptedFileDialogPresenter() override { InstallFileDialogPresenter(nullptr); }
  ScriptedFileDialogPresenter(const ScriptedFileDialogPresenter&) = delete;
  ScriptedFileDialogPresenter& operator=(const ScriptedFileDialogPresenter&) = delete;

  // The next answer: a path, or nothing for a cancelled dialog.
  void Answer(std::optional<std::string> path) { answers.push_back(std::move(path)); }

  std::optional<std::string> Choose(const FileDialogRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::deque<std::optional<std::string>> answers;  // given in order; cancel when none is left
  std::vector<FileDialogRequest> requests;         // in the order asked
};

}  // namespace host
