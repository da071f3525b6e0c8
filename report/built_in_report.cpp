/*
 * Carries a complete report layout as template text inside the program and turns it into a
 * ReportTemplate on request. The text goes through ParseTemplate, so it must keep to the syntax
 * that parser accepts. Each request parses the text anew and returns its own object, with no state
 * kept between calls.
 */
#include "report/built_in_report.h"

#include <stdexcept>
#include <string>

#include "report/template_text.h"

namespace report {

const char* BuiltInReportText() {
  // The "template" delimiter is needed because the text itself holds a parenthesis followed by a
  // quote, after "8 weeks", which would end a plain raw string. The column widths 18 + 62 + 20 +
  // 22 + 33 + 20 add up to 175, the page width 195 less both 10 margins; header and data cells
  // share the same left and width values and must change together.
  return R"template(report title="Marrowdeck Top 40 Torvane 2 Killers"
page width=195 height=297 left=10 top=10 right=10 bottom=10 font="Arial" size=10
band kind=title height=16
text left=0 top=0 width=175 height=16 fill=#1C2433 color=#FFFFFF text=""
text left=0 top=0 width=175 height=16 size=14 bold align=center color=#FFFFFF text="Marrowdeck Top 40 Torvane 2 Killers"
text left=2 top=0 width=35 height=16 size=8 color=#FFFFFF text="[Date]"
text left=138 top=0 width=35 height=16 size=8 align=right color=#FFFFFF text="(The last 8 weeks)"
band kind=pageheader height=12
text left=0 top=1 width=175 height=10 fill=#8A1F1F text=""
text left=0 top=1 width=175 height=10 size=12 bold italic align=center color=#F2D98C text="TORVANE 2"
band kind=columnheader height=7
text left=0 top=0 width=18 height=7 bold text="Postion"
text left=18 top=0 width=62 height=7 bold text="Player"
text left=80 top=0 width=20 height=7 bold align=right text="Kills"
text left=100 top=0 width=22 height=7 bold align=right text="Deaths"
text left=122 top=0 width=33 height=7 bold align=right text="Kill/Deaths Ratio"
text left=155 top=0 width=20 height=7 bold align=right text="Suicides"
band kind=data dataset=frxDBDataset1 height=6
highlight rows=odd color=#FF0000 fill=#FFF0E6
text left=0 top=0 width=18 height=6 text="[Line#]"
text left=18 top=0 width=62 height=6 text="[frxDBDataset1.\"PlayerName\"]"
text left=80 top=0 width=20 height=6 align=right text="[frxDBDataset1.\"WeeklyTotalKills\"]"
text left=100 top=0 width=22 height=6 align=right text="[frxDBDataset1.\"WeeklyTotalDeaths\"]"
text left=122 top=0 width=33 height=6 align=right format="%.2f" text="[frxDBDataset1.\"WeeklyKDRatio\"]"
text left=155 top=0 width=20 height=6 align=right text="[frxDBDataset1.\"WeeklyTotalSuicides\"]"
)template";
}

ReportTemplate BuiltInReport() {
  ReportTemplate report;
  std::string error;
  // The text is a constant, so a parse failure is a mistake in the program and not in any input,
  // hence logic_error with the parser's message.
  if (!ParseTemplate(BuiltInReportText(), &report, &error)) {
    throw std::logic_error("the built-in report does not parse: " + error);
  }
  return report;
}

}  // namespace report
