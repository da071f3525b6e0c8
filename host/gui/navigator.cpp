// The data navigator.
#include "host/gui/navigator.h"

#include <QHBoxLayout>
#include <QMessageBox>

#include "dataset_base/data_source.h"
#include "dataset_base/dataset.h"
#include "host/gui/button.h"
#include "host/gui/exception_display.h"
#include "host/gui/text.h"

namespace host {
namespace {

// Turns button clicks into dataset calls and dataset events into button states. A click goes
// through RunAction to the dataset; the data link reports changes of activity, data and editing,
// and each report makes UpdateButtons work out all the states afresh. Both directions reach the
// dataset through link_, and treat an inactive link as having none. Captions, buttons and states
// are all indexed by TNavigateBtn, so their orders must agree.
struct ButtonText {
  const char* caption;
  const char* hint;
};

constexpr std::array<ButtonText, kNavigateButtonCount> kButtonTexts = {{
    {"First", "First record"},
    {"Prior", "Prior record"},
    {"Next", "Next record"},
    {"Last", "Last record"},
    {"Insert", "Insert record"},
    {"Delete", "Delete record"},
    {"Edit", "Edit record"},
    {"Post", "Post edit"},
    {"Cancel", "Cancel edit"},
    {"Refresh", "Refresh data"},
}};

// Any answer but Yes, including closing the box, counts as a refusal.
bool AskYesNo(const std::string& question) {
  return QMessageBox::question(nullptr, ToQString(ExceptionCaption()), ToQString(question)) ==
         QMessageBox::Yes;
}

}  // namespace

// Holds a plain reference to the navigator, which is valid because the navigator owns the link and
// destroys it with itself.
class Navigator::Link : public TDataLink {
 public:
  explicit Link(Navigator& navigator) : navigator_(navigator) {}

 protected:
  void ActiveChanged() override { navigator_.UpdateButtons(); }
  void DataSetChanged() override { navigator_.UpdateButtons(); }
  void EditingChanged() override { navigator_.UpdateButtons(); }

 private:
  Navigator& navigator_;
};

Navigator::Navigator(QWidget* parent)
    : QWidget(parent), OnConfirm(AskYesNo), link_(std::make_unique<Link>(*this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int index = 0; index < kNavigateButtonCount; ++index) {
    const auto button = static_cast<TNavigateBtn>(index);
    buttons_[index] = new Button(kButtonTexts[index].caption, this);
    buttons_[index]->SetHint(kButtonTexts[index].hint);
    buttons_[index]->OnClick = [this, button] { RunAction(button); };
    layout->addWidget(buttons_[index]);
  }
  // No data source is set yet, so every button starts disabled.
  UpdateButtons();
}

// Defined here because destroying link_ needs the complete Link class, which the header only
// declares.
Navigator::~Navigator() = default;

void Navigator::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  // Sets the states for the new source even if attaching it reports no change.
  UpdateButtons();
}

TDataSource* Navigator::DataSource() const { return link_->DataSource(); }

void Navigator::BtnClick(TNavigateBtn button) {
  if (buttons_[button]->isEnabled()) RunHandler([this, button] { RunAction(button); });
}

void Navigator::RunAction(TNavigateBtn button) {
  TDataSet* dataset = link_->Active() ? link_->DataSet() : nullptr;
  if (dataset == nullptr) return;
  switch (button) {
    case nbFirst:
      dataset->First();
      break;
    case nbPrior:
      dataset->Prior();
      break;
    case nbNext:
      dataset->Next();
      break;
    case nbLast:
      dataset->Last();
      break;
    case nbInsert:
      dataset->Insert();
      break;
    case nbDelete:
      // With an empty OnConfirm the record is deleted without a question.
      if (!OnConfirm || OnConfirm("Delete record?")) dataset->Delete();
      break;
    case nbEdit:
      dataset->Edit();
      break;
    case nbPost:
      dataset->Post();
      break;
    case nbCancel:
      dataset->Cancel();
      break;
    case nbRefresh:
      dataset->Refresh();
      break;
  }
}

void Navigator::UpdateButtons() {
  TDataSet* dataset = link_->Active() ? link_->DataSet() : nullptr;
  const bool active = dataset != nullptr;
  const bool editing = active && link_->Editing();
  const bool can_modify = active && dataset->CanModify();
  // Testing active first keeps a null dataset from being asked.
  const bool up = active && !dataset->Bof();
  const bool down = active && !dataset->Eof();
  // A modifiable dataset with records that is not being edited enables Insert, Delete, Edit and
  // Refresh. Once editing starts, Edit and Refresh go off while Post and Cancel come on.
  const std::array<bool, kNavigateButtonCount> enabled = {
      up,                                     // nbFirst
      up,                                     // nbPrior
      down,                                   // nbNext
      down,                                   // nbLast
      can_modify,                             // nbInsert
      can_modify && !dataset->IsEmpty(),      // nbDelete
      can_modify && !editing,                 // nbEdit
      can_modify && editing,                  // nbPost
      can_modify && editing,                  // nbCancel
      active && !editing,                     // nbRefresh
  };
  for (int index = 0; index < kNavigateButtonCount; ++index) buttons_[index]->setEnabled(enabled[index]);
}

}  // namespace host
