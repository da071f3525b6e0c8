// The one Qt application every GUI test needs, made on first use.
#pragma once

#include "host/gui/application.h"

namespace host::testing {

inline Application& TestApplication() {
  static int argc = 1;
  static char name[] = "tvn_host_gui_tests";
  static char* argv[] = {name, nullptr};
  static Application application(argc, argv);
  return application;
}

}  // namespace host::testing
