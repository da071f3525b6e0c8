// The message texts window.
#include "app/forms/messages_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "host/gui/button.h"
#include "host/gui/labeled_edit.h"

namespace app::forms {
namespace {

// A message field holds 63 bytes; the edit stops the operator there.
constexpr int kMessageLength = 63;

// The constructor reads this table by the same index as config::kMessageTexts, so the entries of
// both must stay in step. The group text becomes the title of a group box, the label stands on the
// edit.
struct TextPlace {
  const char* group;
  const char* label;  // says where the name, rank, reason and hours go
};

// In the order of config::kMessageTexts.
constexpr std::array<TextPlace, 8> kPlaces = {{
    {"Player Login Message", "<Player Name> + text"},
    {"Player Login Message", "<Player Name> + <Weekly Rank> + text"},
    {"Match End Message", "text"},
    {"Ban Message", "<Player Name> + text + <Reason>"},
    {"Ban Message", "text + <Hours>"},
    {"Ban Message", "<Hours> + text"},
    {"Team Kill Message", "<Player Name> + text"},
    {"Foul Langauge Message", "<Player Name> + text"},
}};

}  // namespace

TForm5::TForm5() : host::Form("Message Setup") {
  auto* layout = new QVBoxLayout(this);
  QGroupBox* group = nullptr;
  QVBoxLayout* group_layout = nullptr;
  for (std::size_t index = 0; index < TextEdits.size(); ++index) {
    // A new box opens only when the group text differs from the box before, so entries of one
    // group must stay adjacent; split apart, they would give two boxes of the same title. The
    // eight entries make five boxes, with two, one, three, one and one edits. The null test covers
    // the first pass.
    if (group == nullptr || group->title() != kPlaces[index].group) {
      group = new QGroupBox(kPlaces[index].group, this);
      group_layout = new QVBoxLayout(group);
      layout->addWidget(group);
    }
    TextEdits[index] = new host::LabeledEdit(kPlaces[index].label, group);
    TextEdits[index]->Edit()->setMaxLength(kMessageLength);
    // The window starts with the same texts that DefaultsClick puts back later.
    TextEdits[index]->SetText(config::kMessageTexts[index].default_text);
    group_layout->addWidget(TextEdits[index]);
  }
  DefaultsButton = new host::Button("Defaults", this);
  OKButton = new host::Button("OK", this);
  AutoMsgButton = new host::Button("Auto Msg", this);
  auto* buttons = new QHBoxLayout;
  for (host::Button* button : {DefaultsButton, AutoMsgButton, OKButton}) buttons->addWidget(button);
  layout->addLayout(buttons);
  DefaultsButton->OnClick = [this] { DefaultsClick(); };
  OKButton->OnClick = [this] { OKClick(); };
  AutoMsgButton->OnClick = [this] { AutoMsgClick(); };
  SetClientSize(480, 560);
}

// Changes the edits only, overwriting whatever the operator typed in them.
void TForm5::DefaultsClick() {
  for (std::size_t index = 0; index < TextEdits.size(); ++index) {
    TextEdits[index]->SetText(config::kMessageTexts[index].default_text);
  }
}

// Copies no text anywhere; it just closes the window.
void TForm5::OKClick() { close(); }

void TForm5::AutoMsgClick() {
  // Until AttachAutoMessages has supplied a window, the click does nothing.
  if (auto_messages_ != nullptr) auto_messages_->Show();
}

}  // namespace app::forms
