// The map rotation window ("Map Rotation Setup"): the standard and custom map
// lists, the selected maps in rotation order with their popup menu, the
// rotation type, and "OK". The selected list reaches the record on "OK" and
// whenever the window closes; the rotation type only on Save.
#pragma once

#include "config/record/config_record.h"
#include "host/gui/form.h"
#include "host/gui/timer.h"

namespace host {
class Button;
class FileOpenEdit;
class Label;
class ListBox;
class RadioGroup;
}  // namespace host

namespace app::forms {

class TForm8 : public host::Form {
 public:
  // record receives the selected maps; borrowed, it must outlive the window.
  explicit TForm8(config::ConfigRecord& record);

  // Empties the selected list and adds the record's maps 0 .. MapCount - 1.
  void FillSelectedMaps();
  // MapCount, MapCountCopy and MapNames from the selected list.
  void CopySelectedMapsToRecord();

  // Handlers.
  void FormShow() override;
  void FormClose() override;
  void AddStandardClick();  // ">>" and double-click of "Standard Maps"
  void AddCustomClick();    // ">>" and double-click of "Custom Maps"
  void CustomMapFolderChange();
  void MoveUpClick();
  void MoveDownClick();
  void DeleteClick();
  void OKClick();
  void RefreshSelectedLabel();

  // Owned by the window.
  host::ListBox* StandardMapsList;     // "Standard Maps"
  host::ListBox* CustomMapsList;       // "Custom Maps": the folder's ".tvnmap" files
  host::FileOpenEdit* CustomMapFolder; // "Custom Map Folder"
  host::ListBox* SelectedMapsList;     // "Selected Maps"
  host::Label* SelectedMapsLabel;      // "Selected Maps (<index>)"
  host::RadioGroup* RotationTypeGroup; // "Rotaion Type": 0 fixed, 1 random
  host::Button* AddStandardButton;
  host::Button* AddCustomButton;
  host::Button* OKButton;
  host::Timer LabelTimer{100, false};  // runs while the window is shown

 private:
  // Adds the list's selected entry to the rotation, or says why not.
  void AddFrom(const host::ListBox& list);

  config::ConfigRecord& record_;
};

}  // namespace app::forms
