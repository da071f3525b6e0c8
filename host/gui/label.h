// A one-line text the program writes (map name, match time and the like),
// with an optional hint. StaticText is the same with a sunken frame.
#pragma once

#include <QLabel>
#include <string>

namespace host {

class Label : public QLabel {
 public:
  // parent owns the label.
  Label(const std::string& caption, QWidget* parent);

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  void SetHint(const std::string& hint);
  std::string Hint() const;
};

class StaticText : public Label {
 public:
  StaticText(const std::string& caption, QWidget* parent);
};

}  // namespace host
