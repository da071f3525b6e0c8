// Each export read back by an outside reader: Pillow for the pictures,
// poppler for the PDF, Python's csv module, openpyxl for the workbook; and
// the same exports written a page a slice.
#include "report/export_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>

#include "report/built_in_report.h"
#include "report/export_run.h"
#include "report/report.h"
#include "tests/report/report_test_support.h"
#include "tests/support/required_tool.h"
#include "tests/support/temporary_folder.h"

namespace report {
namespace {

using testing::Player;
using testing::PlayersDataSet;
using testing::RunProgram;
using testing::ReadFile;
using testing::RunPython;

constexpr int kPlayers = 60;
const char kOddName[] = "Semi;colon \"Q\" <b>";

// Player2 carries the characters each format must escape.
std::vector<Player> ExportPlayers() {
  std::vector<Player> players = testing::NumberedPlayers(kPlayers);
  players[1].name = kOddName;
  return players;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    component_.SetTemplate(BuiltInReport());
    component_.SetDataset(kBuiltInDatasetName, &players_);
    std::string error;
    ASSERT_TRUE(component_.Prepare(&error, {"5/1/2026"})) << error;
    // 40 lines fit below the title on page 1, the other 20 go to page 2.
    ASSERT_EQ(component_.Prepared().pages.size(), 2u);
  }

  std::string Export(ExportFormat format, const std::string& name) {
    const std::string path = folder_.File(name);
    std::string error;
    EXPECT_TRUE(component_.Export(format, path, &error)) << error;
    return path;
  }

  PlayersDataSet players_{ExportPlayers()};
  Report component_;
  tvn::test_support::TemporaryFolder folder_{"tvn-export"};
};

// Prints "width height" and the R,G,B of each point asked for.
const char kImageReader[] = R"(import sys
from PIL import Image
image = Image.open(sys.argv[1])
image.load()
rgb = image.convert("RGB")
points = [tuple(int(v) for v in p.split(",")) for p in sys.argv[2:]]
print(image.format, image.size[0], image.size[1],
      " ".join("%d,%d,%d" % rgb.getpixel(p) for p in points))
)";

struct ImageCase {
  ExportFormat format;
  const char* file;
  const char* pillow_format;
  int height;
  bool lossless;
};

TEST_F(ExportTest, PicturesOpenInPillowWithTheReportsSize) {
  TVN_REQUIRE_TOOL(testing::PythonHasModule("PIL"), "python3-pil");
  // 195 x 297 mm at 96 dpi: 737 x 1123 pixels a page, two pages.
  const ImageCase cases[] = {
      {ExportFormat::kBmp, "top.bmp", "BMP", 2 * 1123, true},
      {ExportFormat::kGif, "top.gif", "GIF", 2 * 1123, false},
      {ExportFormat::kTiff, "top.tif", "TIFF", 2 * 1123, true},
  };
  for (const ImageCase& c : cases) {
    const std::string path = Export(c.format, c.file);
    // (378, 45): inside the title's dark box above its text; (302, 181): the
    // highlighted first line right of "Player1"; (302, 204): the second
    // line, plain white.
    const testing::ToolRun run = RunPython(kImageReader, {path, "378,45", "302,181", "302,204"});
    ASSERT_EQ(run.exit_code, 0) << c.file;
    std::istringstream fields(run.output);
    std::string format, title, highlighted, plain;
    int width = 0, height = 0;
    fields >> format >> width >> height >> title >> highlighted >> plain;
    EXPECT_EQ(format, c.pillow_format);
    EXPECT_EQ(width, 737) << c.file;
    EXPECT_EQ(height, c.height) << c.file;
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(title.c_str(), "%d,%d,%d", &r, &g, &b), 3);
    EXPECT_LT(r + g + b, 200) << c.file << " title box " << title;
    if (c.lossless) {
      EXPECT_EQ(highlighted, "255,240,230") << c.file;
      EXPECT_EQ(plain, "255,255,255") << c.file;
    }
  }
}

