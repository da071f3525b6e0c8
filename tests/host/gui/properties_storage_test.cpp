// The XML properties file: its exact layout, the round trip, and files that
// are missing or broken.
#include <gtest/gtest.h>

#include "host/gui/properties_storage.h"
#include "platform/files.h"
#include "tests/host/gui/test_application.h"
#include "tests/support/temporary_folder.h"

namespace host {
namespace {

// A failed read is reported with EXPECT, since the ASSERT macros cannot be used in a function that
// returns a value. The caller then goes on with whatever was read.
std::string ReadFile(const std::string& path) {
  std::string contents;
  std::string error;
  EXPECT_TRUE(platform::ReadWholeFile(path, &contents, &error)) << error;
  return contents;
}

TEST(PropertiesStorageTest, WritesTheStartupLayout) {
  tvn::test_support::TemporaryFolder dir;
  PropertiesStorage storage(dir.File("startup.xml"));
  storage.SetValue("LMDLabeledFileOpenEdit1", "Filename", "/abs/path/Demo.scg");
  std::string error;
  ASSERT_TRUE(storage.Save(&error)) << error;
  // The whole file is compared byte for byte, so the indentation, the order of the attributes and
  // the final line feed are all part of the format.
  EXPECT_EQ(ReadFile(dir.File("startup.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<properties>\n"
            "  <property component=\"LMDLabeledFileOpenEdit1\" name=\"Filename\">/abs/path/Demo.scg</property>\n"
            "</properties>\n");
}

TEST(PropertiesStorageTest, ValuesSurviveARoundTrip) {
  tvn::test_support::TemporaryFolder dir;
  // The ampersand and the angle brackets need escaping in XML text, the umlaut takes two bytes in
  // UTF-8, and the quotes and spaces must come back unchanged.
  const std::string odd_value = "/srv/a & b/<Kämpfer> \"x\".scg";
  {
    // This storage lives only in the inner block, so the values checked later can come only from
    // the file.
    PropertiesStorage storage(dir.File("startup.xml"));
    storage.SetValue("LMDLabeledFileOpenEdit1", "Filename", "/first.scg");
    storage.SetValue("Other", "Value", "7");
    // Same component and name as the first call, so this replaces "/first.scg" instead of adding a
    // second entry.
    storage.SetValue("LMDLabeledFileOpenEdit1", "Filename", odd_value);
    ASSERT_TRUE(storage.Save(nullptr));
  }
  PropertiesStorage reread(dir.File("startup.xml"));
  std::string error;
  ASSERT_TRUE(reread.Load(&error)) << error;
  EXPECT_EQ(reread.Value("LMDLabeledFileOpenEdit1", "Filename"), odd_value);
  EXPECT_EQ(reread.Value("Other", "Value"), "7");
  // An unknown name under a known component gives no value at all, which callers can tell from an
  // empty text.
  EXPECT_FALSE(reread.Value("Other", "Missing").has_value());
}

TEST(PropertiesStorageTest, MissingOrBrokenFileLoadsNothing) {
  tvn::test_support::TemporaryFolder dir;
  std::string error;
  PropertiesStorage missing(dir.File("startup.xml"));
  EXPECT_FALSE(missing.Load(&error));
  EXPECT_FALSE(error.empty());

  // The text breaks off inside the closing tag, after the attributes and the value "x" have
  // already gone by. A reader that stored entries as it met them would be left with A/B.
  ASSERT_TRUE(platform::WriteWholeFile(
      dir.File("broken.xml"), "<properties><property component=\"A\" name=\"B\">x</prop", nullptr));
  PropertiesStorage broken(dir.File("broken.xml"));
  EXPECT_FALSE(broken.Load(&error));
  // A failed load must not leave a half-read set of values behind.
  EXPECT_FALSE(broken.Value("A", "B").has_value());
}

// The entry that has only a name is skipped without failing the load, and the complete entry after
// it is still read.
TEST(PropertiesStorageTest, PropertyWithoutBothAttributesIsIgnored) {
  tvn::test_support::TemporaryFolder dir;
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("startup.xml"),
                                       "<?xml version=\"1.0\"?><properties>"
                                       "<property name=\"Filename\">/no/component</property>"
                                       "<property component=\"E\" name=\"Filename\">/kept</property>"
                                       "</properties>",
                                       nullptr));
  PropertiesStorage storage(dir.File("startup.xml"));
  ASSERT_TRUE(storage.Load(nullptr));
  EXPECT_EQ(storage.Value("E", "Filename"), "/kept");
  EXPECT_FALSE(storage.Value("", "Filename").has_value());
}

}  // namespace
}  // namespace host
