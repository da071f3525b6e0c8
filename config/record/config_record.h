// ConfigRecord: one whole manager configuration in a fixed layout of 34,212
// bytes. A saved configuration (".scg") is the raw image of the record, with no
// header, version or checksum. Integers are int32 little-endian, flags int32
// holding 0 or 1, texts UTF-8 bytes ended by a zero byte inside their field
// (the bytes after the terminator keep whatever the field held before; readers
// stop at the first zero). Slot arrays are indexed by report slot 0..7.
//
//   offset  size        field                 meaning
//   ------  ----------  --------------------  ----------------------------------
//        0  256         ServerPath            game server executable
//      256  256         LastCfgPath           server .cfg file last written
//      512  512         InstallPath           manager install folder (shown only)
//     1024  64          ServerName            server_name setting
//     1088  32          GameModeWord          gamemode setting
//     1120  8192        MapCycle              map_cycle setting, names joined by ";"
//     9312  4           MapCount              entries used in MapNames
//     9316  4           NetworkType           1 OnLine, 2 LAN
//     9320  4           RankedMatch           flag
//     9324  64          MatchPassword         matchPassword setting
//     9388  4           Reserved9388          carried unchanged
//     9392  4           MinPlayers            1..16
//     9396  4           MaxPlayers            1..16
//     9400  4           TeamBalance           flag
//     9404  4           TeamSwap              flag
//     9408  4           FriendlyFire          flag
//     9412  4           JoinInProgress        flag
//     9416  4           AllowVoting           flag
//     9420  4           InRoundTime           match seconds, 0 unlimited
//     9424  4           MaxScore              0 no limit
//     9428  4           DetectPublicAddress   flag
//     9432  64          RemotePassword        remotePassword setting
//     9496  4           TimeOfDay             0, -1 random, 6, 11, 21, 23
//     9500  4           WeatherType           0, 25, 50, 75, 100, -1 random
//     9504  4           StartRank             0..19
//     9508  64          AdminPass             admin_pass setting
//     9572  4           MatchPbEnabled        flag
//     9576  4           HardcoreMode          flag
//     9580  4           Reserved9580          carried unchanged
//     9584  4           RotationType          0 fixed, 1 random
//     9588  4           Reserved9588          carried unchanged
//     9592  4           MapCountCopy          written with MapCount, never read
//     9596  128 x 128   MapNames              maps in rotation order
//    25980  4           RestartSeconds        "Re-Start Time (sec)"
//    25984  3 x 4       RestartEvents         [0] crash, [1] local IP, [2] public IP
//    25996  8 x 4       ReportEnabled         flag per slot
//    26028  8 x 4       ReportSortChoice      0..33 per slot
//    26060  8 x 4       ReportExportType      0..8 per slot
//    26092  8 x 4       ReportFtpUpload       flag per slot
//    26124  8 x 256     ReportTemplatePath    report template file
//    28172  8 x 128     FtpHostName
//    29196  8 x 256     FtpHostFolder         stored, not used by the upload
//    31244  8 x 64      ReportFileName        export base file name
//    31756  8 x 64      FtpHostFileName       name on the FTP server
//    32268  8 x 64      FtpLocalFileName      file sent
//    32780  8 x 32      FtpUserName
//    33036  8 x 32      FtpPassword
//    33292  64          WelcomeText           after the name in the welcome
//    33356  64          RankText              after name and rank in the welcome
//    33420  64          MatchEndText          said at match end
//    33484  64          BanText1              ban message, first part
//    33548  64          BanText2              ban message, second part
//    33612  64          BanText3              ban message, third part
//    33676  64          TeamKillText          team-kill warning
//    33740  64          FoulLanguageText      banned-word warning
//    33804  6 x 4       AutoMessageSeconds    timed message period, 0 off
//    33828  6 x 64      AutoMessageTexts      timed message texts
//    34212              (end)
//
// Thread safety: none; the record is read and written on the GUI thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace config {

inline constexpr std::size_t kConfigRecordSize = 34212;
inline constexpr int kReportSlots = 8;
inline constexpr int kMaxMaps = 128;
inline constexpr int kAutoMessages = 6;
inline constexpr int kRestartEvents = 3;