// Prints the JPEG's format and size, the painted area of the lossless BMP
// (left, top, right, bottom; right and bottom exclusive), how far the JPEG's
// pixels are on average from that area of the BMP, and the JPEG's pixel at
// a point of the BMP.
const char kCropReader[] = R"(import sys
from PIL import Image, ImageChops, ImageStat
full = Image.open(sys.argv[1]).convert("RGB")
cropped = Image.open(sys.argv[2])
jpeg = cropped.convert("RGB")
left, top, right, bottom = ImageChops.difference(full, Image.new("RGB", full.size, "white")).getbbox()
print(cropped.format, jpeg.size[0], jpeg.size[1], left, top, right, bottom)
if jpeg.size == (right - left, bottom - top):
    area = full.crop((left, top, right, bottom))
    print("%.2f" % max(ImageStat.Stat(ImageChops.difference(jpeg, area)).mean))
    x, y = int(sys.argv[3]), int(sys.argv[4])
    print("%d,%d,%d" % jpeg.getpixel((x - left, y - top)))
)";

// The JPEG picture is the painted part of the pages: every white margin is
// cropped, and what lies inside sits where the uncropped BMP has it.
TEST_F(ExportTest, TheJpegPictureIsCroppedToWhatIsPainted) {
  TVN_REQUIRE_TOOL(testing::PythonHasModule("PIL"), "python3-pil");
  const std::string bmp = Export(ExportFormat::kBmp, "full.bmp");
  const std::string jpeg = Export(ExportFormat::kJpeg, "top.jpg");
  // (378, 45): inside the title's dark box.
  const testing::ToolRun run = RunPython(kCropReader, {bmp, jpeg, "378", "45"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::istringstream fields(run.output);
  std::string format, title;
  int width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
  double mean_difference = 1e9;
  fields >> format >> width >> height >> left >> top >> right >> bottom >> mean_difference >> title;
  EXPECT_EQ(format, "JPEG");
  // The BMP has a white margin on each side of two full pages of 737 x 1123.
  EXPECT_GT(left, 0);
  EXPECT_GT(top, 0);
  EXPECT_LT(right, 737);
  EXPECT_LT(bottom, 1123 + 601);  // page 2 ends after its 20th line
  ASSERT_EQ(width, right - left) << run.output;
  ASSERT_EQ(height, bottom - top) << run.output;
  EXPECT_LT(mean_difference, 6.0) << "the JPEG is not the BMP's painted area";
  int r = 0, g = 0, b = 0;
  ASSERT_EQ(std::sscanf(title.c_str(), "%d,%d,%d", &r, &g, &b), 3) << run.output;
  EXPECT_LT(r + g + b, 200) << "title box " << title;
}

TEST_F(ExportTest, PdfTextHoldsThePlayersInOrder) {
  TVN_REQUIRE_TOOL(testing::ProgramExists("pdftotext"), "pdftotext (poppler-utils)");
  const std::string path = Export(ExportFormat::kPdf, "top.pdf");
  const testing::ToolRun info = RunProgram("pdfinfo", {path});
  ASSERT_EQ(info.exit_code, 0);
  const std::string lines = "\n" + info.output;
  auto info_line = [&lines](const std::string& key) {
    const std::size_t at = lines.find("\n" + key + ":");
    if (at == std::string::npos) return std::string();
    const std::size_t start = lines.find_first_not_of(' ', at + key.size() + 2);
    return lines.substr(start, lines.find('\n', start) - start);
  };
  EXPECT_EQ(info_line("Pages"), "2");
  EXPECT_EQ(info_line("Title"), "Marrowdeck Top 40 Torvane 2 Killers");
  EXPECT_EQ(info_line("Page size"), "553 x 842 pts");  // 195 x 297 mm
  const testing::ToolRun text = RunProgram("pdftotext", {"-layout", path, "-"});
  ASSERT_EQ(text.exit_code, 0);
  std::size_t at = text.output.find("Marrowdeck Top 40 Torvane 2 Killers");
  ASSERT_NE(at, std::string::npos) << text.output;
  for (const Player& player : ExportPlayers()) {
    const std::size_t found = text.output.find(player.name + " ", at);
    ASSERT_NE(found, std::string::npos) << player.name;
    at = found;
  }
  EXPECT_NE(text.output.find("7.57"), std::string::npos);  // Player7's ratio, 53 / 7
}

TEST_F(ExportTest, CsvParsesIntoTheRowsWithSemicolons) {
  const std::string path = Export(ExportFormat::kCsv, "top.csv");
  const char reader[] = R"(import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps(list(csv.reader(f, delimiter=";"))))
)";
  const testing::ToolRun run = RunPython(reader, {path});
  ASSERT_EQ(run.exit_code, 0);
  // Expected rows, built here as Python's json would print them.
  auto row = [](std::vector<std::string> cells) {
    std::string text = "[";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) text += ", ";
      std::string escaped;
      for (char c : cells[i]) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
      }
      text += "\"" + escaped + "\"";
    }
    return text + "]";
  };
  std::string expected = "[" +
                         row({"Marrowdeck Top 40 Torvane 2 Killers", "5/1/2026", "(The last 8 weeks)"}) +
                         ", " + row({"TORVANE 2"}) + ", " +
                         row({"Postion", "Player", "Kills", "Deaths", "Kill/Deaths Ratio", "Suicides"});
  const std::vector<Player> players = ExportPlayers();
  for (int i = 0; i < kPlayers; ++i) {
    const Player& p = players[i];
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f", p.ratio);
    expected += ", " + row({std::to_string(i + 1), p.name, std::to_string(p.kills),
                            std::to_string(p.deaths), ratio, std::to_string(p.suicides)});
  }
  expected += "]\n";
  EXPECT_EQ(run.output, expected);
}

