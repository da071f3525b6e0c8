// CSV with ";" between fields.
#include "report/band_text.h"
#include "report/text_exports.h"

namespace report {
namespace {

constexpr char kSeparator = ';';

std::string CsvField(const std::string& text) {
  const bool quote = text.find_first_of(";\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string CsvDocument(const PreparedReport& report) {
  std::string out;
  for (std::size_t page = 0; page < report.pages.size(); ++page) {
    for (const PreparedBand& band : report.pages[page].bands) {
      if (page > 0 && RepeatsOnEveryPage(band.kind)) continue;
      const std::vector<const PreparedItem*> items = TextItemsByLeft(band);
      if (items.empty()) continue;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += kSeparator;
        out += CsvField(items[i]->text);
      }
      out += "\r\n";
    }
  }
  return out;
}

}  // namespace report
