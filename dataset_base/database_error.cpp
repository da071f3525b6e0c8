/*
 * Builds the texts of dataset errors, with the component's name in front when it has one, and
 * raises the silent abort that CheckOperation passes on without asking its handler.
 */
#include "dataset_base/database_error.h"

#include "dataset_base/component.h"

namespace host {

namespace {

std::string WithComponentName(const std::string& message, const TComponent* component) {
  if (component == nullptr || component->Name().empty()) return message;
  return component->Name() + ": " + message;
}

}  // namespace

DatabaseError::DatabaseError(const std::string& message) : std::runtime_error(message) {}

DatabaseError::DatabaseError(const std::string& message, const TComponent* component)
    : std::runtime_error(WithComponentName(message, component)) {}

void Abort() { throw EAbort(); }

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string text;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // With one argument "x", "%s and %s" gives "x and %s": a placeholder without an argument stays
    // as text, and surplus arguments are ignored.
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next != args.end()) {
      text.append(*next++);
      ++i;
    } else {
      text.push_back(format[i]);
    }
  }
  return text;
}

}  // namespace host
