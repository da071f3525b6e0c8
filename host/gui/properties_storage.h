// Keeps named properties of named controls in a small XML file, so that a
// control's value survives between runs ("startup.xml" keeps the selected
// configuration's file name).
//
// File layout (UTF-8, two-blank indent, one element per property, in the
// order the properties were first set):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <properties>
//     <property component="LMDLabeledFileOpenEdit1" name="Filename">/abs/path/Demo.scg</property>
//   </properties>
//
// Reading skips whatever it does not know; a property element without both
// attributes is ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

class PropertiesStorage {
 public:
  explicit PropertiesStorage(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  // Replaces the properties with the file's. False with *error set when the
  // file cannot be read or is not well-formed XML; the properties are then empty.
  bool Load(std::string* error);
  // Writes every property (through a temporary file, so a failed write leaves
  // the old file whole). False with *error set on failure.
  bool Save(std::string* error) const;

  std::optional<std::string> Value(const std::string& component, const std::string& name) const;
  void SetValue(const std::string& component, const std::string& name, const std::string& value);

 private:
  struct Property {
    std::string component;
    std::string name;
    std::string value;
  };

  std::string path_;
  std::vector<Property> properties_;  // in the order first set or read
};

}  // namespace host