TEST_F(ExportTest, ExcelOpensInOpenpyxlWithNumbersFillsAndPageBreaks) {
  TVN_REQUIRE_TOOL(testing::PythonHasModule("openpyxl"), "python3-openpyxl");
  const std::string path = Export(ExportFormat::kExcel, "top.xlsx");
  const char reader[] = R"(import sys
from openpyxl import load_workbook
sheet = load_workbook(sys.argv[1]).active
rows = list(sheet.iter_rows())
print("rows", len(rows))
print("header", "|".join(str(c.value) for c in rows[2] if c.value is not None))
for r in (3, 4, 5, 45):
    cells = [c for c in rows[r] if c.value is not None]
    print("line", "|".join(repr(c.value) for c in cells), cells[4].number_format,
          rows[r][0].fill.fgColor.rgb if rows[r][0].fill.fill_type else "none")
print("breaks", [b.id for b in sheet.row_breaks.brk])
)";
  const testing::ToolRun run = RunPython(reader, {path});
  ASSERT_EQ(run.exit_code, 0);
  // Page 1: title, page header, column header, 40 lines; page 2: page
  // header, column header, 20 lines.
  const std::string expected =
      "rows 65\n"
      "header Postion|Player|Kills|Deaths|Kill/Deaths Ratio|Suicides\n"
      "line 1|'Player1'|59|1|59|1 0.00 FFFFF0E6\n"
      "line 2|'Semi;colon \"Q\" <b>'|58|2|29|2 0.00 none\n"
      "line 3|'Player3'|57|3|19|3 0.00 FFFFF0E6\n"
      "line 41|'Player41'|19|41|0.4634146341463415|6 0.00 FFFFF0E6\n"
      "breaks [43]\n";
  EXPECT_EQ(run.output, expected);
}

TEST_F(ExportTest, HtmlHoldsTheRowsInOrderEscaped) {
  const std::string html = testing::ReadFile(Export(ExportFormat::kHtml, "top.html"));
  EXPECT_NE(html.find("<title>Marrowdeck Top 40 Torvane 2 Killers</title>"), std::string::npos);
  EXPECT_NE(html.find("width:737px;height:1123px"), std::string::npos);
  EXPECT_EQ(html.find(kOddName), std::string::npos) << "the name must be escaped";
  std::size_t at = 0;
  for (int i = 1; i <= kPlayers; ++i) {
    const std::string name =
        i == 2 ? "Semi;colon &quot;Q&quot; &lt;b&gt;" : "Player" + std::to_string(i);
    const std::size_t found = html.find(">" + name + "</div>", at);
    ASSERT_NE(found, std::string::npos) << name;
    at = found;
  }
}