struct ConfigRecord {
  char ServerPath[256];
  char LastCfgPath[256];
  char InstallPath[512];
  char ServerName[64];
  char GameModeWord[32];
  char MapCycle[8192];
  std::int32_t MapCount;
  std::int32_t NetworkType;
  std::int32_t RankedMatch;
  char MatchPassword[64];
  unsigned char Reserved9388[4];
  std::int32_t MinPlayers;
  std::int32_t MaxPlayers;
  std::int32_t TeamBalance;
  std::int32_t TeamSwap;
  std::int32_t FriendlyFire;
  std::int32_t JoinInProgress;
  std::int32_t AllowVoting;
  std::int32_t InRoundTime;
  std::int32_t MaxScore;
  std::int32_t DetectPublicAddress;
  char RemotePassword[64];
  std::int32_t TimeOfDay;
  std::int32_t WeatherType;
  std::int32_t StartRank;
  char AdminPass[64];
  std::int32_t MatchPbEnabled;
  std::int32_t HardcoreMode;
  unsigned char Reserved9580[4];
  std::int32_t RotationType;
  unsigned char Reserved9588[4];
  std::int32_t MapCountCopy;
  char MapNames[kMaxMaps][128];
  std::int32_t RestartSeconds;
  std::int32_t RestartEvents[kRestartEvents];
  std::int32_t ReportEnabled[kReportSlots];
  std::int32_t ReportSortChoice[kReportSlots];
  std::int32_t ReportExportType[kReportSlots];
  std::int32_t ReportFtpUpload[kReportSlots];
  char ReportTemplatePath[kReportSlots][256];
  char FtpHostName[kReportSlots][128];
  char FtpHostFolder[kReportSlots][256];
  char ReportFileName[kReportSlots][64];
  char FtpHostFileName[kReportSlots][64];
  char FtpLocalFileName[kReportSlots][64];
  char FtpUserName[kReportSlots][32];
  char FtpPassword[kReportSlots][32];
  char WelcomeText[64];
  char RankText[64];
  char MatchEndText[64];
  char BanText1[64];
  char BanText2[64];
  char BanText3[64];
  char TeamKillText[64];
  char FoulLanguageText[64];
  std::int32_t AutoMessageSeconds[kAutoMessages];
  char AutoMessageTexts[kAutoMessages][64];
};

// The file image is the in-memory image: this holds only on a little-endian
// machine with no padding between the fields.
static_assert(std::endian::native == std::endian::little, "the .scg image is little-endian");
static_assert(std::is_standard_layout_v<ConfigRecord>);
static_assert(std::is_trivially_copyable_v<ConfigRecord>);
static_assert(sizeof(ConfigRecord) == kConfigRecordSize);

