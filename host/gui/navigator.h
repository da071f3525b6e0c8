// The data navigator: a row of buttons that move through a data source's
// dataset and edit it. Each button is enabled only while the dataset's
// state allows its action, and follows the dataset's every change.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

namespace host {

class Button;
class TDataSource;

enum TNavigateBtn {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh,
};
constexpr int kNavigateButtonCount = nbRefresh + 1;

class Navigator : public QWidget {
 public:
  // parent owns the navigator.
  explicit Navigator(QWidget* parent);
  ~Navigator() override;

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const;
  Button* ButtonOf(TNavigateBtn button) const { return buttons_[button]; }

  // Runs the button's action on the dataset, as a click does; nothing while
  // the button is disabled. Errors go to the exception display.
  void BtnClick(TNavigateBtn button);

  // Asked before the current record is deleted; the delete goes on only on
  // true. Default: a Yes/No message box.
  std::function<bool(const std::string& question)> OnConfirm;

 private:
  class Link;
  friend class Link;

  void UpdateButtons();
  void RunAction(TNavigateBtn button);

  std::unique_ptr<Link> link_;
  std::array<Button*, kNavigateButtonCount> buttons_{};  // owned by this widget
};

}  // namespace host
