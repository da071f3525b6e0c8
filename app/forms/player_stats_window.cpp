// The statistics browser: its controls, the column choosers and the sorting
// by column title.
#include "app/forms/player_stats_window.h"

#include "app/console/services/player_tables.h"
#include "app/forms/column_chooser_items.h"
#include "dataset_base/data_source.h"
#include "dataset_base/dataset.h"
#include "host/gui/button.h"
#include "host/gui/check_list_combo_box.h"
#include "host/gui/dataset_table_model.h"
#include "host/gui/exception.h"
#include "host/gui/grid_view.h"
#include "host/gui/label.h"
#include "host/gui/navigator.h"

namespace app::forms {

// Shows a table in a grid and keeps the grid, the record count and the sort order in step with it.
// The grid, the navigator and the count work through data_source_, while sorting and the report
// reach the table through tables_. A timer that runs from FormShow to hideEvent compares the
// table's count with the grid's rows and has the table read again when they differ. Title clicks
// and "Show Report" set the index of one and the same table, so each replaces the order the other
// chose. The sort toggle is global and starts over when a window is constructed.
std::int32_t TitleSortToggle = 0;

namespace {

// The primary key's indexes carry its own name rather than the field's.
std::string IndexFieldPart(const std::string& field_name) {
  return field_name == "ID" ? "PrimaryKey" : field_name;
}

}  // namespace

TForm6::TForm6(app::PlayerTables& tables, host::TDataSource* data_source)
    : host::Form("Player Stats Database"), tables_(tables), data_source_(data_source) {
  // Must come first: the lines below use the grid, the navigator and the choosers that it creates.
  CreateControls();
  SetClientSize(1000, 600);

  DBGrid1->SetDataSource(data_source_);
  DBGrid1->SetReadOnly(false);
  DBNavigator1->SetDataSource(data_source_);
  DBGrid1->OnTitleClick = [this](host::TField& field) { DBGrid1TitleClick(field); };
  RecordsTimer.OnTimer = [this] { RecordsTimerTimer(); };

  // Only "PlayerName" starts ticked, yet every column shows until a chooser
  // is accepted.
  LMDLabeledCheckListComboBoxes[0]->SetChecked(1, true);
  TitleSortToggle = 0;

  frxReport1.SetTemplate(report::BuiltInReport());
  // The dataset is handed over once, here; nothing else in this class binds the report again.
  frxReport1.SetDataset(report::kBuiltInDatasetName, tables_.Table2Dataset());
}

void TForm6::CreateControls() {
  DBGrid1 = new host::GridView({}, this);
  DBGrid1->setGeometry(8, 8, 984, 440);
  DBNavigator1 = new host::Navigator(this);
  DBNavigator1->setGeometry(8, 456, 400, 30);
  RecordCountLabel = new host::Label(kRecordCountCaption, this);
  RecordCountLabel->setGeometry(420, 460, 300, 22);

  const std::vector<ColumnChooser>& choosers = StatsBrowserColumnChoosers();
  // Reads kChooserCount entries, so the chooser list must hold at least that many.
  for (int index = 0; index < kChooserCount; ++index) {
    auto* chooser = new host::CheckListComboBox(choosers[index].caption, choosers[index].items, this);
    // Three choosers to a row. Index 4 is the second of the second row: x = 8 + 1 × 330 = 338 and
    // y = 496 + 1 × 50 = 546.
    chooser->setGeometry(8 + (index % 3) * 330, 496 + (index / 3) * 50, 320, 46);
    // The index is captured by value because the loop variable is gone by the time a chooser is
    // accepted.
    chooser->OnDropDownAccept = [this, index] { DropDownAccept(index); };
    LMDLabeledCheckListComboBoxes[index] = chooser;
  }

  ShowReportButton = new host::Button("Show Report", this);
  ShowReportButton->setGeometry(880, 456, 112, 30);
  ShowReportButton->setVisible(false);
  ShowReportButton->OnClick = [this] { ShowReportClick(); };
}

// Looked up on each use and null without a data source or without a dataset on it, so callers test
// it first.
host::TDataSet* TForm6::Table() const { return data_source_ != nullptr ? data_source_->DataSet() : nullptr; }

void TForm6::FormShow() {
  ReadRecordsAfresh();
  RecordsTimer.SetEnabled(true);
}

void TForm6::hideEvent(QHideEvent* event) {
  // Stops the check on every hide event, whatever caused it; FormShow starts it again.
  RecordsTimer.SetEnabled(false);
  host::Form::hideEvent(event);
}

void TForm6::RecordsTimerTimer() {
  host::TDataSet* table = Table();
  if (table == nullptr || !table->Active()) return;
  if (table->RecordCount() != DBGrid1->Model()->rowCount()) ReadRecordsAfresh();
}

void TForm6::ReadRecordsAfresh() {
  host::TDataSet* table = Table();
  // An edit in progress is the operator's; it is not thrown away for a refresh.
  if (table != nullptr && table->State() == host::dsBrowse) table->Refresh();
  // Counted after the refresh so that the caption includes records just read. A missing or closed
  // table counts as 0.
  const int count = table != nullptr && table->Active() ? table->RecordCount() : 0;
  RecordCountLabel->SetCaption(kRecordCountCaption + std::to_string(count));
}

void TForm6::DropDownAccept(int chooser) {
  host::TDataSet* table = Table();
  if (table == nullptr) return;
  host::CheckListComboBox& box = *LMDLabeledCheckListComboBoxes[chooser];
  for (int item = 0; item < box.Count(); ++item) {
    // The item's text is first turned into a field name. An item that matches no field of the
    // table is skipped, and its neighbours still take effect.
    const host::TField* field = table->FindField(ColumnChooserField(box.Item(item)));
    if (field != nullptr) DBGrid1->SetColumnVisible(field->Index(), box.Checked(item));
  }
}

void TForm6::DBGrid1TitleClick(const host::TField& field) {
  const std::string name = IndexFieldPart(field.FieldName());
  // The toggle starts at 0, so a first click on PlayerName selects "ByPlayerNameDesc" and sets it
  // to 1. A click on ID then selects "ByPrimaryKeyAsc" and sets it back to 0.
  if (TitleSortToggle == 1) {
    tables_.SetTable2IndexName("By" + name + "Asc");
    TitleSortToggle = 0;
  } else {
    tables_.SetTable2IndexName("By" + name + "Desc");
    TitleSortToggle = 1;
  }
  // Goes to the top of the new order instead of staying on the record that was current before.
  if (host::TDataSet* table = tables_.Table2Dataset()) table->First();
}

void TForm6::ShowReportClick() {
  // The order is set before Prepare so that the report reads the records in it. It stays in force
  // afterwards, and the title toggle is not touched.
  tables_.SetTable2IndexName(kShowReportIndex);
  std::string error;
  if (!frxReport1.Prepare(&error)) throw host::Exception("The report could not be prepared: " + error);
  if (!frxReport1.Export(report::ExportFormat::kJpeg, JpegExportFileName, &error)) {
    throw host::Exception("The report could not be written to \"" + JpegExportFileName + "\": " + error);
  }
}

}  // namespace app::forms
