// The map rotation window.
#include "app/forms/map_rotation_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include <algorithm>

#include "config/maps/custom_map_files.h"
#include "config/maps/standard_maps.h"
#include "host/gui/button.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/label.h"
#include "host/gui/list_box.h"
#include "host/gui/message_presenter.h"
#include "host/gui/radio_group.h"

namespace app::forms {
namespace {

// A map name must fit a MapNames entry with its terminator.
constexpr std::size_t kMaxMapNameBytes = sizeof(config::ConfigRecord::MapNames[0]) - 1;

// Returns void so that the handlers can report and leave in a single return statement.
void NoMapSelected() { host::ShowMessage("No Map Selected", "Selection"); }

}  // namespace

TForm8::TForm8(config::ConfigRecord& record) : host::Form("Map Rotation Setup"), record_(record) {
  auto* standard = new QGroupBox("Standard Maps", this);
  StandardMapsList = new host::ListBox({config::kStandardMaps.begin(), config::kStandardMaps.end()}, standard);
  AddStandardButton = new host::Button(">>", standard);
  auto* standard_layout = new QVBoxLayout(standard);
  standard_layout->addWidget(StandardMapsList);
  standard_layout->addWidget(AddStandardButton);

  auto* custom = new QGroupBox("Custom Maps", this);
  CustomMapsList = new host::ListBox({}, custom);
  CustomMapFolder = new host::FileOpenEdit("Custom Map Folder", "", custom, host::FileOpenEdit::Browses::kFolder);
  AddCustomButton = new host::Button(">>", custom);
  auto* custom_layout = new QVBoxLayout(custom);
  custom_layout->addWidget(CustomMapFolder);
  custom_layout->addWidget(CustomMapsList);
  custom_layout->addWidget(AddCustomButton);

  auto* selected = new QGroupBox(this);
  // The number is the selected index and not a count; -1 stands for no selection, as in
  // RefreshSelectedLabel.
  SelectedMapsLabel = new host::Label("Selected Maps (-1)", selected);
  SelectedMapsList = new host::ListBox({}, selected);
  SelectedMapsList->AddPopupItem("Move Up", [this] { MoveUpClick(); });
  SelectedMapsList->AddPopupItem("Move Down", [this] { MoveDownClick(); });
  SelectedMapsList->AddPopupItem("Delete", [this] { DeleteClick(); });
  auto* selected_layout = new QVBoxLayout(selected);
  selected_layout->addWidget(SelectedMapsLabel);
  selected_layout->addWidget(SelectedMapsList);

  RotationTypeGroup = new host::RadioGroup("Rotaion Type", {"Fixed Rotation", "Random"}, 0, this);
  OKButton = new host::Button("OK", this);

  auto* layout = new QGridLayout(this);
  layout->addWidget(standard, 0, 0);
  layout->addWidget(custom, 1, 0);
  layout->addWidget(selected, 0, 1, 2, 1);
  layout->addWidget(RotationTypeGroup, 2, 0);
  layout->addWidget(OKButton, 2, 1);

  AddStandardButton->OnClick = [this] { AddStandardClick(); };
  StandardMapsList->OnDblClick = [this] { AddStandardClick(); };
  AddCustomButton->OnClick = [this] { AddCustomClick(); };
  CustomMapsList->OnDblClick = [this] { AddCustomClick(); };
  CustomMapFolder->OnChange = [this] { CustomMapFolderChange(); };
  OKButton->OnClick = [this] { OKClick(); };
  // These four events update the label at once. LabelTimer repeats the update while the window is
  // shown, which also covers moves and deletions, whose handlers do not refresh the label
  // themselves.
  SelectedMapsList->OnSelectionChange = [this] { RefreshSelectedLabel(); };
  SelectedMapsList->OnClick = [this] { RefreshSelectedLabel(); };
  SelectedMapsList->OnDblClick = [this] { RefreshSelectedLabel(); };
  SelectedMapsList->OnEnter = [this] { RefreshSelectedLabel(); };
  LabelTimer.OnTimer = [this] { RefreshSelectedLabel(); };
  SetClientSize(640, 560);
}

// Replaces whatever the list held, including changes not yet copied to the record.
void TForm8::FillSelectedMaps() {
  SelectedMapsList->clear();
  // The count comes from the record and is not trusted as an array bound: -5 gives an empty list,
  // and a count above kMaxMaps reads just the kMaxMaps entries that exist.
  const int count = std::clamp(record_.MapCount, 0, config::kMaxMaps);
  for (int index = 0; index < count; ++index) SelectedMapsList->Add(config::ReadFixedText(record_.MapNames[index]));
  RefreshSelectedLabel();
}

void TForm8::CopySelectedMapsToRecord() {
  // The list is held to the record's size when maps are added.
  const int count = std::min(SelectedMapsList->Count(), config::kMaxMaps);
  // Both counts are set together so that they stay equal. Names past the new count are left in
  // MapNames: going from five maps to three keeps entries 3 and 4, which FillSelectedMaps then
  // ignores.
  record_.MapCount = record_.MapCountCopy = count;
  for (int index = 0; index < count; ++index) {
    config::WriteFixedText(record_.MapNames[index], SelectedMapsList->Item(index));
  }
}

// Starts only the label updates. The list is not refilled from the record here; that takes a call
// to FillSelectedMaps.
void TForm8::FormShow() { LabelTimer.SetEnabled(true); }

// Copies the list on any close, not just after "OK", so closing the window does not cancel changes
// to the rotation.
void TForm8::FormClose() {
  CopySelectedMapsToRecord();
  LabelTimer.SetEnabled(false);
}

// Appends at the end of the rotation and leaves the source list as it is. Duplicates are not
// checked, so the same map can be added several times.
void TForm8::AddFrom(const host::ListBox& list) {
  const int index = list.ItemIndex();
  if (index < 0) return NoMapSelected();
  const std::string name = list.Item(index);
  // Checked before adding, because CopySelectedMapsToRecord would silently leave out whatever lies
  // beyond kMaxMaps.
  if (SelectedMapsList->Count() >= config::kMaxMaps) {
    return host::ShowMessage("The rotation holds at most 128 maps", "Selection");
  }
  // Refuses the name instead of letting it be cut to another, possibly nonexistent map: 127 bytes
  // still fit beside the terminator, 128 do not.
  if (name.size() > kMaxMapNameBytes) {
    return host::ShowMessage("The map name is longer than 127 characters", "Selection");
  }
  SelectedMapsList->Add(name);
}

void TForm8::AddStandardClick() { AddFrom(*StandardMapsList); }

void TForm8::AddCustomClick() { AddFrom(*CustomMapsList); }

void TForm8::CustomMapFolderChange() {
  // Replaces the whole list with the files of the new folder. Maps already in the rotation stay
  // there, since SelectedMapsList holds its own copies of the names.
  CustomMapsList->SetItems(config::ListCustomMapFiles(CustomMapFolder->Filename()));
}

void TForm8::MoveUpClick() {
  const int index = SelectedMapsList->ItemIndex();
  if (index < 0) return NoMapSelected();
  // The first map, index 0, has no neighbour above and stays put without a message.
  if (index > 0) SelectedMapsList->Exchange(index, index - 1);
}

void TForm8::MoveDownClick() {
  const int index = SelectedMapsList->ItemIndex();
  if (index < 0) return NoMapSelected();
  // With three maps, index 1 changes places with index 2, while index 2 is the last and stays.
  if (index < SelectedMapsList->Count() - 1) SelectedMapsList->Exchange(index, index + 1);
}

void TForm8::DeleteClick() {
  const int index = SelectedMapsList->ItemIndex();
  if (index < 0) return NoMapSelected();
  // The maps behind it move up one place. The record keeps the old rotation until the list is
  // copied on "OK" or on closing.
  SelectedMapsList->Delete(index);
}

void TForm8::OKClick() {
  // Closing the window copies the list again through FormClose; the second copy writes the same
  // values.
  CopySelectedMapsToRecord();
  close();
}

void TForm8::RefreshSelectedLabel() {
  // The index counts from zero, so selecting the third map shows "Selected Maps (2)".
  SelectedMapsLabel->SetCaption("Selected Maps (" + std::to_string(SelectedMapsList->ItemIndex()) + ")");
}

}  // namespace app::forms
