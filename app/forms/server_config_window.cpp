// The server configuration window.
#include "app/forms/server_config_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "host/gui/combo_box.h"

namespace app::forms {

TForm2::TForm2() : host::Form("Server Config") {
  auto* group = new QGroupBox("Game Settings", this);
  GameModeList = new host::ComboBox({"Death Match", "Team Death Match", "Capture the Diamond", "Uprising"},
                                    kDefaultGameMode, group);
  auto* fields = new QFormLayout(group);
  fields->addRow("Game Mode", GameModeList);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addStretch();
  SetClientSize(420, 300);
}

int TForm2::GameModeIndex() const { return GameModeList->ItemIndex(); }

}  // namespace app::forms
