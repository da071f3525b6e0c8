// The manager configuration window.
#include "app/forms/manager_config_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "host/gui/check_group.h"
#include "host/gui/spin_edit.h"

namespace app::forms {

TForm3::TForm3() : host::Form("Manager Config") {
  auto* group = new QGroupBox("Server Auto Re-Start", this);
  RestartTimeEdit = new host::SpinEdit(2, 3600, 60, 0.1, 1, group);
  EventsGroup = new host::CheckGroup("Events", {"Server Crash", "Local IP Change", "Public IP Change"}, group);
  auto* time_label = new QLabel("Re-Start Time (sec)", group);
  time_label->setBuddy(RestartTimeEdit);
  auto* time_row = new QHBoxLayout;
  time_row->addWidget(time_label);
  time_row->addWidget(RestartTimeEdit);
  time_row->addStretch();
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addLayout(time_row);
  group_layout->addWidget(EventsGroup);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addStretch();
  SetClientSize(420, 300);
}

double TForm3::RestartTimeSeconds() const { return RestartTimeEdit->Value(); }

bool TForm3::AnyRestartEventTicked() const { return EventsGroup->AnyChecked(); }

void TForm3::ShowRestartSettings(const config::ConfigRecord& record) {
  RestartTimeEdit->SetValue(record.RestartSeconds);
  for (int event = 0; event < config::kRestartEvents; ++event) {
    EventsGroup->SetChecked(event, record.RestartEvents[event] != 0);
  }
}

}  // namespace app::forms
