// The ban configuration window.
#include "app/forms/ban_config_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "config/settings/banned_words_file.h"
#include "host/gui/exception.h"
#include "host/gui/memo.h"
#include "platform/files.h"

namespace app::forms {
namespace {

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
  // The moderation's limits are fixed (moderation_rules.h): no ban switch
  // or warning limit is shown that nothing would read.
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(label);
  group_layout->addWidget(BannedWordsMemo);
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
