// What the player statistics need from around them while they handle
// console events and chat commands: the game server's command input, the
// texts and switches the operator set, the map rotation, and the values the
// console noted before a connect.
// The supervision implements them; tests hand in their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stats {

// The game server's console input.
class ServerCommands {
 public:
  virtual ~ServerCommands() = default;
  // Writes one command; the text carries its own "\n".
  virtual void SendServerCommand(const std::string& text) = 0;
};

// Read at every use, so a change in the dialogs counts from the next event.
class EventSettings {
 public:
  virtual ~EventSettings() = default;
  // Said after the killer's name on a team kill.
  virtual std::string TeamKillText() const = 0;
  // Said after the speaker's name on a banned word.
  virtual std::string FoulLanguageText() const = 0;
  // The welcome: name + WelcomeText; name + " #" + rank + RankText.
  virtual std::string WelcomeText() const = 0;
  virtual std::string RankText() const = 0;
  // The ban: name + BanText1 + reason; BanText2 + hours + BanText3.
  virtual std::string BanText1() const = 0;
  virtual std::string BanText2() const = 0;
  virtual std::string BanText3() const = 0;
  // True while the selected game mode is Death Match: nobody has a team mate.
  virtual bool DeathMatch() const = 0;
  // The banned words, one per entry as the operator wrote them.
  virtual std::vector<std::string> BannedWords() const = 0;
};

// The map rotation as the administrators' chat commands steer it.
class MapRotationControl {
 public:
  virtual ~MapRotationControl() = default;
  // True while the random rotation is selected (any rotation type but fixed).
  virtual bool RandomRotation() const = 0;
  // Draws the next random map and sets it on the server.
  virtual void NextRandomMap() = 0;
  // The map the next random choice plays instead of its draw; an index
  // outside the selected maps is no choice.
  virtual void SetForcedMapIndex(std::int32_t index) = 0;
};

// What the console noted about the connection that a connect line ends.
struct ConnectFacts {
  std::string LastPlayerIp;       // address of the last accepted connection
  std::int32_t LastPeerId = 0;    // peer number of the last client-join line
  std::string LastAccountNumber;  // account of the last client-join line
  std::int64_t CurrentTime = 0;   // seconds since 1970 (UTC)
};

}  // namespace stats
