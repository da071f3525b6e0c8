/*
 * Drives the report designer dialog in code, without showing it. Each test opens a designer on a
 * component that holds the built-in report and a dataset of 100 numbered players, and most then
 * type template text into its editor. Preview and status are checked on opening or after an
 * explicit RefreshPreview(). The component's template is checked after reject() and accept(),
 * because only an accepted text that parses may replace it. The save test sends the template
 * through a file into a second report.
 */
#include "report/designer/report_designer.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "report/built_in_report.h"
#include "report/report.h"
#include "report/template_text.h"
#include "tests/report/report_test_support.h"
#include "tests/support/temporary_folder.h"

namespace report {
namespace {

class ReportDesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is built, so this comes before any
    // test body makes a designer.
    testing::EnsureApplication();
    component_.SetTemplate(BuiltInReport());
    component_.SetDataset(kBuiltInDatasetName, &players_);
  }
  // Declared before component_, which is given its address, so it is destroyed after the
  // component.
  testing::PlayersDataSet players_{testing::NumberedPlayers(100)};
  Report component_;
};

TEST_F(ReportDesignerTest, PreviewShowsTheFirstPageOfTheComponentsTemplate) {
  ReportDesigner designer(component_);
  EXPECT_EQ(designer.Editor()->toPlainText().toStdString(), WriteTemplate(BuiltInReport()));
  // 195 x 297 mm at 72 dpi.
  EXPECT_EQ(designer.PreviewImage().size(), QSize(553, 842));
  EXPECT_EQ(designer.StatusText(), "First page: 40 line(s)");
}

TEST_F(ReportDesignerTest, EditsRefreshThePreviewAndFaultsAreShown) {
  ReportDesigner designer(component_);
  designer.Editor()->setPlainText(
      "page width=100 height=50\nband kind=data dataset=frxDBDataset1 height=10\n"
      "text width=50 height=10 text=\"[PlayerName]\"\n");
  designer.RefreshPreview();
  // At 72 dpi 100 mm is 283.46 and 50 mm is 141.73 pixels, each rounded to the nearest whole
  // pixel.
  EXPECT_EQ(designer.PreviewImage().size(), QSize(283, 142));
  EXPECT_EQ(designer.StatusText(), "First page: 3 line(s)");

  designer.Editor()->setPlainText("band kind=data dataset=frxDBDataset1 height=10\ntext x=1\n");
  designer.RefreshPreview();
  EXPECT_EQ(designer.PreviewImage().size(), QSize(283, 142)) << "the last good preview stays";
  EXPECT_NE(designer.StatusText().toStdString().find("line 2"), std::string::npos);
}

TEST_F(ReportDesignerTest, OkPutsTheTemplateIntoTheComponentCancelDoesNot) {
  const std::string edited = "band kind=title height=10\ntext width=50 height=10 text=\"Hello\"\n";
  {
    ReportDesigner designer(component_);
    designer.Editor()->setPlainText(QString::fromStdString(edited));
    designer.reject();
  }
  EXPECT_EQ(component_.Template().bands.size(), 4u);
  {
    ReportDesigner designer(component_);
    designer.Editor()->setPlainText("band kind=nothing\n");
    designer.accept();
    // A fresh QDialog already has the result Rejected, so this shows that accept() did not
    // complete; the same dialog then takes the corrected text.
    EXPECT_EQ(designer.result(), QDialog::Rejected) << "a text that does not parse is not taken";
    EXPECT_EQ(component_.Template().bands.size(), 4u);
    designer.Editor()->setPlainText(QString::fromStdString(edited));
    designer.accept();
    EXPECT_EQ(designer.result(), QDialog::Accepted);
  }
  // Fatal on a mismatch, because the next line indexes the first band.
  ASSERT_EQ(component_.Template().bands.size(), 1u);
  EXPECT_EQ(component_.Template().bands[0].objects[0].text, "Hello");
}

TEST_F(ReportDesignerTest, SaveWritesATemplateFileThatLoadsBack) {
  tvn::test_support::TemporaryFolder folder("tvn-designer");
  ReportDesigner designer(component_);
  std::string error;
  ASSERT_TRUE(designer.SaveTo(folder.File("top.tpl"), &error)) << error;
  Report loaded;
  ASSERT_TRUE(loaded.LoadFromFile(folder.File("top.tpl"), &error)) << error;
  EXPECT_EQ(WriteTemplate(loaded.Template()), WriteTemplate(BuiltInReport()));
}

}  // namespace
}  // namespace report
