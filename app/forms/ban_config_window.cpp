// The ban configuration window.
#include "app/forms/ban_config_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "config/settings/banned_words_file.h"
#include "host/gui/check_box.h"
#include "host/gui/exception.h"
#include "host/gui/memo.h"
#include "host/gui/spin_edit.h"
#include "platform/files.h"

namespace app::forms {
namespace {

constexpr int kMaxWarnings = 100;

// The memo's lines as a list of strings: text that ends with a line break has
// no empty line after it.
std::vector<std::string> MemoLines(const host::Memo& memo) {
  std::vector<std::string> lines = memo.Lines();
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

TForm4::TForm4(std::string base_directory) : host::Form("Ban Config"), base_directory_(std::move(base_directory)) {
  auto* group = new QGroupBox("Ban Setup", this);
  BannedWordsMemo = new host::Memo({"fuck", "asshole", "cunt"}, group);
  auto* label = new QLabel("Banned Words", group);
  label->setBuddy(BannedWordsMemo);
  TeamKillBanBox = new host::CheckBox("Ban for Team Killing", false, group);
  FoulLanguageBanBox = new host::CheckBox("Ban for Foul Language", false, group);
  MaxTotalWarningsEdit = new host::SpinEdit(0, kMaxWarnings, 0, 1, 0, group);
  MaxMatchWarningsEdit = new host::SpinEdit(0, kMaxWarnings, 0, 1, 0, group);
  auto* warnings = new QFormLayout;
  warnings->addRow("Max. Total Warnings", MaxTotalWarningsEdit);
  warnings->addRow("Max. Warnings / Match", MaxMatchWarningsEdit);
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(label);
  group_layout->addWidget(BannedWordsMemo);
  group_layout->addWidget(TeamKillBanBox);
  group_layout->addWidget(FoulLanguageBanBox);
  group_layout->addLayout(warnings);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(new QGroupBox("Messages", this));
  SetClientSize(360, 520);
}

void TForm4::FormClose() {
  const std::string path = platform::JoinPath(base_directory_, config::kBannedWordsFileName);
  std::string error;
  if (!config::WriteBannedWordsFile(path, MemoLines(*BannedWordsMemo), &error)) {
    throw host::Exception("Cannot create file \"" + path + "\". " + error);
  }
}

}  // namespace app::forms
