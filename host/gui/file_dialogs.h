// The file and folder choosers behind an interface, so that tests answer them
// instead of blocking on a dialog. The process has one current presenter: the
// Qt one unless a test installed another.
#pragma once

#include <optional>
#include <string>

namespace host {

struct FileDialogRequest {
  enum class Kind { kOpenFile, kSaveFile, kFolder };
  Kind kind = Kind::kOpenFile;
  std::string title;
  std::string start_folder;
  std::string file_name;          // proposed name (save)
  std::string filter;             // Qt name filter, "Server Config (*.scg)"
  std::string default_extension;  // added to a typed name without one (save), no dot
};

class FileDialogPresenter {
 public:
  virtual ~FileDialogPresenter() = default;
  // The chosen path, or nothing when the operator cancelled.
  virtual std::optional<std::string> Choose(const FileDialogRequest& request) = 0;
};

// Qt's modal file dialog. Saving replaces an existing file without asking.
class QtFileDialogPresenter : public FileDialogPresenter {
 public:
  std::optional<std::string> Choose(const FileDialogRequest& request) override;
};

FileDialogPresenter& CurrentFileDialogPresenter();
// Installs presenter as the current one (borrowed); nullptr restores the Qt one.
void InstallFileDialogPresenter(FileDialogPresenter* presenter);

// Asks the current presenter.
std::optional<std::string> ChooseFile(const FileDialogRequest& request);

}  // namespace host
