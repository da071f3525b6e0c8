// A message presenter that records every message instead of showing it, and
// installs itself for its lifetime. For tests of windows and handlers.
#pragma once

#include <string>
#include <vector>

#include "host/gui/message_presenter.h"

namespace host {

struct ShownMessage {
  std::string text;
  std::string caption;
};

class RecordingMessagePresenter : public MessagePresenter {
 public:
  RecordingMessagePresenter() { InstallMessagePresenter(this); }
  ~RecordingMessagePresenter() override { InstallMessagePresenter(nullptr); }
  RecordingMessagePresenter(const RecordingMessagePresenter&) = delete;
  RecordingMessagePresenter& operator=(const RecordingMessagePresenter&) = delete;

  void Show(const std::string& text, const std::string& caption) override {
    messages.push_back({text, caption});
  }

  std::vector<ShownMessage> messages;  // in the order shown
};

}  // namespace host