#define TVN_CONFIG_OFFSET(field, offset) \
  static_assert(offsetof(ConfigRecord, field) == (offset), "ConfigRecord::" #field " is misplaced")
TVN_CONFIG_OFFSET(ServerPath, 0);
TVN_CONFIG_OFFSET(LastCfgPath, 256);
TVN_CONFIG_OFFSET(InstallPath, 512);
TVN_CONFIG_OFFSET(ServerName, 1024);
TVN_CONFIG_OFFSET(GameModeWord, 1088);
TVN_CONFIG_OFFSET(MapCycle, 1120);
TVN_CONFIG_OFFSET(MapCount, 9312);
TVN_CONFIG_OFFSET(NetworkType, 9316);
TVN_CONFIG_OFFSET(RankedMatch, 9320);
TVN_CONFIG_OFFSET(MatchPassword, 9324);
TVN_CONFIG_OFFSET(Reserved9388, 9388);
TVN_CONFIG_OFFSET(MinPlayers, 9392);
TVN_CONFIG_OFFSET(MaxPlayers, 9396);
TVN_CONFIG_OFFSET(TeamBalance, 9400);
TVN_CONFIG_OFFSET(TeamSwap, 9404);
TVN_CONFIG_OFFSET(FriendlyFire, 9408);
TVN_CONFIG_OFFSET(JoinInProgress, 9412);
TVN_CONFIG_OFFSET(AllowVoting, 9416);
TVN_CONFIG_OFFSET(InRoundTime, 9420);
TVN_CONFIG_OFFSET(MaxScore, 9424);
TVN_CONFIG_OFFSET(DetectPublicAddress, 9428);
TVN_CONFIG_OFFSET(RemotePassword, 9432);
TVN_CONFIG_OFFSET(TimeOfDay, 9496);
TVN_CONFIG_OFFSET(WeatherType, 9500);
TVN_CONFIG_OFFSET(StartRank, 9504);
TVN_CONFIG_OFFSET(AdminPass, 9508);
TVN_CONFIG_OFFSET(MatchPbEnabled, 9572);
TVN_CONFIG_OFFSET(HardcoreMode, 9576);
TVN_CONFIG_OFFSET(Reserved9580, 9580);
TVN_CONFIG_OFFSET(RotationType, 9584);
TVN_CONFIG_OFFSET(Reserved9588, 9588);
TVN_CONFIG_OFFSET(MapCountCopy, 9592);
TVN_CONFIG_OFFSET(MapNames, 9596);
TVN_CONFIG_OFFSET(RestartSeconds, 25980);
TVN_CONFIG_OFFSET(RestartEvents, 25984);
TVN_CONFIG_OFFSET(ReportEnabled, 25996);
TVN_CONFIG_OFFSET(ReportSortChoice, 26028);
TVN_CONFIG_OFFSET(ReportExportType, 26060);
TVN_CONFIG_OFFSET(ReportFtpUpload, 26092);
TVN_CONFIG_OFFSET(ReportTemplatePath, 26124);
TVN_CONFIG_OFFSET(FtpHostName, 28172);
TVN_CONFIG_OFFSET(FtpHostFolder, 29196);
TVN_CONFIG_OFFSET(ReportFileName, 31244);
TVN_CONFIG_OFFSET(FtpHostFileName, 31756);
TVN_CONFIG_OFFSET(FtpLocalFileName, 32268);
TVN_CONFIG_OFFSET(FtpUserName, 32780);
TVN_CONFIG_OFFSET(FtpPassword, 33036);
TVN_CONFIG_OFFSET(WelcomeText, 33292);
TVN_CONFIG_OFFSET(RankText, 33356);
TVN_CONFIG_OFFSET(MatchEndText, 33420);
TVN_CONFIG_OFFSET(BanText1, 33484);
TVN_CONFIG_OFFSET(BanText2, 33548);
TVN_CONFIG_OFFSET(BanText3, 33612);
TVN_CONFIG_OFFSET(TeamKillText, 33676);
TVN_CONFIG_OFFSET(FoulLanguageText, 33740);
TVN_CONFIG_OFFSET(AutoMessageSeconds, 33804);
TVN_CONFIG_OFFSET(AutoMessageTexts, 33828);
#undef TVN_CONFIG_OFFSET

// The one record of the process; every byte zero until a configuration is
// loaded or a dialog writes into it.
ConfigRecord& TheConfigRecord();

// The text of a fixed field: its bytes up to the first zero, or all width
// bytes when it holds no zero.
std::string ReadFixedText(const char* field, std::size_t width);
template <std::size_t N>
std::string ReadFixedText(const char (&field)[N]) {
  return ReadFixedText(field, N);
}

// Stores text in a fixed field of width bytes (REQUIRES: width >= 1): the text
// up to its first zero byte, cut to at most width - 1 bytes without splitting
// a UTF-8 character, then one zero byte. The bytes after the terminator keep
// their previous values. Returns false when the text had to be cut.
bool WriteFixedText(char* field, std::size_t width, std::string_view text);
template <std::size_t N>
bool WriteFixedText(char (&field)[N], std::string_view text) {
  return WriteFixedText(field, N, text);
}

// The length of the longest prefix of text, at most max_bytes long, that ends
// on a UTF-8 character boundary.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t max_bytes);

// What became of a load.
enum class LoadResult {
  kLoaded,      // the record holds the file's image
  kCannotOpen,  // missing, unreadable, or not a regular file
  kWrongSize,   // not kConfigRecordSize bytes long: no configuration
  kReadError,   // opened but not read whole
};

// Reads the file's image over the record. The file is opened read-only and
// must be exactly kConfigRecordSize bytes; on any failure the record is left
// unchanged and *error (when not null) says what happened.
LoadResult LoadConfigFile(const std::string& path, ConfigRecord& record, std::string* error);

// Creates or replaces the file with the record's 34,212-byte image, through a
// temporary file and a rename, readable by its owner only (it holds
// passwords). On failure returns false, leaves any old file whole and sets
// *error (when not null).
bool SaveConfigFile(const std::string& path, const ConfigRecord& record, std::string* error);

}  // namespace config
