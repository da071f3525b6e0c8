// The statistics window ("Player Stats" button). It owns the report
// component that the report slots of the hourly job and the report designer
// work with, bound to the statistics table; it starts with the built-in
// report of the weekly top killers. The statistics browser itself comes
// with the player statistics.
#pragma once

#include "host/gui/form.h"
#include "report/built_in_report.h"
#include "report/report.h"

namespace host {
class TDataSet;
}

namespace app::forms {

class TForm6 : public host::Form {
 public:
  // statistics_table (borrowed; may be null while there is none) is the
  // dataset the report's data bands read.
  explicit TForm6(host::TDataSet* statistics_table) : host::Form("Player Stats Database") {
    SetClientSize(640, 480);
    frxReport1.SetTemplate(report::BuiltInReport());
    frxReport1.SetDataset(report::kBuiltInDatasetName, statistics_table);
  }

  report::Report frxReport1;
};

}  // namespace app::forms
