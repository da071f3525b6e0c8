// Chat commands through the real console parser into a player database
// file: each case has a player say one or a few chat lines and compares
// the fields that changed in every record and the command lines the server
// received.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/maps/map_rotation.h"
#include "tests/app/console/test_support.h"
#include "tests/app/stats_wiring/statistics_console.h"

namespace app::testing {
namespace {

using Lines = std::vector<std::string>;

// Feeds console lines into a statistics console and compares two results: the record fields that
// changed and the commands sent to the server. Most tests store an administrator's record, feed
// chat lines in his name and then take the commands. The records are read before and after where
// their changes matter. Commands are collected until they are taken, so leftovers must be taken
// before the part under test.
Lines Connect(const std::string& name) { return {ConnectedLine(name)}; }

std::string Say(const std::string& text) { return "say " + text + "\n"; }

// An accepted command is answered with this line and a refused one with nothing, so its absence in
// an expected list means that the command had no effect.
const std::string kOk = "say admin_ok\n";
const std::string kLongName(40, 'T');          // kept as its first 32 bytes
const std::string kLongToken(127, 'T');        // the longest token a line holds
const std::string kQuoted = "O'Neil";          // a quote in a name
const std::string kSyntax = "x'or'1'='1";      // filter syntax in a name
const std::string kPassword = "pw";

// The ban announcement and kick of the ban queue, said two ticks later.
std::vector<std::string> BanSaid(const std::string& name, const std::string& hours) {
  // Two chat lines come first, the reason and then the hours, and the kick follows them. The hours
  // are passed as text because they are said and stored in that form.
  return {Say(name + GameTexts::kBan1 + "MisConduct"), Say(std::string(GameTexts::kBan2) + hours + GameTexts::kBan3),
          "net_KickClient " + name + "\n"};
}

// Keeps the order of the parts, which matters because the command lists are compared in order.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Admin's record: the administrator flag, the password, logged in or not,
// and the given rights.
RecordText Admin(std::initializer_list<const char*> rights, bool logged_in = true) {
  // AdminWarn serves as the administrator flag, so Admin({}) is not powerless: it can still warn.
  // The password is set even when logged_in is false, which is what the login cases rely on.
  RecordText fields{{"AdminWarn", "True"}, {"PlayerPassword", kPassword},
                    {"AdminLoggedIn", logged_in ? "True" : "False"}};
  for (const char* right : rights) fields[right] = "True";
  return fields;
}

struct ChatCase {
  const char* name;
  RecordText admin;  // stored in Admin's record before the lines
  Lines said;        // Admin's chat, one line each
  // Holds only the fields that differ afterwards, by player. An empty map states that no record
  // changed at all.
  PlayerRecords changed;
  std::vector<std::string> commands;
  // One tick is enough for a direct answer. Cases with a ban use 3, because the announcement and
  // the kick come two ticks after the command.
  int ticks = 1;
  bool random_rotation = false;
  const char* speaker = "Admin";  // who says the lines
};

// Admin, Target, the hostile names and the long name online; Gone known
// but offline.
class AdminConsole : public StatisticsConsole {
 public:
  // The 20 ticks let everything that the arrivals set off run its course, and those commands are
  // then thrown away, so a test sees only what its own lines cause. Gone connects and leaves in
  // the same feed, which leaves him a record without being online.
  AdminConsole() {
    Feed(Concat({Connect("Admin"), Connect("Target"), Connect(kQuoted), Connect(kSyntax), Connect(kLongName),
                 Connect("Gone"), {"Game message: Gone disconnected"}}),
         20);
    TakeCommands();
  }
};

// Three conditions are tested in turn: the administrator flag, the login and the right for the
// command. Failing any of them gives the same silence, with no command and no changed field.
// Warning is the exception to the third, as it needs nothing beyond the flag and the login.
TEST(ChatCommandsTest, AdministratorCommandsGatedByFlagLoginAndRight) {
  // The kick is counted on the speaker; the record of the player kicked does not change.
  const RecordText kicked{{"AdminKickCnt", "1"}};
  // Names and passwords are treated differently when too long. A name is cut to 32 bytes, so 127
  // letters T kick the player stored with 32 of them, while a password is compared whole, so 17
  // letters do not match the 16 stored. Ban hours are read as leading digits: 3h gives 3, and a
  // missing, zero, negative or non-numeric value gives 6. Three such bans raise TotalBans to 3,
  // but BanStatus stays 6, because each ban sets the hours and does not add to them.
  const std::vector<ChatCase> cases = {
      // The administrator flag comes first, even for the login.
      {"no administrator flag: a kick right is not enough",
       {{"AdminKick", "True"}, {"AdminLoggedIn", "True"}}, {"sa-kick Target"}, {}, {}},
      {"no administrator flag: no login", {{"PlayerPassword", kPassword}}, {"sa-pass pw"}, {}, {}},
      {"login with the password", Admin({}, false), {"sa-pass pw"},
       {{"Admin", {{"AdminLoggedIn", "True"}}}}, {kOk}},
      {"login ignores words after the password", Admin({}, false), {"sa-pass pw please"},
       {{"Admin", {{"AdminLoggedIn", "True"}}}}, {kOk}},
      {"wrong password: nothing", Admin({}, false), {"sa-pass PW"}, {}, {}},
      {"wrong password leaves a login standing", Admin({"AdminEnd"}), {"sa-pass nope", "sa-end"}, {},
       {"net_EndMatch\n", kOk}},
      {"empty password never logs in", {{"AdminWarn", "True"}}, {"sa-pass", "sa-pass "}, {}, {}},
      {"a longer password is not cut to the field",
       {{"AdminWarn", "True"}, {"PlayerPassword", "abcdefghijklmnop"}}, {"sa-pass abcdefghijklmnopq"}, {}, {}},
      {"a 127-byte password", {{"AdminWarn", "True"}, {"PlayerPassword", "TTTTTTTTTTTTTTTT"}},
       {"sa-pass " + kLongToken}, {}, {}},
      {"filter syntax as password", {{"AdminWarn", "True"}, {"PlayerPassword", "x"}}, {"sa-pass x'or'1'='1"}, {},
       {}},
      {"before login nothing is heard", Admin({"AdminKick", "AdminEnd"}, false),
       {"sa-kick Target", "sa-end"}, {}, {}},
      {"login, then kick", Admin({"AdminKick"}, false), {"sa-pass pw", "sa-kick Target"},
       {{"Admin", {{"AdminLoggedIn", "True"}, {"AdminKickCnt", "1"}}}}, {kOk, "net_KickClient Target\n", kOk}},
      {"kick without its right", Admin({"AdminBan"}), {"sa-kick Target"}, {}, {}},
      {"kick an unknown name", Admin({"AdminKick"}), {"sa-kick Nobody"}, {}, {}},
      {"kick with the name missing", Admin({"AdminKick"}), {"sa-kick"}, {}, {}},
      {"kick a name written in other case", Admin({"AdminKick"}), {"sa-kick target"}, {}, {}},
      {"kick a known offline player", Admin({"AdminKick"}), {"sa-kick Gone"}, {{"Admin", kicked}},
       {"net_KickClient Gone\n", kOk}},
      {"kick a name with a quote", Admin({"AdminKick"}), {"sa-kick " + kQuoted}, {{"Admin", kicked}},
       {"net_KickClient " + kQuoted + "\n", kOk}},
      {"kick a name of filter syntax: only that player", Admin({"AdminKick"}), {"sa-kick " + kSyntax},
       {{"Admin", kicked}}, {"net_KickClient " + kSyntax + "\n", kOk}},
      {"filter syntax naming nobody kicks nobody", Admin({"AdminKick"}), {"sa-kick Nobody'or'1'='1"}, {}, {}},
      {"a 127-byte name is the player of its first 32 bytes", Admin({"AdminKick"}), {"sa-kick " + kLongToken},
       {{"Admin", kicked}}, {"net_KickClient " + std::string(32, 'T') + "\n", kOk}},
      {"ban for the hours given, recorded and kicked", Admin({"AdminBan"}), {"sa-ban Target 12"},
       {{"Admin", {{"AdminBanCnt", "1"}}},
        {"Target", {{"BanStatus", "12"}, {"TotalBans", "1"}, {"BanReason", "MisConduct"}}}},
       Concat({{kOk}, BanSaid("Target", "12")}), 3},
      {"ban with the hours missing lasts 6", Admin({"AdminBan"}), {"sa-ban Target"},
       {{"Admin", {{"AdminBanCnt", "1"}}},
        {"Target", {{"BanStatus", "6"}, {"TotalBans", "1"}, {"BanReason", "MisConduct"}}}},
       Concat({{kOk}, BanSaid("Target", "6")}), 3},
      {"ban of 0, negative or non-numeric hours lasts 6 each", Admin({"AdminBan"}),
       {"sa-ban Target 0", "sa-ban Target -3", "sa-ban Target x'"},
       {{"Admin", {{"AdminBanCnt", "3"}}},
        {"Target", {{"BanStatus", "6"}, {"TotalBans", "3"}, {"BanReason", "MisConduct"}}}},
       Concat({{kOk, kOk, kOk}, BanSaid("Target", "6"), BanSaid("Target", "6"), BanSaid("Target", "6")}), 3},
      {"ban hours read up to the first non-digit", Admin({"AdminBan"}), {"sa-ban Target 3h"},
       {{"Admin", {{"AdminBanCnt", "1"}}},
        {"Target", {{"BanStatus", "3"}, {"TotalBans", "1"}, {"BanReason", "MisConduct"}}}},
       Concat({{kOk}, BanSaid("Target", "3")}), 3},
      {"ban without its right", Admin({"AdminKick"}), {"sa-ban Target 12"}, {}, {}, 3},
      {"ban of an unknown name", Admin({"AdminBan"}), {"sa-ban Nobody 12"}, {}, {}, 3},
      {"warn: a warning", Admin({}), {"sa-warn Target"},
       {{"Admin", {{"AdminWarnCnt", "1"}}}, {"Target", {{"CurrentMatchWarnings", "1"}, {"TotalWarnings", "1"}}}},
       {Say("Target Warning for MisConduct."), kOk}},
      {"warn an offline player: nothing", Admin({}), {"sa-warn Gone"}, {}, {}},
      {"warn an unknown name: nothing", Admin({}), {"sa-warn Nobody"}, {}, {}},
      {"warn a quoted name", Admin({}), {"sa-warn " + kQuoted},
       {{"Admin", {{"AdminWarnCnt", "1"}}}, {kQuoted, {{"CurrentMatchWarnings", "1"}, {"TotalWarnings", "1"}}}},
       {Say(kQuoted + " Warning for MisConduct."), kOk}},
      {"end, restart, extend, shuffle", Admin({"AdminEnd", "AdminReStart", "AdminExtend", "AdminShuffle"}),
       {"sa-end", "sa-rst", "sa-ext", "sa-shuf"}, {},
       {"net_EndMatch\n", kOk, "net_RestartMatch\n", kOk, "net_ExtendMatch\n", kOk, "net_ShuffleTeams\n", kOk}},
      {"end, restart, extend, shuffle without their rights", Admin({"AdminKick", "AdminBan", "AdminCaptain"}),
       {"sa-end", "sa-rst", "sa-ext", "sa-shuf"}, {}, {}},
      {"each right opens only its own command", Admin({"AdminReStart"}), {"sa-end", "sa-rst", "sa-ext"}, {},
       {"net_RestartMatch\n", kOk}},
      {"captain: the name is not looked up", Admin({"AdminCaptain"}), {"sa-cap Anyone"}, {},
       {"net_ChangeCaptain Anyone\n", kOk}},
      {"captain of a 127-byte name", Admin({"AdminCaptain"}), {"sa-cap " + kLongToken}, {},
       {"net_ChangeCaptain " + std::string(32, 'T') + "\n", kOk}},
      {"captain with a carriage return in the name: nothing", Admin({"AdminCaptain"}),
       {"sa-cap a\rnet_EndMatch"}, {}, {}},
      {"captain without its right", Admin({"AdminSkip"}), {"sa-cap Anyone"}, {}, {}},
      {"skip in fixed rotation", Admin({"AdminSkip"}), {"sa-skip"}, {}, {"net_SkipMap\n", kOk}},
      {"skip in random rotation sets the next map", Admin({"AdminSkip"}), {"sa-skip"}, {},
       {"SetSetting map_cycle_limit 1\n", "SetSetting map_cycle mp_02_lastbastion\n", "net_GetCurrentMapName\n",
        kOk},
       1, true},
      {"a forced map is played by the next skip", Admin({"AdminSkip", "AdminSpecial"}), {"sa-sp 0 0", "sa-skip"},
       {},
       {kOk, "SetSetting map_cycle_limit 1\n", "SetSetting map_cycle mp_01_dirtywork\n",
        "net_GetCurrentMapName\n", kOk},
       1, true},
      {"skip without its right", Admin({"AdminWatch"}), {"sa-skip"}, {}, {}},
      {"watch counts on the speaker", Admin({"AdminWatch"}), {"sa-wat", "sa-wat"},
       {{"Admin", {{"WatchCounter", "2"}}}}, {kOk, kOk}},
      {"watch without its right", Admin({"AdminSpecial"}), {"sa-wat"}, {}, {}},
      {"words that are no command", Admin({"AdminKick", "AdminEnd"}),
       {"SA-END", "sa-end!", "sa-kickTarget", "hello sa-end", "sa-", "sa-pass2 pw"}, {}, {}},
      {"an administrator who is not online is not heard", Admin({"AdminEnd"}), {"sa-pass pw", "sa-end"}, {}, {},
       1, false, "Gone"},
  };
  for (const ChatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new console, so logins, counters and bans do not carry over to the next
    // one.
    AdminConsole console;
    // The rights go to whoever speaks. In the last case that is Gone, who has flag, login and
    // right and is ignored only because he is offline.
    console.Store(c.speaker, c.admin);
    if (c.random_rotation) {
      config::ConfigRecord& record = console.Record();
      record.RotationType = config::kRandomRotation;
      record.MapCount = 2;
      // The expected maps depend on this order: a plain skip here moves to the second map, while
      // sa-sp 0 0 forces index 0, so the skip after it sets the first. The two cases can therefore
      // not be mistaken for each other.
      config::WriteFixedText(record.MapNames[0], "mp_01_dirtywork");
      config::WriteFixedText(record.MapNames[1], "mp_02_lastbastion");
    }
    // Taken after Store, so the prepared fields do not count as changes.
    const PlayerRecords before = console.Records();
    Lines lines;
    for (const std::string& words : c.said) lines.push_back(ChatLine(c.speaker, words));
    // All lines are fed in one call before the ticks are counted, which is why three bans in a row
    // are confirmed first and announced afterwards.
    console.Feed(lines, c.ticks);

    EXPECT_EQ(ChangedFields(before, console.Records()), c.changed);
    EXPECT_EQ(console.TakeCommands(), c.commands);
  }
}

// A count of 3 becomes 4 and brings an ordinary warning. A count of 4 becomes 5, which changes the
// wording to the last warning and adds a ban of 4 hours. TotalWarnings is 1 in both cases because
// only the count of the current match is stored beforehand.
TEST(ChatCommandsTest, FifthWarningOfTheMatchBansForFourHoursAndIsRecorded) {
  const struct {
    const char* warnings_before;
    RecordText target;
    std::vector<std::string> commands;
  } cases[] = {
      {"3", {{"CurrentMatchWarnings", "4"}, {"TotalWarnings", "1"}}, {Say("Target Warning for MisConduct."), kOk}},
      {"4",
       {{"CurrentMatchWarnings", "5"}, {"TotalWarnings", "1"}, {"BanStatus", "4"}, {"TotalBans", "1"},
        {"BanReason", "MisConduct"}},
       Concat({{Say("Target Last Warning for MisConduct."), kOk}, BanSaid("Target", "4")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warnings_before);
    AdminConsole console;
    // No ban right is given. The ban follows from the warning itself, and only AdminWarnCnt rises
    // for the speaker.
    console.Store("Admin", Admin({}));
    console.Store("Target", {{"CurrentMatchWarnings", c.warnings_before}});
    const PlayerRecords before = console.Records();
    // Three ticks are needed in the second case for the queued ban to be said; the first case
    // shows that the same wait brings no ban.
    console.Feed({ChatLine("Admin", "sa-warn Target")}, 3);
    EXPECT_EQ(ChangedFields(before, console.Records()),
              (PlayerRecords{{"Admin", {{"AdminWarnCnt", "1"}}}, {"Target", c.target}}));
    EXPECT_EQ(console.TakeCommands(), c.commands);
  }
}

TEST(ChatCommandsTest, BannedPlayerStaysOutUntilTheHoursRunDown) {
  AdminConsole console;
  console.Store("Admin", Admin({"AdminBan"}));
  // The player leaves in the same feed, so that each Connect below is a new arrival and not a
  // repeat.
  console.Feed({ChatLine("Admin", "sa-ban Target 2"), "Game message: Target disconnected"}, 3);
  // Drops the answer and the kick of the ban itself, which would otherwise be taken for the first
  // rejection.
  console.TakeCommands();
  // With a ban of 2 hours, the arrival at hour 0 finds 2 left and is kicked, the one at hour 1
  // finds 1 left and is kicked, and the one at hour 2 finds none and stays.
  for (int hour = 0; hour <= 2; ++hour) {
    SCOPED_TRACE(hour);
    console.Feed(Connect("Target"), 3);
    const std::vector<std::string> commands = console.TakeCommands();
    // Only the last command is compared, as others may come before the kick. The test for an empty
    // list has to come first because back() on an empty vector is undefined.
    const bool kicked = !commands.empty() && commands.back() == "net_KickClient Target\n";
    EXPECT_EQ(kicked, hour < 2);
    console.Feed({"Game message: Target disconnected"});
    // Each call stands for one hour gone by, so the test does not depend on a clock.
    console.Statistics().CountDownBans();
  }
}

// The map is taken only when the first number is 0; the second is then the index, and -1 means
// that no map is forced. A missing or non-numeric word counts as 0, so a bare sa-sp forces map 0
// and x 3 forces map 3, while 7x is read as 7. A single 5 is the first number, not the map, and is
// refused.
TEST(ChatCommandsTest, MapCommandsSteerTheRotationsForcedMap) {
  const struct {
    const char* said;
    std::int32_t forced;
    bool confirmed;
  } cases[] = {
      {"sa-sp 0 5", 5, true}, {"sa-sp 5", -1, false},  {"sa-sp", 0, true},
      {"sa-sp x 3", 3, true}, {"sa-sp 0 7x", 7, true}, {"sa-sp 1 3", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    AdminConsole console;
    console.Store("Admin", Admin({"AdminSpecial"}));
    console.Feed({ChatLine("Admin", c.said)});
    EXPECT_EQ(console.Rotation().ForcedMapIndex(), c.forced);
    EXPECT_EQ(console.TakeCommands(), c.confirmed ? std::vector<std::string>{kOk} : std::vector<std::string>{});
  }
}

TEST(ChatCommandsTest, LoginThroughChatIsNeverShownOrSavedInClear) {
  AdminConsole console;
  console.Store("Admin", {{"AdminWarn", "True"}, {"PlayerPassword", "s3cret"}});
  // Collects the log lines in the form in which a window would receive them.
  struct View : LogDocumentObserver {
    void OnLineAppended(const std::string& line) override { shown += line + "\n"; }
    void OnCleared() override {}
    std::string shown;
  } view;
  console.Log().SetObserver(&view);
  console.Feed({ChatLine("Admin", "sa-pass s3cret")});
  // The observer is a local declared after the console and is destroyed before it, so it is
  // detached while both still exist.
  console.Log().SetObserver(nullptr);

  // The login must work although the log hides the password, which shows that the masking does not
  // reach the text the command is read from.
  EXPECT_EQ(console.Records()["Admin"]["AdminLoggedIn"], "True");
  EXPECT_EQ(console.TakeCommands(), std::vector<std::string>{kOk});
  // Eight asterisks stand for a password of six characters, so the mask does not give away its
  // length.
  EXPECT_NE(view.shown.find("sa-pass ********"), std::string::npos);
  EXPECT_EQ(view.shown.find("s3cret"), std::string::npos);
  const std::string path = console.BaseDirectory() + "/saved.log";
  std::string error;
  ASSERT_TRUE(console.Log().SaveAsRtf(path, &error)) << error;
  // The saved file is checked separately from the view, since it is written by another path.
  EXPECT_EQ(ReadFile(path).find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace app::testing
