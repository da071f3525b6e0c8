// CSV with ";" between fields.
#include "report/band_text.h"
#include "report/text_exports.h"

namespace report {
namespace {

constexpr char kSeparator = ';';

// Quotes a field only when a reader could misread it: when it holds the separator, a quote or a
// line break, or when a space at either end might be trimmed. Inner quotes are doubled, so a;"b"
// becomes "a;""b""". Empty text stays an empty field without quotes.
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

class CsvWriter : public TextPageWriter {
 public:
  using TextPageWriter::TextPageWriter;
  bool Begin(std::string*) override { return true; }
  bool WritePage(int, std::size_t page, std::string* error) override {
    std::string out;
    for (const PreparedBand& band : report_.pages[page].bands) {
      // Bands that repeat on every page are taken from page 0 only, so the headings appear once in
      // the file instead of in the middle of the data.
      if (page > 0 && RepeatsOnEveryPage(band.kind)) continue;
      const std::vector<const PreparedItem*> items = TextItemsByLeft(band);
      // A band without text objects adds no line, not even an empty one.
      if (items.empty()) continue;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += kSeparator;
        out += CsvField(items[i]->text);
      }
      out += "\r\n";
    }
    return Write(out, error);
  }
  platform::SliceProgress Finish(const platform::OutOfTime&, std::string*) override {
    return platform::SliceProgress::kDone;
  }
};

}  // namespace

std::unique_ptr<PageWriter> MakeCsvWriter(const PreparedReport& report, int fd) {
  return std::make_unique<CsvWriter>(report, fd);
}

}  // namespace report
