// The timed messages window.
#include "app/forms/auto_messages_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "config/settings/message_texts.h"
#include "host/gui/labeled_edit.h"
#include "host/gui/spin_edit.h"

namespace app::forms {
namespace {

// The field holds 63 bytes; the caption's 40 is advice to the operator.
constexpr int kMessageLength = 63;

}  // namespace

// Builds one framed row for each timed message. The two arrays are filled at the same index, and
// ControlsToConfig and ConfigToControls use that index for the record's entry, so entry 0 is the
// group captioned "Auto Message #1".
TForm9::TForm9() : host::Form("Auto Messages") {
  auto* layout = new QGridLayout(this);
  for (int entry = 0; entry < config::kAutoMessages; ++entry) {
    auto* group = new QGroupBox(QString("Auto Message #%1").arg(entry + 1), this);
    SecondsEdits[entry] =
        new host::SpinEdit(config::kAutoMessageSecondsLow, config::kAutoMessageSecondsHigh, 0, 1, 0, group);
    MessageEdits[entry] = new host::LabeledEdit("Message (40 chars max)", group);
    MessageEdits[entry]->Edit()->setMaxLength(kMessageLength);
    auto* seconds_label = new QLabel("Time in Seconds", group);
    seconds_label->setBuddy(SecondsEdits[entry]);
    auto* row = new QHBoxLayout(group);
    row->addWidget(seconds_label);
    row->addWidget(SecondsEdits[entry]);
    // Stretch factor 1 gives the spare width to the text; the label and the seconds keep their
    // natural size.
    row->addWidget(MessageEdits[entry], 1);
    layout->addWidget(group, entry, 0);
  }
  // The groups take grid rows 0 to kAutoMessages - 1, so this row number puts the note directly
  // below the last one.
  layout->addWidget(new QLabel("Zero seconds = message Off", this), config::kAutoMessages, 0);
  SetClientSize(560, 480);
}

}  // namespace app::forms
