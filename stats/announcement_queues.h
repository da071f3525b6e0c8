// The ban and welcome queues: what is said to a player a little after the
// event, once the player has had time to arrive in the game. Each queue has
// sixteen slots worked off once a second, lowest slot first; a full queue
// drops the new entry.
//
// A ban is said and the kick sent when its countdown of 2 has run out (the
// second tick after the one that queued it); a welcome after 17 ticks. A name
// whose control bytes were marked is said but never kicked: the server knows
// the player by other bytes.
//
// Entries keep the whole name and reason and the hours as a full number, so
// a long name is kicked by the name it has and a long ban is announced with
// its real length.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace stats {

class EventSettings;
class ServerCommands;

class AnnouncementQueues {
 public:
  static constexpr int kSlotCount = 16;
  static constexpr std::int32_t kBanCountdown = 2;
  static constexpr std::int32_t kWelcomeCountdown = 17;

  // A name's 1-based place in the weekly kill ranking; 0 when not ranked.
  using RankOf = std::function<std::int32_t(const std::string& player_name)>;

  // Everything is borrowed and must outlive the queues.
  AnnouncementQueues(ServerCommands& commands, const EventSettings& settings, RankOf rank_of);
  AnnouncementQueues(const AnnouncementQueues&) = delete;
  AnnouncementQueues& operator=(const AnnouncementQueues&) = delete;

  // Frees every slot of both queues.
  void ClearQueues();
  // Queues a ban announcement and kick; dropped when all slots are pending
  // or the name is empty.
  void QueueBan(const std::string& player_name, const std::string& reason, std::int32_t hours);
  // Queues a welcome; dropped when all slots are pending or the name is empty.
  void QueueWelcome(const std::string& player_name);
  // One tick of each queue.
  void ProcessWelcomeQueue();
  void ProcessBanQueue();

  // Pending entries, for the window and tests.
  int PendingBans() const;
  int PendingWelcomes() const;

 private:
  struct BanSlot {
    std::string name;  // empty: free
    std::string reason;
    std::int32_t hours = 0;
    std::int32_t countdown = 0;  // ticks left before it is said
  };
  struct WelcomeSlot {
    std::string name;  // empty: free
    std::int32_t countdown = 0;
  };

  // Lets the server take one line before the next.
  static void Pause();

  ServerCommands& commands_;
  const EventSettings& settings_;
  RankOf rank_of_;
  std::array<BanSlot, kSlotCount> bans_;
  std::array<WelcomeSlot, kSlotCount> welcomes_;
};

}  // namespace stats