TEST_F(ExportTest, RtfHoldsTheRowsInOrderOnTwoPages) {
  const std::string rtf = testing::ReadFile(Export(ExportFormat::kRtf, "top.rtf"));
  ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  int depth = 0;
  for (char c : rtf) {
    depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  std::size_t breaks = 0;
  for (std::size_t at = rtf.find("\\page\\par"); at != std::string::npos; at = rtf.find("\\page\\par", at + 1)) {
    ++breaks;
  }
  EXPECT_EQ(breaks, 1u);
  std::size_t at = 0;
  for (int i = 1; i <= kPlayers; ++i) {
    const std::string name = i == 2 ? "Semi;colon \"Q\" <b>" : "Player" + std::to_string(i);
    const std::size_t found = rtf.find(" " + name + "\\par}", at);
    ASSERT_NE(found, std::string::npos) << name;
    at = found;
  }
}

TEST(ExportFormats, SlotTypesZeroToEightOnly) {
  EXPECT_EQ(ExportFormatOfType(0), ExportFormat::kJpeg);
  EXPECT_EQ(ExportFormatOfType(7), ExportFormat::kCsv);
  EXPECT_EQ(ExportFormatOfType(8), ExportFormat::kExcel);
  EXPECT_FALSE(ExportFormatOfType(9).has_value());
  EXPECT_FALSE(ExportFormatOfType(-1).has_value());
}

TEST_F(ExportTest, AFailedExportLeavesTheOldFileAndNoHalfFile) {
  const std::string path = folder_.File("top.jpg");
  {
    std::ofstream(path) << "yesterday's report";
  }
  // At 600 dpi the two pages are 14,000 pixels high: JPEG holds that. Make
  // the report longer than JPEG can hold.
  PlayersDataSet many(testing::NumberedPlayers(400));
  Report component;
  component.SetTemplate(BuiltInReport());
  component.SetDataset(kBuiltInDatasetName, &many);
  std::string error;
  ASSERT_TRUE(component.Prepare(&error)) << error;
  ExportOptions options;
  options.image_dots_per_inch = 600;
  EXPECT_FALSE(component.Export(ExportFormat::kJpeg, path, &error, options));
  EXPECT_NE(error.find("JPEG export to \"" + path + "\" failed"), std::string::npos) << error;
  EXPECT_NE(error.find("JPEG holds at most 65500 pixels"), std::string::npos) << error;
  EXPECT_EQ(testing::ReadFile(path), "yesterday's report");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u) << "no temporary file stays behind";
}

TEST_F(ExportTest, AMissingFolderComesBackWithItsCause) {
  for (ExportFormat format : {ExportFormat::kCsv, ExportFormat::kPdf, ExportFormat::kExcel,
                              ExportFormat::kGif}) {
    std::string error;
    EXPECT_FALSE(component_.Export(format, folder_.File("missing/top.out"), &error));
    EXPECT_NE(error.find(std::string(ExportFormatName(format)) + " export to"), std::string::npos);
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  }
}

TEST_F(ExportTest, ExportReplacesAnExistingFile) {
  const std::string path = folder_.File("top.csv");
  std::ofstream(path) << "old";
  Export(ExportFormat::kCsv, "top.csv");
  EXPECT_EQ(testing::ReadFile(path).rfind("Marrowdeck", 0), 0u);
}

// Preparing and exporting a slice at a time: the smallest slices (one
// record, one page) give the same pages and the same file bytes as the run
// in one call, whoever moves the dataset in between, and work dropped
// half-way leaves the target file as it was.

// Every slice ends after its first piece.
bool AlwaysOutOfTime(std::chrono::steady_clock::duration) { return true; }

// Runs progress-returning slices until done; the number of slices it took.
int RunToEnd(const std::function<platform::SliceProgress()>& slice) {
  int slices = 1;
  platform::SliceProgress progress;
  while ((progress = slice()) == platform::SliceProgress::kMore) ++slices;
  EXPECT_EQ(progress, platform::SliceProgress::kDone);
  return slices;
}

