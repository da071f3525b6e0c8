// The fonts reports are painted with: the Liberation families, loaded from
// their files, so a report looks the same on every machine whatever fonts
// the system has. Liberation Sans, Serif and Mono have the metrics of the
// families templates usually name, which map onto them.
#pragma once

#include <string>

namespace report {

// The family a template's font name is painted with: "Liberation Serif" for
// serif names ("Times New Roman"...), "Liberation Mono" for fixed ones
// ("Courier New"...), "Liberation Sans" for everything else ("Arial"...).
std::string ReportFontFamily(const std::string& template_family);

// Loads the Liberation font files into the application's font database, once
// per process. Needs a QGuiApplication. False with *error naming the missing
// file (the fonts-liberation package installs them).
bool LoadReportFonts(std::string* error);

}  // namespace report
