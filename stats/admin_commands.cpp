/*
 * Carries out the administration commands that players type in chat. HandleAdminCommand recognises
 * the first word, checks the speaker's rights in QBXTable1 and passes the request to LogIn or,
 * through Run, to the method for the command. Those methods send console lines to the server, edit
 * the target's record through QBXTable3, queue bans or steer the map rotation, and end with
 * Confirm when the command was carried out. A refused command gets no answer. The methods share
 * the tables' current records, so a method that has moved QBXTable1 to a target must locate the
 * speaker again before counting for him.
 */
#include "stats/admin_commands.h"

#include "dataset_base/field.h"
#include "platform/console_text.h"
#include "stats/announcement_queues.h"
#include "stats/chat_values.h"
#include "stats/event_services.h"
#include "stats/player_database.h"
#include "stats/player_fields.h"
#include "stats/player_name.h"
#include "stats/player_table_steps.h"

namespace stats {

namespace pf = player_fields;

namespace {

constexpr char kLogIn[] = "sa-pass";
constexpr char kConfirmation[] = "say admin_ok\n";
constexpr char kMisconduct[] = "MisConduct";
// A warning that raises the match's warnings past this bans.
constexpr std::int32_t kAdminWarningLimit = 4;
constexpr std::int32_t kWarningBanHours = 4;
// The ban of "sa-ban" when the hours given read below 1.
constexpr std::int32_t kDefaultBanHours = 6;

// Gives an empty string for a missing word, so commands typed without arguments need no length
// checks further on.
std::string WordAt(const std::vector<std::string>& words, std::size_t index) {
  return index < words.size() ? words[index] : std::string();
}

}  // namespace

// Each entry joins the chat word, the player field that grants the right to it, and the command
// for Run. A new command needs an entry here and a case in Run.
const AdminCommands::CommandWord AdminCommands::kCommandWords[] = {
    {"sa-warn", pf::AdminWarn, Command::kWarn},       {"sa-kick", pf::AdminKick, Command::kKick},
    {"sa-ban", pf::AdminBan, Command::kBan},          {"sa-end", pf::AdminEnd, Command::kEnd},
    {"sa-rst", pf::AdminReStart, Command::kRestart},  {"sa-ext", pf::AdminExtend, Command::kExtend},
    {"sa-shuf", pf::AdminShuffle, Command::kShuffle}, {"sa-cap", pf::AdminCaptain, Command::kCaptain},
    {"sa-skip", pf::AdminSkip, Command::kSkip},       {"sa-wat", pf::AdminWatch, Command::kWatch},
    {"sa-sp", pf::AdminSpecial, Command::kSpecial},
};

const AdminCommands::CommandWord* AdminCommands::FindCommand(const std::string& word) {
  for (const CommandWord& entry : kCommandWords) {
    if (word == entry.word) return &entry;
  }
  return nullptr;
}

AdminCommands::AdminCommands(PlayerDatabase& database, AnnouncementQueues& queues, MapRotationControl& maps,
                             ServerCommands& commands)
    : database_(database), queues_(queues), maps_(maps), commands_(commands) {}

// AdminWarn is the basic right: without it even a login is ignored, and a speaker who holds only
// AdminKick cannot kick. Any other command also needs the logged-in flag and its own right. Words
// after the third are ignored.
void AdminCommands::HandleAdminCommand(const std::string& printed_speaker,
                                       const std::vector<std::string>& chat_words) {
  const std::string word = WordAt(chat_words, 0);
  const bool login = word == kLogIn;
  // Null for a login as well, which is why the login branch must return before command is used
  // below.
  const CommandWord* command = login ? nullptr : FindCommand(word);
  if (!login && command == nullptr) return;
  const Request request{PlayerNameOf(printed_speaker), WordAt(chat_words, 1), WordAt(chat_words, 2)};
  // Checked before any of the texts is used for a table lookup or becomes part of a console line.
  for (const std::string* text : {&request.speaker, &request.first, &request.second}) {
    if (!platform::IsIntactText(*text)) return;
  }
  host::TDataSet& table = database_.QBXTable1;
  if (!LocatePlayer(table, request.speaker) || !BooleanOf(table, pf::AdminWarn)) return;
  if (login) {
    LogIn(request.first);
    return;
  }
  if (!BooleanOf(table, pf::AdminLoggedIn) || !BooleanOf(table, command->right)) return;
  Run(command->command, request);
}

void AdminCommands::Run(Command command, const Request& request) {
  switch (command) {
    case Command::kWarn:
      return Warn(request);
    case Command::kKick:
      return Kick(request);
    case Command::kBan:
      return Ban(request);
    case Command::kEnd:
      Send("net_EndMatch\n");
      return Confirm();
    case Command::kRestart:
      Send("net_RestartMatch\n");
      return Confirm();
    case Command::kExtend:
      Send("net_ExtendMatch\n");
      return Confirm();
    case Command::kShuffle:
      Send("net_ShuffleTeams\n");
      return Confirm();
    case Command::kCaptain:
      return ChangeCaptain(request);
    case Command::kSkip:
      return SkipMap();
    // Sends nothing to the server except the confirmation; the command only raises the speaker's
    // counter.
    case Command::kWatch:
      CountForSpeaker(request.speaker, pf::WatchCounter);
      return Confirm();
    case Command::kSpecial:
      return ForceMap(request);
  }
}

// The main table stands on the speaker's record.
void AdminCommands::LogIn(const std::string& password) {
  host::TDataSet& table = database_.QBXTable1;
  // The empty check keeps a bare "sa-pass" from matching a record whose password is empty.
  if (password.empty() || password != TextOf(table, pf::PlayerPassword)) return;
  EditCurrentRecord(table, [&] { table.FieldByName(pf::AdminLoggedIn)->SetAsBoolean(true); });
  Confirm();
}

void AdminCommands::Warn(const Request& request) {
  const std::string target = PlayerNameOf(request.first);
  host::TDataSet& online = database_.QBXTable1;
  if (!LocatePlayer(online, target)) return;
  // Read from the main table before the count is raised through QBXTable3, because the wording
  // below depends on the warnings the player already had.
  const std::int32_t warnings_before = IntegerOf(online, pf::CurrentMatchWarnings);
  host::TDataSet& walks = database_.QBXTable3;
  if (!LocatePlayer(walks, target)) return;
  bool banned = false;
  // Both counters and a possible ban are written in one edit of the record. With 4 warnings
  // stored, the raise gives 5, which is above the limit, so the ban is recorded; at 3 it gives 4
  // and only the warning remains.
  EditCurrentRecord(walks, [&] {
    banned = RaiseByOne(walks, pf::CurrentMatchWarnings) > kAdminWarningLimit;
    RaiseByOne(walks, pf::TotalWarnings);
    if (banned) RecordBan(walks, kWarningBanHours, kMisconduct);
  });
  if (banned) queues_.QueueBan(target, kMisconduct, kWarningBanHours);
  const char* warning =
      warnings_before < kAdminWarningLimit ? " Warning for MisConduct.\n" : " Last Warning for MisConduct.\n";
  Send("say " + target + warning);
  CountForSpeaker(request.speaker, pf::AdminWarnCnt);
  Confirm();
}

void AdminCommands::Kick(const Request& request) {
  const std::string target = PlayerNameOf(request.first);
  if (!LocatePlayer(database_.QBXTable3, target)) return;
  Send("net_KickClient " + target + "\n");
  CountForSpeaker(request.speaker, pf::AdminKickCnt);
  Confirm();
}

void AdminCommands::Ban(const Request& request) {
  const std::string target = PlayerNameOf(request.first);
  host::TDataSet& walks = database_.QBXTable3;
  if (!LocatePlayer(walks, target)) return;
  std::int32_t hours = LeadingInteger(request.second);
  // Hours of 0 or -3 become 6, so a recorded ban always lasts at least an hour.
  if (hours < 1) hours = kDefaultBanHours;
  EditCurrentRecord(walks, [&] { RecordBan(walks, hours, kMisconduct); });
  queues_.QueueBan(target, kMisconduct, hours);
  CountForSpeaker(request.speaker, pf::AdminBanCnt);
  Confirm();
}

void AdminCommands::ChangeCaptain(const Request& request) {
  Send("net_ChangeCaptain " + PlayerNameOf(request.first) + "\n");
  Confirm();
}

void AdminCommands::SkipMap() {
  // In random rotation the next map is chosen by the rotation control; otherwise the server skips
  // by its own order.
  if (maps_.RandomRotation()) {
    maps_.NextRandomMap();
  } else {
    Send("net_SkipMap\n");
  }
  Confirm();
}

void AdminCommands::ForceMap(const Request& request) {
  // Goes on only when the first argument reads as 0, so "sa-sp 0 7" forces map index 7. Any other
  // value ends the command without a confirmation.
  if (LeadingInteger(request.first) != 0) return;
  maps_.SetForcedMapIndex(LeadingInteger(request.second));
  Confirm();
}

// Locates the speaker anew because Warn leaves the main table on the target. If the speaker is no
// longer found, the count is skipped, yet the caller still confirms.
void AdminCommands::CountForSpeaker(const std::string& speaker, const char* counter) {
  host::TDataSet& table = database_.QBXTable1;
  if (!LocatePlayer(table, speaker)) return;
  EditCurrentRecord(table, [&] { RaiseByOne(table, counter); });
}

void AdminCommands::Send(const std::string& text) { commands_.SendServerCommand(text); }

void AdminCommands::Confirm() { Send(kConfirmation); }

}  // namespace stats