// The export fixture's report prepared and written a slice at a time.
class SlicedExportTest : public ExportTest {
 protected:
  // Prepares a record a slice; the slices it took.
  int PrepareSliced(const std::function<void()>& between_slices = [] {}) {
    std::string error;
    EXPECT_TRUE(component_.StartPreparing(&error, {"5/1/2026"})) << error;
    return RunToEnd([&] {
      const platform::SliceProgress progress = component_.ContinuePreparing(AlwaysOutOfTime, &error);
      if (progress == platform::SliceProgress::kMore) {
        EXPECT_TRUE(players_.ControlsDisabled()) << "views stay quiet until the report is done";
        between_slices();
      }
      return progress;
    });
  }

  // The prepared report's bytes in format, written in one call.
  std::string ExportWhole(ExportFormat format, const std::string& name) {
    const std::string path = folder_.File(name);
    std::string error;
    EXPECT_TRUE(component_.Export(format, path, &error)) << error;
    return ReadFile(path);
  }
  // The same written a page a slice; *slices receives how many it took.
  std::string ExportSliced(ExportFormat format, const std::string& name, int* slices) {
    const std::string path = folder_.File(name);
    std::string error;
    std::unique_ptr<ExportRun> run = component_.StartExport(format, path, &error);
    EXPECT_NE(run, nullptr) << error;
    if (!run) return {};
    *slices = RunToEnd([&] { return run->Continue(AlwaysOutOfTime, &error); });
    return ReadFile(path);
  }

  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SlicedExportTest, APreparationARecordASliceGivesTheSamePages) {
  const std::string whole_html = ExportWhole(ExportFormat::kHtml, "whole.html");
  const std::string whole_csv = ExportWhole(ExportFormat::kCsv, "whole.csv");
  const std::size_t whole_pages = component_.Prepared().pages.size();

  // Someone else moves the dataset between slices: the walk keeps its own
  // place. Last() also stands the dataset at its end, on the very record
  // the walk is to place next when that is the last one.
  const struct {
    const char* name;
    std::function<void(PlayersDataSet&)> move;
  } movers[] = {
      {"left alone", [](PlayersDataSet&) {}},
      {"to the first", [](PlayersDataSet& players) { players.First(); }},
      {"to the last", [](PlayersDataSet& players) { players.Last(); }},
  };
  for (const auto& mover : movers) {
    SCOPED_TRACE(mover.name);
    const int slices = PrepareSliced([&] { mover.move(players_); });
    EXPECT_EQ(slices, kPlayers) << "a record a slice";
    EXPECT_EQ(component_.Prepared().pages.size(), whole_pages);
    EXPECT_EQ(component_.Prepared().data_lines, kPlayers);
    EXPECT_EQ(ExportWhole(ExportFormat::kHtml, "sliced.html"), whole_html);
    EXPECT_EQ(ExportWhole(ExportFormat::kCsv, "sliced.csv"), whole_csv);
    EXPECT_FALSE(players_.ControlsDisabled());
  }
}

TEST_F(SlicedExportTest, TheDatasetGoesBackToItsRecordWhenThePreparationEndsOrIsDropped) {
  players_.First();
  for (int i = 0; i < 6; ++i) players_.Next();
  const std::string before = players_.FieldByName("PlayerName")->AsString();
  PrepareSliced();
  EXPECT_EQ(players_.FieldByName("PlayerName")->AsString(), before);

  std::string error;
  ASSERT_TRUE(component_.StartPreparing(&error, {"5/1/2026"})) << error;
  for (int slice = 0; slice < 10; ++slice) {
    ASSERT_EQ(component_.ContinuePreparing(AlwaysOutOfTime, &error), platform::SliceProgress::kMore);
  }
  component_.StopPreparing();
  EXPECT_EQ(players_.FieldByName("PlayerName")->AsString(), before);
  EXPECT_FALSE(players_.ControlsDisabled());
  EXPECT_TRUE(component_.Prepared().pages.empty()) << "a dropped preparation prepares nothing";
}

