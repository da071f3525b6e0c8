// What the game-server simulator read from the manager: it appends every
// command to the file named by TVN_SIM_COMMAND_LOG.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstddef>
#include <string>

#include "platform/files.h"

namespace app::forms::testing {

// The commands logged at path, waiting up to two seconds for at least
// `bytes` of them while the window's events run.
inline std::string CommandsLoggedAt(const std::string& path, std::size_t bytes) {
  std::string contents;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 2000) {
    contents.clear();
    platform::ReadWholeFile(path, &contents, nullptr);
    if (contents.size() >= bytes) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return contents;
}

}  // namespace app::forms::testing
