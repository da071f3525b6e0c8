/*
 * Checks the text form of report templates in both directions, and the number patterns that text
 * objects carry. Round trips write a template, parse it and compare the result, while the fault
 * cases feed in bad text and look for the message. A failed parse must report its cause through
 * the error string and leave the target template untouched.
 */
#include "report/template_text.h"

#include <gtest/gtest.h>

#include "report/built_in_report.h"
#include "report/number_format.h"

namespace report {
namespace {

TEST(TemplateText, BuiltInReportReadsBackTheSameAfterWriting) {
  const ReportTemplate original = BuiltInReport();
  ReportTemplate again;
  std::string error;
  ASSERT_TRUE(ParseTemplate(WriteTemplate(original), &again, &error)) << error;
  // Comparing the two written texts covers whatever the writer puts out; the checks below pin
  // single values, so that a loss on both sides would still show.
  EXPECT_EQ(WriteTemplate(again), WriteTemplate(original));
  // Fatal on a mismatch, because the fourth band is indexed next.
  ASSERT_EQ(again.bands.size(), 4u);
  const Band& data = again.bands[3];
  EXPECT_EQ(data.kind, BandKind::kMasterData);
  EXPECT_EQ(data.dataset, "frxDBDataset1");
  EXPECT_EQ(data.highlight.rows, HighlightRows::kOdd);
  EXPECT_EQ(data.highlight.color, 0xFF0000u);
  EXPECT_EQ(data.objects[4].number_format, "%.2f");
  EXPECT_EQ(data.objects[1].text, "[frxDBDataset1.\"PlayerName\"]");
  EXPECT_DOUBLE_EQ(again.page.width_mm, 195);
}

TEST(TemplateText, QuotedValuesKeepBlanksQuotesAndBackslashes) {
  ReportTemplate report;
  report.bands.push_back({BandKind::kReportTitle, 10, "", {}, {}});
  TextObject object;
  object.width_mm = 50;
  object.height_mm = 10;
  // Each special character is a trap for the parser: a bare quote would end the value, a backslash
  // is the escape character's likely clash, and a # starts a comment when it opens a line.
  object.text = "a \"quoted\" back\\slash # not a comment";
  report.bands[0].objects.push_back(object);
  ReportTemplate again;
  std::string error;
  ASSERT_TRUE(ParseTemplate(WriteTemplate(report), &again, &error)) << error;
  EXPECT_EQ(again.bands[0].objects[0].text, object.text);
}

TEST(TemplateText, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* fault;
  };
  const Case cases[] = {
      {"band kind=data height=6\n", "line 1: a data band needs dataset="},
      {"page width=100\nband kind=sidebar height=6\n", "line 2: \"sidebar\" is no band kind"},
      {"text width=10 height=5\n", "line 1: \"text\" comes before any band"},
      {"band kind=title height=5\ntext width=10 height=5 colour=#000000\n",
       "line 2: \"text\" has no attribute \"colour\""},
      {"band kind=title height=5\ntext width=10 height=5 color=red\n",
       "line 2: color=red is not a colour #RRGGBB"},
      {"band kind=title height=abc\n", "line 1: height=abc is not a length in millimetres"},
      {"band kind=title height=5\ntext width=10 height=5 text=\"open\n", "line 2: the value of \"text\" has no closing quote"},
      {"band kind=title height=5\nhighlight rows=odd\n", "line 2: only a data band has a highlight"},
      {"# comment\n\nlabel x=1\n", "line 3: \"label\" is no keyword"},
      {"page width=20 left=10 right=10\n", "the margins leave no room on the page"},
  };
  for (const Case& c : cases) {
    ReportTemplate report;
    // A marker set before parsing, so that a parser writing into its target before it fails would
    // be noticed.
    report.title = "kept";
    std::string error;
    EXPECT_FALSE(ParseTemplate(c.text, &report, &error)) << c.text;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    EXPECT_EQ(report.title, "kept") << "a failed parse leaves the template as it was";
  }
}

TEST(TemplateText, MissingFileIsAnErrorWithItsCause) {
  ReportTemplate report;
  std::string error;
  EXPECT_FALSE(LoadTemplateFile("/nonexistent/top.tpl", &report, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(NumberFormat, PatternsUseAPointWhateverTheLocale) {
  struct Case {
    double value;
    const char* pattern;
    const char* text;
  };
  // Exact ties go to the even digit: 12.5 gives 12 and -3.25 gives -3.2. %d rounds instead of
  // cutting, so 7.6 gives 8. A pattern that is empty, has an unknown conversion or has more than
  // one conversion falls back to the plain number.
  const Case cases[] = {
      {2.0 / 3, "%.2f", "0.67"},  {12.5, "%.0f", "12"},   {1234.5678, "%.3f", "1234.568"},
      {7.6, "%d", "8"},           {-3.25, "%.1f", "-3.2"}, {0.5, "%.2f %%", "0.50 %"},
      {1.5, "", "1.5"},           {1.5, "%q", "1.5"},      {1.5, "%.2f%.2f", "1.5"},
      {150000, "%.2e", "1.50e+05"}, {42, "Kills: %d", "Kills: 42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.pattern), c.text) << c.pattern;
  }
}

}  // namespace
}  // namespace report
