// The name of a definition: reads as a string, and every assignment tells
// the name map of the list that holds the definition, so a definition
// renamed in place (ALTER ... RENAME, a constraint named after its index)
// is never looked up under its old name.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "engine/core/base/exception.h"
#include "engine/core/schema/name_map.h"

namespace qbx {

class TQBXDefinitionName {
 public:
  TQBXDefinitionName() = default;
  // Copies the text only: the copy belongs to no list.
  TQBXDefinitionName(const TQBXDefinitionName& other) : text_(other.text_) {}
  // Copies the text only; the list holding this name learns of the change.
  TQBXDefinitionName& operator=(const TQBXDefinitionName& other) { return *this = other.text_; }
  TQBXDefinitionName& operator=(std::string text) {
    text_ = std::move(text);
    if (map_ != nullptr) map_->Invalidate();
    return *this;
  }

  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }
  operator std::string_view() const { return text_; }
  // As a message's argument ("Field '%s' ...").
  operator FormatArg() const { return FormatArg(text_); }
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }
  const char* c_str() const { return text_.c_str(); }

  friend bool operator==(const TQBXDefinitionName& a, std::string_view b) { return a.text_ == b; }
  friend std::string operator+(const TQBXDefinitionName& a, std::string_view b) {
    return a.text_ + std::string(b);
  }
  friend std::string operator+(std::string_view a, const TQBXDefinitionName& b) {
    return std::string(a) + b.text_;
  }
  friend std::ostream& operator<<(std::ostream& out, const TQBXDefinitionName& name);

 private:
  friend class TQBXMetaObjectDefs;  // sets map_ while the definition is in its list

  std::string text_;
  TQBXNameMap* map_ = nullptr;  // of the list holding the definition, if any
};

}  // namespace qbx
