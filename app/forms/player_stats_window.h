// The statistics browser "Player Stats Database" ("Player Stats" button):
// every player record of the statistics table in a data-aware grid with its
// navigator, six column choosers, sorting by a clicked column title, and the
// record count at show time. It owns the report component that the report
// slots of the hourly job and the report designer work with, bound to the
// statistics table; it starts with the built-in report of the weekly top
// killers, which the hidden "Show Report" button exports.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/gui/form.h"
#include "report/built_in_report.h"
#include "report/report.h"

namespace host {
class Button;
class CheckListComboBox;
class GridView;
class Label;
class Navigator;
class TDataSource;
class TField;
}  // namespace host

namespace app {
class PlayerTables;
}

namespace app::forms {

// How the next title click sorts: 0 descending, 1 ascending. One state for
// every column, so a click on another column continues the alternation.
extern std::int32_t TitleSortToggle;

class TForm6 : public host::Form {
 public:
  static constexpr int kChooserCount = 6;
  static constexpr const char* kRecordCountCaption = "Total Number of Records: ";
  static constexpr const char* kShowReportIndex = "ByWeeklyTotalKillsDesc";

  // tables reaches the statistics table (QBXTable2); data_source is the main
  // window's DataSource2 over it. Both borrowed; either table may be null
  // while there is none.
  TForm6(app::PlayerTables& tables, host::TDataSource* data_source);

  // Handlers.
  void FormShow() override;
  // REQUIRES: 0 <= chooser < kChooserCount.
  void DropDownAccept(int chooser);
  void DBGrid1TitleClick(const host::TField& field);
  // Raises host::Exception when the report cannot be prepared or written.
  void ShowReportClick();

  // Controls, owned by the window through Qt's parent-child ownership.
  host::GridView* DBGrid1;
  host::Navigator* DBNavigator1;
  host::Label* RecordCountLabel;
  std::array<host::CheckListComboBox*, kChooserCount> LMDLabeledCheckListComboBoxes{};
  host::Button* ShowReportButton;  // "Show Report", hidden

  report::Report frxReport1;
  std::string JpegExportFileName = "Top40.jpg";  // where "Show Report" writes

 private:
  void CreateControls();
  host::TDataSet* Table() const;

  app::PlayerTables& tables_;
  host::TDataSource* data_source_;
};

}  // namespace app::forms