TEST_F(SlicedExportTest, ADatasetClosedBetweenSlicesFailsThePreparation) {
  std::string error;
  ASSERT_TRUE(component_.StartPreparing(&error, {"5/1/2026"})) << error;
  ASSERT_EQ(component_.ContinuePreparing(AlwaysOutOfTime, &error), platform::SliceProgress::kMore);
  players_.Close();
  EXPECT_EQ(component_.ContinuePreparing(AlwaysOutOfTime, &error), platform::SliceProgress::kFailed);
  EXPECT_NE(error.find("reading the report's data failed"), std::string::npos) << error;
  EXPECT_TRUE(component_.Prepared().pages.empty());
  EXPECT_FALSE(players_.ControlsDisabled());
}

TEST_F(SlicedExportTest, EveryFormatWritesTheSameBytesAPageASlice) {
  const struct {
    ExportFormat format;
    int passes;  // over the pages
  } cases[] = {
      {ExportFormat::kJpeg, 2}, {ExportFormat::kBmp, 1}, {ExportFormat::kGif, 1},
      {ExportFormat::kTiff, 1}, {ExportFormat::kRtf, 1}, {ExportFormat::kHtml, 1},
      {ExportFormat::kPdf, 1},  {ExportFormat::kCsv, 1}, {ExportFormat::kExcel, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ExportFormatName(c.format));
    // The PDF and the workbook carry the second they were made in.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::time_t start = std::time(nullptr);
      const std::string whole = ExportWhole(c.format, "whole");
      int slices = 0;
      const std::string sliced = ExportSliced(c.format, "sliced", &slices);
      if (std::time(nullptr) != start && whole != sliced) continue;
      ASSERT_FALSE(whole.empty());
      EXPECT_TRUE(whole == sliced) << whole.size() << " bytes whole, " << sliced.size() << " sliced";
      // A page a slice, then finishing and flushing the file.
      EXPECT_GT(slices, c.passes * 2);
      break;
    }
  }
}

TEST_F(SlicedExportTest, AnExportDroppedAfterAnySliceLeavesTheOldFileAndNoOther) {
  std::string error;
  const std::string path = folder_.File("top");
  for (int type = 0; type <= 8; ++type) {
    const ExportFormat format = *ExportFormatOfType(type);
    SCOPED_TRACE(ExportFormatName(format));
    // Dropped after 1, 2... slices: amid the pages, the finish (Excel's
    // packing thread among them) and the flush, until a run ends by itself.
    for (int slices = 1;; ++slices) {
      std::ofstream(path) << "the last good report";
      std::unique_ptr<ExportRun> run = component_.StartExport(format, path, &error);
      ASSERT_NE(run, nullptr) << error;
      platform::SliceProgress progress = platform::SliceProgress::kMore;
      for (int slice = 0; slice < slices && progress == platform::SliceProgress::kMore; ++slice) {
        progress = run->Continue(AlwaysOutOfTime, &error);
      }
      run.reset();
      if (progress == platform::SliceProgress::kDone) break;
      ASSERT_EQ(progress, platform::SliceProgress::kMore) << error;
      EXPECT_EQ(ReadFile(path), "the last good report") << "after " << slices << " slices";
      EXPECT_EQ(FolderNames(), std::vector<std::string>{"top"}) << "after " << slices << " slices";
    }
    EXPECT_NE(ReadFile(path), "the last good report");
  }
}

TEST_F(SlicedExportTest, AnExportKeepsTheReportItStartedWithWhileAnotherIsPrepared) {
  std::string error;
  const std::string first = ExportWhole(ExportFormat::kCsv, "first.csv");
  std::unique_ptr<ExportRun> run = component_.StartExport(ExportFormat::kCsv, folder_.File("sliced.csv"), &error);
  ASSERT_NE(run, nullptr) << error;
  ASSERT_EQ(run->Continue(AlwaysOutOfTime, &error), platform::SliceProgress::kMore);
  PlayersDataSet few(testing::NumberedPlayers(3));
  component_.SetDataset(kBuiltInDatasetName, &few);
  ASSERT_TRUE(component_.Prepare(&error, {"5/1/2026"})) << error;
  RunToEnd([&] { return run->Continue(AlwaysOutOfTime, &error); });
  EXPECT_EQ(ReadFile(folder_.File("sliced.csv")), first);
}

}  // namespace
}  // namespace report
