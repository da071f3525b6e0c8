// The ban configuration window.
#include "app/forms/ban_config_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "host/gui/memo.h"

namespace app::forms {

TForm4::TForm4() : host::Form("Ban Config") {
  auto* group = new QGroupBox("Ban Setup", this);
  BannedWordsMemo = new host::Memo({"fuck", "asshole", "cunt"}, group);
  auto* label = new QLabel("Banned Words", group);
  label->setBuddy(BannedWordsMemo);
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(label);
  group_layout->addWidget(BannedWordsMemo);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  SetClientSize(360, 420);
}

}  // namespace app::forms
