// The exports that write text documents, a page at a time into an open
// file (borrowed: the export's staged file closes it).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "report/page_writer.h"
#include "report/prepared_report.h"

namespace report {

// A page writer whose output is text written straight to a descriptor.
class TextPageWriter : public PageWriter {
 public:
  // report is borrowed; fd stays open and owned by the caller.
  TextPageWriter(const PreparedReport& report, int fd) : report_(report), fd_(fd) {}
  std::size_t Pages() const override { return report_.pages.size(); }

 protected:
  // Writes all of text; false with *error naming the cause.
  bool Write(std::string_view text, std::string* error);

  const PreparedReport& report_;

 private:
  int fd_;
};

// One line per band with text, its texts left to right separated by ";";
// a field with ";", a quote, a line break or blanks at its ends is quoted
// with '"' (a quote doubled). Bands that repeat on every page appear once.
// Lines end with CR LF.
std::unique_ptr<PageWriter> MakeCsvWriter(const PreparedReport& report, int fd);

// A fixed-width HTML page: every report page a box of the page's size in
// CSS pixels (96 a inch), every object placed where it prints.
std::unique_ptr<PageWriter> MakeHtmlWriter(const PreparedReport& report, int fd);

// Rich text with the pages' layout: every object an absolutely placed
// frame, pages separated by page breaks, so page headers and footers stay
// where they print. The font and colour tables, which come first, list what
// the pages use: the pages are held in memory until the last is done.
std::unique_ptr<PageWriter> MakeRtfWriter(const PreparedReport& report, int fd);

}  // namespace report
