/*
 * Runs report preparation over in-memory players and checks the resulting pages, bands and text
 * items directly, without exporting anything. The tests of the built-in report go through one
 * helper that binds the dataset, prepares and hands back the result; the others set up a Report
 * themselves to reach template faults, a closed dataset, a missing template file or a small custom
 * page. In each case the template and the dataset are set before Prepare is called, and the pages
 * are read from Prepared afterwards.
 */
#include "report/report_preparer.h"

#include <gtest/gtest.h>

#include "dataset_base/field.h"
#include "report/band_text.h"
#include "report/built_in_report.h"
#include "report/report.h"
#include "report/template_text.h"
#include "tests/report/report_test_support.h"

namespace report {
namespace {

using testing::NumberedPlayers;
using testing::PlayersDataSet;

// Collects the bands of one kind across the pages, in page order and then band order. The pointers
// lead into the report passed in, so it must outlive the result and keep its pages unchanged.
std::vector<const PreparedBand*> BandsOf(const PreparedReport& report, BandKind kind) {
  std::vector<const PreparedBand*> bands;
  for (const PreparedPage& page : report.pages) {
    for (const PreparedBand& band : page.bands) {
      if (band.kind == kind) bands.push_back(&band);
    }
  }
  return bands;
}

// Returns the prepared report by value because the component that made it ends with this function.
// The dataset is taken by reference, so callers can look at its position afterwards.
PreparedReport PrepareBuiltIn(PlayersDataSet& players) {
  Report component;
  component.SetTemplate(BuiltInReport());
  component.SetDataset(kBuiltInDatasetName, &players);
  std::string error;
  EXPECT_TRUE(component.Prepare(&error, {"5/1/2026"})) << error;
  return component.Prepared();
}

TEST(Preparation, EveryRecordPrintsInOrderEveryOddLineHighlighted) {
  PlayersDataSet players(NumberedPlayers(250));
  const PreparedReport report = PrepareBuiltIn(players);
  EXPECT_EQ(report.data_lines, 250);
  const std::vector<const PreparedBand*> lines = BandsOf(report, BandKind::kMasterData);
  // Must be fatal: the loop below indexes 250 entries.
  ASSERT_EQ(lines.size(), 250u);
  for (int i = 0; i < 250; ++i) {
    const PreparedBand& line = *lines[i];
    EXPECT_EQ(line.line, i + 1);
    EXPECT_EQ(line.has_background, (i + 1) % 2 == 1) << "line " << i + 1;
    const std::vector<const PreparedItem*> cells = TextItemsByLeft(line);
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0]->text, std::to_string(i + 1));
    EXPECT_EQ(cells[1]->text, "Player" + std::to_string(i + 1));
    EXPECT_EQ(cells[2]->text, std::to_string(250 - (i + 1)));
    // The name's color changes together with the band's background, so both highlights must fall
    // on the same lines.
    EXPECT_EQ(cells[1]->style.color, line.has_background ? 0xFF0000u : kBlack);
  }
  // Player3: 247 / 3 = 82.333...
  EXPECT_EQ(TextItemsByLeft(*lines[2])[4]->text, "82.33");
  EXPECT_TRUE(TextItemsByLeft(*lines[2])[4]->numeric);
  // The item keeps the unrounded value beside its text: 82.33 is what prints, 247.0 / 3 is what
  // stays available as a number.
  EXPECT_DOUBLE_EQ(TextItemsByLeft(*lines[2])[4]->number, 247.0 / 3);
}

TEST(Preparation, PagesRepeatHeadersAndTheTitleOpensTheFirstOnly) {
  PlayersDataSet players(NumberedPlayers(250));
  const PreparedReport report = PrepareBuiltIn(players);
  // With a single page the loop below could not show that headers repeat.
  ASSERT_GT(report.pages.size(), 1u);
  EXPECT_EQ(BandsOf(report, BandKind::kReportTitle).size(), 1u);
  EXPECT_EQ(report.pages[0].bands[0].kind, BandKind::kReportTitle);
  for (const PreparedPage& page : report.pages) {
    ASSERT_GE(page.bands.size(), 3u);
    // The title takes index 0 on the first page and pushes the page header to 1; later pages start
    // with the page header at 0.
    const std::size_t header = &page == &report.pages[0] ? 1 : 0;
    EXPECT_EQ(page.bands[header].kind, BandKind::kPageHeader);
    EXPECT_EQ(page.bands[header + 1].kind, BandKind::kColumnHeader);
    for (const PreparedBand& band : page.bands) {
      // The small allowance absorbs floating-point error from adding up band heights in
      // millimetres.
      EXPECT_LE(band.top_mm + band.height_mm, report.page.height_mm - report.page.bottom_mm + 1e-9);
    }
  }
  // The date of the title is the one asked for.
  const std::vector<const PreparedItem*> title = TextItemsByLeft(report.pages[0].bands[0]);
  ASSERT_EQ(title.size(), 3u);
  EXPECT_EQ(title[0]->text, "Marrowdeck Top 40 Torvane 2 Killers");
  EXPECT_EQ(title[1]->text, "5/1/2026");
  EXPECT_EQ(title[2]->text, "(The last 8 weeks)");
}

