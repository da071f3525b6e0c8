// The map rotation: the map_cycle value of each rotation type, and the random
// rotation's picks with a fixed seed, the forced map and the history.
#include "config/maps/map_rotation.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/maps/standard_maps.h"

namespace config {
namespace {

// Each test seeds its own std::mt19937 with this value, so the picks repeat from run to run. The
// index lists in the draw table hold for this seed and for the number of draws the rotation makes
// per call; a change to either means working out those lists again.
constexpr unsigned kSeed = 20261214;

// Commands and waits go into one list, so a test can check their order relative to each other. A
// wait is only noted as text such as "<wait 400>", which keeps the tests from really sleeping.
class RecordingSink : public MapCommandSink {
 public:
  void SendServerCommand(const std::string& text) override { sent.push_back(text); }
  void Wait(std::chrono::milliseconds time) override { sent.push_back("<wait " + std::to_string(time.count()) + ">"); }
  std::vector<std::string> sent;
};

// MapNames has room for 128 names and the loop has no bound of its own, so maps must not be longer
// than that. The result of WriteFixedText is dropped: a name over 127 bytes would be cut without a
// failure here.
std::unique_ptr<ConfigRecord> Rotation(std::int32_t type, const std::vector<std::string>& maps) {
  auto record = std::make_unique<ConfigRecord>();
  record->RotationType = type;
  record->MapCount = record->MapCountCopy = static_cast<std::int32_t>(maps.size());
  for (std::size_t i = 0; i < maps.size(); ++i) WriteFixedText(record->MapNames[i], maps[i]);
  return record;
}

// Takes the maps from the front of the table, so index i in the record is also index i in
// kStandardMaps; the draw test relies on this when it looks up the expected name. The count must
// not exceed the table's size.
std::vector<std::string> Standard(int count) {
  return std::vector<std::string>(kStandardMaps.begin(), kStandardMaps.begin() + count);
}

struct CycleCase {
  const char* name;
  std::int32_t rotation;
  std::vector<std::string> maps;
  std::string expected;
};

// The first name is placed before the loop, which therefore starts at 1: three times "a" gives
// "a;a;a", with no separator at either end.
std::string Repeated(const std::string& map, int times) {
  std::string cycle = map;
  for (int i = 1; i < times; ++i) cycle += ";" + map;
  return cycle;
}

TEST(MapCycleTest, ValueOfEachRotation) {
  // "A" and "B" get the folder although they lack the ".tvnmap" ending, while mp_03_pitbull stays
  // bare, so the ending does not decide it. In the last row the CR and LF vanish but the blank
  // stays, which leaves one entry.
  const std::vector<CycleCase> cases = {
      {"fixed names every map once in order", kFixedRotation, {"A", "B", "mp_03_pitbull"},
       "User Maps\\downloads\\A;User Maps\\downloads\\B;mp_03_pitbull"},
      {"fixed custom map carries its folder", kFixedRotation, {"x.tvnmap"}, "User Maps\\downloads\\x.tvnmap"},
      {"random with one map names it 15 times", kRandomRotation, {"mp_05_mudmaze"}, Repeated("mp_05_mudmaze", 15)},
      {"fixed without maps is empty", kFixedRotation, {}, ""},
      {"random without maps is empty", kRandomRotation, {}, ""},
      {"an unknown rotation type is empty", 7, {"mp_01_dirtywork"}, ""},
      {"control characters are dropped", kFixedRotation, {"bad\r\nSetSetting x.tvnmap"},
       "User Maps\\downloads\\badSetSetting x.tvnmap"},
  };
  for (const CycleCase& c : cases) {
    // A new generator per case keeps a row's result independent of the rows before it.
    std::mt19937 random(kSeed);
    auto record = Rotation(c.rotation, c.maps);
    // Without this old text, the rows that expect an empty cycle would also pass if BuildMapCycle
    // left the field alone.
    WriteFixedText(record->MapCycle, "stale");
    BuildMapCycle(*record, random);
    EXPECT_EQ(ReadFixedText(record->MapCycle), c.expected) << c.name;
  }
}

TEST(MapCycleTest, RandomRotationCanDrawEveryMapIncludingTheLast) {
  std::mt19937 random(kSeed);
  auto record = Rotation(kRandomRotation, {"mp_01_dirtywork", "mp_02_lastbastion"});
  std::set<std::string> seen;
  // The generator lives across the builds, so each one continues the sequence: 8 builds of 15
  // entries give 120 draws from two maps, ample for both to turn up.
  for (int build = 0; build < 8; ++build) {
    BuildMapCycle(*record, random);
    const std::string cycle = ReadFixedText(record->MapCycle);
    std::size_t start = 0;
    int entries = 0;
    for (;;) {
      const std::size_t end = cycle.find(';', start);
      // For the last entry end is npos, and end - start is then a huge count that substr limits to
      // the rest of the text. With "a;b" the loop takes "a", moves start to 2, takes "b" and
      // stops.
      seen.insert(cycle.substr(start, end - start));
      ++entries;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    EXPECT_EQ(entries, 15);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"mp_01_dirtywork", "mp_02_lastbastion"}));
}

TEST(MapCycleTest, ACycleTooLongForItsFieldLeavesOutWholeNames) {
  std::mt19937 random(kSeed);
  // Each name has 107 characters and gains the 20 of the folder, so 128 of them with 127
  // separators need 16383 bytes. MapCycle starts at offset 1120 and MapCount at 9312, which leaves
  // the field 8192 bytes at most.
  std::vector<std::string> maps(128, std::string(100, 'm') + ".tvnmap");
  auto record = Rotation(kFixedRotation, maps);
  BuildMapCycle(*record, random);
  const std::string cycle = ReadFixedText(record->MapCycle);
  // Strictly less, because a field filled to its last byte without a terminator would read back
  // with exactly its full size.
  EXPECT_LT(cycle.size(), sizeof record->MapCycle);
  EXPECT_EQ(cycle.back(), 'p');  // ends on a whole ".tvnmap" name, not a cut one
}

// forced and played run in parallel, one entry per call, and the length of forced sets how many
// calls are made.
struct DrawCase {
  const char* name;
  std::int32_t rotation;
  int maps;                       // the first standard maps
  std::vector<std::int32_t> forced;  // forced index before each call (-1: none)
  std::vector<int> played;        // index played per call, -1 for nothing sent
};

std::string Played(const std::vector<int>& played) {
  std::string text;
  for (int index : played) text += std::to_string(index) + " ";
  return text;
}

TEST(NextRandomMapTest, DrawsWithAFixedSeed) {
  // Forcing 0 plays 0 then 1, and the ignored 5 plays 3 then 1: the same second pick, because a
  // forced call still makes its own draw. In the last row the history starts as zeros, so 0 stays
  // out until twelve picks have pushed them all away; it comes up on call 13. By call 14 the first
  // pick, 5, has left the history too, so 5 and 1 are open.
  const std::vector<DrawCase> cases = {
      {"fixed rotation sends nothing", kFixedRotation, 5, {-1, -1}, {-1, -1}},
      {"empty list sends nothing", kRandomRotation, 0, {-1, 0, -1}, {-1, -1, -1}},
      {"one map always plays it", kRandomRotation, 1, {-1, -1, -1}, {0, 0, 0}},
      {"forced 3 of five plays once", kRandomRotation, 5, {-1, 3, -1, -1}, {3, 3, 4, 2}},
      {"forced 0 is honoured", kRandomRotation, 5, {0, -1}, {0, 1}},
      {"forced out of range is ignored", kRandomRotation, 5, {5, -1}, {3, 1}},
      {"fourteen maps avoid the last twelve", kRandomRotation, 14, std::vector<std::int32_t>(14, -1),
       {5, 12, 6, 2, 9, 4, 13, 7, 8, 10, 3, 11, 0, 1}},
  };
  for (const DrawCase& c : cases) {
    std::mt19937 random(kSeed);
    // One rotation serves all calls of a case, since the history and the forced index must carry
    // over between them, but not into the next case.
    MapRotation rotation;
    auto record = Rotation(c.rotation, Standard(c.maps));
    std::vector<int> played;
    for (std::int32_t forced : c.forced) {
      // For -1 the setter is not called, so a forced index that had not been used up would still
      // act. In {-1, 3, -1, -1} the third call plays 4, not 3 again.
      if (forced != -1) rotation.SetForcedMapIndex(forced);
      // A new sink per call, so the count of four below covers this call alone.
      RecordingSink sink;
      std::optional<int> index = rotation.NextRandomMap(*record, random, sink);
      played.push_back(index.value_or(-1));
      if (index) {
        // A fatal check, because the lines below index into the list and would run past a shorter
        // one.
        ASSERT_EQ(sink.sent.size(), 4u) << c.name;
        EXPECT_EQ(sink.sent[0], "SetSetting map_cycle_limit 1\n") << c.name;
        EXPECT_EQ(sink.sent[1], std::string("SetSetting map_cycle ") + kStandardMaps[*index] + "\n") << c.name;
        EXPECT_EQ(sink.sent[2], "<wait 400>") << c.name;
        EXPECT_EQ(sink.sent[3], "net_GetCurrentMapName\n") << c.name;
      } else {
        EXPECT_TRUE(sink.sent.empty()) << c.name;
      }
    }
    EXPECT_EQ(Played(played), Played(c.played)) << c.name;
  }
}

TEST(NextRandomMapTest, AForcedMapIsPlayedWhileTheHistoryKeepsTheDraw) {
  std::mt19937 random(kSeed);
  MapRotation rotation;
  auto record = Rotation(kRandomRotation, Standard(5));
  RecordingSink sink;
  rotation.SetForcedMapIndex(4);
  ASSERT_EQ(rotation.NextRandomMap(*record, random, sink), 4);
  // Entry 0 is the newest. It holds the map that was drawn, not the forced 4 that was played.
  const std::int32_t drawn = rotation.MapHistory()[0];
  EXPECT_NE(drawn, 0);  // the history starts as zeros, so 0 is avoided
  EXPECT_EQ(rotation.ForcedMapIndex(), MapRotation::kNoForcedMap);
  ASSERT_TRUE(rotation.NextRandomMap(*record, random, sink).has_value());
  EXPECT_EQ(rotation.MapHistory()[1], drawn);  // shifted by one
  for (int i = 2; i < kMapHistoryLength; ++i) EXPECT_EQ(rotation.MapHistory()[i], 0);
}

TEST(NextRandomMapTest, FixedRotationKeepsTheForcedMapForLater) {
  std::mt19937 random(kSeed);
  MapRotation rotation;
  auto record = Rotation(kFixedRotation, Standard(5));
  RecordingSink sink;
  rotation.SetForcedMapIndex(2);
  // A fixed rotation returns nothing and leaves the forced index in place; the same object then
  // plays map 2 as soon as the record turns to random rotation.
  EXPECT_FALSE(rotation.NextRandomMap(*record, random, sink).has_value());
  EXPECT_EQ(rotation.ForcedMapIndex(), 2);
  record->RotationType = kRandomRotation;
  EXPECT_EQ(rotation.NextRandomMap(*record, random, sink), 2);
}

TEST(NextRandomMapTest, CustomMapsGoWithTheirFolderAndWithoutControlCharacters) {
  std::mt19937 random(kSeed);
  MapRotation rotation;
  auto record = Rotation(kRandomRotation, {"canyon\n.tvnmap"});
  RecordingSink sink;
  ASSERT_EQ(rotation.NextRandomMap(*record, random, sink), 0);
  // The line feed inside the stored name is gone, so the only one left is the one that ends the
  // command.
  EXPECT_EQ(sink.sent[1], "SetSetting map_cycle User Maps\\downloads\\canyon.tvnmap\n");
}

}  // namespace
}  // namespace config
