// ControlsToConfig and ConfigToControls: the copy between the configuration
// dialogs (server settings, message texts, timed messages and the rotation
// type) and the configuration record, through the lists' value tables.
#pragma once

#include "config/record/config_record.h"

namespace app::forms {

class TForm2;
class TForm5;
class TForm8;
class TForm9;

// The dialogs whose values a configuration holds. Borrowed.
struct ConfigDialogs {
  TForm2& server;         // "Server Config"
  TForm5& messages;       // "Message Setup"
  TForm9& auto_messages;  // "Auto Messages"
  TForm8& map_rotation;   // "Map Rotation Setup": the rotation type only
};

// Every value of the dialogs into the record: texts as typed (cut to their
// fields), whole numbers as their whole part, list positions through their
// value tables, options as 0 or 1, the rotation type as its position.
void ControlsToConfig(const ConfigDialogs& dialogs, config::ConfigRecord& record);

// The reverse: texts as stored, numbers brought into their ranges, each list
// at the position of the stored value (else its fallback), options ticked
// when not 0, the rotation type at position RotationType. The selected map
// list is refilled separately (TForm8::FillSelectedMaps).
void ConfigToControls(const config::ConfigRecord& record, const ConfigDialogs& dialogs);

}  // namespace app::forms
