// A prepared report: the template's bands placed on pages, every reference
// replaced by its text. Painting and every export read only this.
#pragma once

#include <string>
#include <vector>

#include "report/report_template.h"

namespace report {

struct PreparedItem {
  double left_mm = 0;  // from the page's left edge
  double top_mm = 0;   // from the page's top edge
  double width_mm = 0;
  double height_mm = 0;
  std::string text;
  bool numeric = false;  // the text is one number (a numeric field, a line number)
  double number = 0;     // that number, for exports that keep numbers as numbers
  std::string number_format;
  TextStyle style;  // resolved: a font family and size always set
};

struct PreparedBand {
  BandKind kind = BandKind::kMasterData;
  double top_mm = 0;  // from the page's top edge
  double height_mm = 0;
  int line = 0;             // data bands: the line number from 1; others 0
  bool has_background = false;  // a highlighted line
  Rgb background = kWhite;      // across the printable width
  std::vector<PreparedItem> items;
};

struct PreparedPage {
  std::vector<PreparedBand> bands;  // top to bottom
};

struct PreparedReport {
  std::string title;
  PageSetup page;
  std::vector<PreparedPage> pages;
  int data_lines = 0;  // data bands printed
};

}  // namespace report
