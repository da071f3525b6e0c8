// The game server's configuration file (".cfg"): 8-bit text of console
// commands, one "SetSetting" line per setting, each line ended by CR LF, no
// header and nothing after the last line. Values are signed decimals or the
// record's texts as stored, nothing quoted or escaped. Lines, in this order:
//
//    #  line                                        written when
//   --  ------------------------------------------  --------------------------
//    1  SetSetting server_name <ServerName>         always; 0x01 before a name
//                                                   that starts with "Ve"
//    2  SetSetting gamemode <GameModeWord>          always
//    3  SetSetting map_cycle_limit <n>              RotationType 0 (n = MapCount)
//                                                   or 1 (n = 15); else no line
//    4  SetSetting map_cycle <MapCycle>             always
//    5  SetSetting network_type <NetworkType>       always
//    6  SetSetting ranked_match <RankedMatch>       always
//    7  SetSetting matchPassword <MatchPassword>    MatchPassword not empty
//    8  SetSetting match_pb_enabled <MatchPbEnabled>  always
//    9  SetSetting hardcore_mode <HardcoreMode>     always
//   10  SetSetting minplayers <MinPlayers>          always
//   11  SetSetting maxplayers <MaxPlayers>          always
//   12  SetSetting teambalance <TeamBalance>        always
//   13  SetSetting teamswap <TeamSwap>              always
//   14  SetSetting friendly_fire <FriendlyFire>     always
//   15  SetSetting joinprogress <JoinInProgress>    always
//   16  SetSetting allow_voting <AllowVoting>       always
//   17  SetSetting inroundtime <InRoundTime>        always
//   18  SetSetting max_score <MaxScore>             always
//   19  SetSetting detectPublicAddress <DetectPublicAddress>  always
//   20  SetSetting remotePassword <RemotePassword>  always, also when empty
//   21  SetSetting time_of_day <TimeOfDay>          always
//   22  SetSetting weather_type <WeatherType>       always
//   23  SetSetting start_rank <StartRank>           always
//   24  SetSetting admin_pass <AdminPass>           AdminPass not empty
//   25  SetSetting waitready 51                     always
//
// Every text value loses its control characters (bytes below 0x20 and 0x7F)
// on the way out, so no stored text can end its line or start another
// setting; the 0x01 of line 1 is the file's own byte, not the name's.
#pragma once

#include <string>

#include "config/record/config_record.h"

namespace config {

// The file's bytes for the record.
std::string ServerConfigText(const ConfigRecord& record);

// Stores path into LastCfgPath (cut to the field), then creates or replaces
// the file at path with ServerConfigText, through a temporary file and a
// rename, readable by its owner only (it may hold passwords). False with
// *error set when the file cannot be written; LastCfgPath keeps the new path.
bool WriteServerCfg(const std::string& path, ConfigRecord& record, std::string* error);

}  // namespace config
