// The statistics browser "Player Stats Database" ("Player Stats" button):
// every player record of the statistics table in a data-aware grid with its
// navigator, six column choosers, sorting by a clicked column title, and the
// record count. The table is on a connection of its own, which does not see
// the players the console adds: it is read afresh when the window is shown
// and whenever the count of records changes while it is open. It owns the report component that the report
// slots of the hourly job and the report designer work with, bound to the
// statistics table; it starts with the built-in report of the weekly top
// killers, which the hidden "Show Report" button exports.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/gui/form.h"
#include "host/gui/timer.h"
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
  static constexpr int kRecordsCheckMs = 2000;

  // tables reaches the statistics table (QBXTable2); data_source is the main
  // window's DataSource2 over it. Both borrowed; either table may be null
  // while there is none.
  TForm6(app::PlayerTables& tables, host::TDataSource* data_source);

  // Handlers.
  void FormShow() override;
  // While shown: when the table's record count differs from the rows the
  // grid shows, reads the table afresh and shows the new count. Nothing
  // while a record is being edited.
  void RecordsTimerTimer();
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

  host::Timer RecordsTimer{kRecordsCheckMs, false};  // runs while the window is shown

  report::Report frxReport1;
  std::string JpegExportFileName = "Top40.jpg";  // where "Show Report" writes

 private:
  void CreateControls();
  host::TDataSet* Table() const;
  // Reads the table afresh when it is open and not in an edit, then shows its count.
  void ReadRecordsAfresh();

  void hideEvent(QHideEvent* event) override;

  app::PlayerTables& tables_;
  host::TDataSource* data_source_;
};

}  // namespace app::forms
