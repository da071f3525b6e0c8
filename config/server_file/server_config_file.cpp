// Builds and writes the server configuration file; its lines are drawn in
// server_config_file.h.
#include "config/server_file/server_config_file.h"

#include <cstdint>

#include "platform/console_text.h"
#include "platform/files.h"

namespace config {
namespace {

constexpr const char* kLineEnd = "\r\n";
// The game server takes a name that starts with these two letters only when
// this byte stands before it.
constexpr char kVeNameMarker = '\x01';
constexpr std::int32_t kRandomRotationCycleLimit = 15;
constexpr std::int32_t kFixedRotation = 0;
constexpr std::int32_t kRandomRotation = 1;

// Collects the file's text line by line. Text drops control bytes from its value, while Line
// writes the value exactly as given, so whoever calls Line directly must clean it first.
class LineWriter {
 public:
  void Text(const char* key, const std::string& value) { Line(key, platform::DropControlBytes(value)); }
  void Number(const char* key, std::int32_t value) { Line(key, std::to_string(value)); }
  void Line(const char* key, const std::string& value) {
    text_ += "SetSetting ";
    text_ += key;
    text_ += ' ';
    text_ += value;
    text_ += kLineEnd;
  }
  // Moves the text out rather than copying it, so this is the last call on a writer.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

// The order of the calls below is the order of the lines in the file, so a new setting belongs at
// its place in the header's table as well. Numbers go out as the record holds them, without a
// range check.
std::string ServerConfigText(const ConfigRecord& record) {
  LineWriter lines;
  // Cleaned before the marker goes in: the marker is itself a control byte, and cleaning
  // afterwards would remove it. For the same reason the name is written with Line, not Text.
  std::string name = platform::DropControlBytes(ReadFixedText(record.ServerName));
  // The test is case-sensitive and looks at the cleaned name: "Vega" gets the marker, "vega" and
  // "V" do not.
  if (name.compare(0, 2, "Ve") == 0) name.insert(name.begin(), kVeNameMarker);
  lines.Line("server_name", name);
  lines.Text("gamemode", ReadFixedText(record.GameModeWord));
  // At most one of these two tests holds, so the setting is never written twice; a rotation type
  // of 2, for example, writes neither.
  if (record.RotationType == kFixedRotation) lines.Number("map_cycle_limit", record.MapCount);
  if (record.RotationType == kRandomRotation) lines.Number("map_cycle_limit", kRandomRotationCycleLimit);
  lines.Text("map_cycle", ReadFixedText(record.MapCycle));
  lines.Number("network_type", record.NetworkType);
  lines.Number("ranked_match", record.RankedMatch);
  const std::string match_password = ReadFixedText(record.MatchPassword);
  if (!match_password.empty()) lines.Text("matchPassword", match_password);
  lines.Number("match_pb_enabled", record.MatchPbEnabled);
  lines.Number("hardcore_mode", record.HardcoreMode);
  lines.Number("minplayers", record.MinPlayers);
  lines.Number("maxplayers", record.MaxPlayers);
  lines.Number("teambalance", record.TeamBalance);
  lines.Number("teamswap", record.TeamSwap);
  lines.Number("friendly_fire", record.FriendlyFire);
  lines.Number("joinprogress", record.JoinInProgress);
  lines.Number("allow_voting", record.AllowVoting);
  lines.Number("inroundtime", record.InRoundTime);
  lines.Number("max_score", record.MaxScore);
  lines.Number("detectPublicAddress", record.DetectPublicAddress);
  lines.Text("remotePassword", ReadFixedText(record.RemotePassword));
  lines.Number("time_of_day", record.TimeOfDay);
  lines.Number("weather_type", record.WeatherType);
  lines.Number("start_rank", record.StartRank);
  const std::string admin_pass = ReadFixedText(record.AdminPass);
  if (!admin_pass.empty()) lines.Text("admin_pass", admin_pass);
  lines.Number("waitready", 51);
  return lines.Take();
}

bool WriteServerCfg(const std::string& path, ConfigRecord& record, std::string* error) {
  // The field may hold a cut path, but the file is written to the full one.
  WriteFixedText(record.LastCfgPath, path);
  return platform::WriteWholeFile(path, ServerConfigText(record), error, platform::FilePermissions::kOwnerOnly);
}

}  // namespace config