TEST(Preparation, WalkLeavesTheDatasetOnItsRecord) {
  PlayersDataSet players(NumberedPlayers(20));
  players.First();
  // Six records on from Player1 is Player7, a place that neither the start nor the end of a walk
  // would give by chance.
  players.MoveBy(6);
  PrepareBuiltIn(players);
  EXPECT_EQ(players.FieldByName("PlayerName")->AsString(), "Player7");
}

TEST(Preparation, AnEmptyDatasetPrintsHeadersOnOnePage) {
  PlayersDataSet players({});
  const PreparedReport report = PrepareBuiltIn(players);
  ASSERT_EQ(report.pages.size(), 1u);
  EXPECT_EQ(report.data_lines, 0);
  EXPECT_EQ(BandsOf(report, BandKind::kColumnHeader).size(), 1u);
}

TEST(Preparation, FaultsNameTheDatasetOrField) {
  struct Case {
    const char* text;
    const char* fault;
  };
  // Each text parses without error; the fault appears only in Prepare, when names are looked up.
  // The second case has a known dataset but no such field in it, while the third stands in a title
  // band, which names no dataset for [Kills] to belong to.
  const Case cases[] = {
      {"band kind=data dataset=Nobody height=5\n", "there is no dataset \"Nobody\""},
      {"band kind=data dataset=frxDBDataset1 height=5\ntext width=9 height=5 text=\"[Score]\"\n",
       "has no field \"Score\""},
      {"band kind=title height=5\ntext width=9 height=5 text=\"[Kills]\"\n", "[Kills] names no dataset"},
  };
  PlayersDataSet players(NumberedPlayers(3));
  for (const Case& c : cases) {
    // A new component for each case keeps one case's template from affecting the next, while the
    // dataset is shared.
    Report component;
    ReportTemplate layout;
    std::string error;
    ASSERT_TRUE(ParseTemplate(c.text, &layout, &error)) << error;
    component.SetTemplate(layout);
    component.SetDataset(kBuiltInDatasetName, &players);
    EXPECT_FALSE(component.Prepare(&error));
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    EXPECT_TRUE(component.Prepared().pages.empty());
  }
}

TEST(Preparation, AClosedDatasetIsAnError) {
  PlayersDataSet players(NumberedPlayers(3));
  players.Close();
  Report component;
  component.SetTemplate(BuiltInReport());
  component.SetDataset(kBuiltInDatasetName, &players);
  std::string error;
  EXPECT_FALSE(component.Prepare(&error));
  EXPECT_NE(error.find("is not open"), std::string::npos) << error;
}

TEST(Preparation, MissingTemplateFileEmptiesTheReport) {
  Report component;
  component.SetTemplate(BuiltInReport());
  std::string error;
  // A missing file counts as success and replaces the template set above with an empty one, so a
  // caller can't detect it from the return value.
  EXPECT_TRUE(component.LoadFromFile("/nonexistent/slot.tpl", &error));
  EXPECT_TRUE(component.Template().Empty());
  ASSERT_TRUE(component.Prepare(&error)) << error;
  // An empty template still prepares to one page, with no bands on it.
  ASSERT_EQ(component.Prepared().pages.size(), 1u);
  EXPECT_TRUE(component.Prepared().pages[0].bands.empty());
}

TEST(Preparation, PageNumbersAndFootersOnEveryPage) {
  const char* text =
      "page width=100 height=60 left=5 top=5 right=5 bottom=5\n"
      "band kind=data dataset=frxDBDataset1 height=10\n"
      "text width=40 height=10 text=\"[PlayerName]\"\n"
      "band kind=pagefooter height=8\n"
      "text width=40 height=8 text=\"Page [Page#]\"\n";
  ReportTemplate layout;
  std::string error;
  ASSERT_TRUE(ParseTemplate(text, &layout, &error)) << error;
  PlayersDataSet players(NumberedPlayers(9));
  Report component;
  component.SetTemplate(layout);
  component.SetDataset(kBuiltInDatasetName, &players);
  ASSERT_TRUE(component.Prepare(&error)) << error;
  // 60 - 5 - 5 - 8 leaves 42 mm: four lines a page.
  const PreparedReport& report = component.Prepared();
  ASSERT_EQ(report.pages.size(), 3u);
  for (std::size_t page = 0; page < 3; ++page) {
    // The footer comes last in the page's bands, after the data lines, whatever their number.
    const PreparedBand& footer = report.pages[page].bands.back();
    EXPECT_EQ(footer.kind, BandKind::kPageFooter);
    // The footer sits against the bottom margin, not under the last line: 60 - 5 - 8 = 47, even on
    // the last page, which holds one line.
    EXPECT_DOUBLE_EQ(footer.top_mm, 47);
    EXPECT_EQ(footer.items[0].text, "Page " + std::to_string(page + 1));
  }
  // Nine players at four a page split into 4, 4 and 1.
  EXPECT_EQ(report.pages[2].bands.size(), 2u);  // Player9 and the footer
}

}  // namespace
}  // namespace report
