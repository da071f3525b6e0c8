// Loading the Liberation fonts from Debian's fonts-liberation files.
#include "report/report_fonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace report {
namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/liberation/";
constexpr const char* kFontFiles[] = {
    "LiberationSans-Regular.ttf",  "LiberationSans-Bold.ttf",  "LiberationSans-Italic.ttf",
    "LiberationSans-BoldItalic.ttf", "LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf",
    "LiberationSerif-Italic.ttf", "LiberationSerif-BoldItalic.ttf", "LiberationMono-Regular.ttf",
    "LiberationMono-Bold.ttf",    "LiberationMono-Italic.ttf", "LiberationMono-BoldItalic.ttf",
};

bool Contains(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

// Looks for parts of the lower-cased name, fixed-width ones first, so "DejaVu Sans Mono" gives
// Mono; a name matching nothing, even an empty one, gives Sans.
std::string ReportFontFamily(const std::string& template_family) {
  std::string name = template_family;
  // std::tolower is undefined for negative values other than EOF, which non-ASCII bytes become
  // where char is signed; hence the unsigned char.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (Contains(name, "mono") || Contains(name, "courier") || Contains(name, "consol")) {
    return "Liberation Mono";
  }
  // "MS Sans Serif" contains "serif" too, so "sans" rules it out here and it falls through to the
  // last return.
  if ((Contains(name, "serif") && !Contains(name, "sans")) || Contains(name, "times") ||
      Contains(name, "georgia") || Contains(name, "garamond")) {
    return "Liberation Serif";
  }
  return "Liberation Sans";
}

bool LoadReportFonts(std::string* error) {
  static std::mutex mutex;
  static bool loaded = false;
  // Held through the whole load, so a second thread waits and does not add the files again after a
  // success.
  std::lock_guard<std::mutex> guard(mutex);
  if (loaded) return true;
  // The cast gives null both without an application and with a plain QCoreApplication.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    *error = "painting a report needs the GUI application, which does not exist yet";
    return false;
  }
  for (const char* file : kFontFiles) {
    const std::string path = std::string(kFontFolder) + file;
    // A negative id means failure; loaded then stays false, so the next call starts over from the
    // first file.
    if (QFontDatabase::addApplicationFont(QString::fromStdString(path)) < 0) {
      *error = "cannot load the report font \"" + path + "\" (package fonts-liberation)";
      return false;
    }
  }
  loaded = true;
  return true;
}

}  // namespace report
