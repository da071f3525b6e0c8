// A fresh folder for one test, removed with everything in it when the object
// goes. It lies below $TMPDIR (or /tmp when that is unset or empty) unless
// the test names another parent.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tvn::test_support {

// $TMPDIR, or /tmp when that is unset or empty.
std::filesystem::path TemporaryBase();

class TemporaryFolder {
 public:
  // Creates <parent>/<prefix>-XXXXXX. Raises std::runtime_error when the
  // folder cannot be made.
  explicit TemporaryFolder(std::string_view prefix = "tvn",
                           const std::filesystem::path& parent = TemporaryBase());
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The folder as text, and a name inside it.
  std::string Text() const { return path_.string(); }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace tvn::test_support
