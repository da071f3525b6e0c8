// The one Qt application every GUI test needs, made on first use.
#pragma once

#include "host/gui/application.h"

namespace host::testing {

inline Application& TestApplication() {
  static int argc = 1;
  static char name[] = "tvn_host_gui_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own globals (the input devices that
  // synthetic clicks and window exposure register) are gone before a static
  // application would be, and its destructor would reach them.
  static Application* application = new Application(argc, argv);
  return *application;
}

}  // namespace host::testing
