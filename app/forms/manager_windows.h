// The manager's nine windows, created once in their fixed order (the main
// window first) and kept until the program ends, the saved configurations
// behind the server configuration window, and what start-up does once they
// all exist.
#pragma once

#include <memory>
#include <string>

#include "app/forms/supervisor_services.h"

namespace app::forms {

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;
class TForm8;
class TForm9;
class SavedConfigurations;
class ServerMapCommands;

class ManagerWindows {
 public:
  // Creates TForm1 (which starts the supervision in base_directory), restores
  // its selector from base_directory/"startup.xml", creates TForm2 .. TForm9,
  // hands them to the main window and then loads the selected configuration
  // into the process's configuration record when its file exists.
  ManagerWindows(const std::string& base_directory, const SupervisorServices& services);
  ~ManagerWindows();
  ManagerWindows(const ManagerWindows&) = delete;
  ManagerWindows& operator=(const ManagerWindows&) = delete;

  // Draws the next map of the rotation and sends it to the running server.
  void NextRandomMap();

  TForm1& Form1() { return *form1_; }
  TForm2& Form2() { return *form2_; }
  TForm3& Form3() { return *form3_; }
  TForm4& Form4() { return *form4_; }
  TForm5& Form5() { return *form5_; }
  TForm6& Form6() { return *form6_; }
  TForm7& Form7() { return *form7_; }
  TForm8& Form8() { return *form8_; }
  TForm9& Form9() { return *form9_; }
  SavedConfigurations& Configurations() { return *configurations_; }

 private:
  // The main window is declared first so that it is destroyed last: it
  // borrows the others.
  std::unique_ptr<TForm1> form1_;
  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<TForm3> form3_;
  std::unique_ptr<TForm4> form4_;
  std::unique_ptr<TForm5> form5_;
  std::unique_ptr<TForm6> form6_;
  std::unique_ptr<TForm7> form7_;
  std::unique_ptr<TForm8> form8_;
  std::unique_ptr<TForm9> form9_;
  std::unique_ptr<ServerMapCommands> map_commands_;     // the rotation's commands to the server
  std::unique_ptr<SavedConfigurations> configurations_; // Load, Save and the start-up load
};

}  // namespace app::forms
