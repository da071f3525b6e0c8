/*
 * Turns queued bans and welcomes into console lines once their countdowns are used up. Queueing
 * fills the lowest free slot, and an empty name is what marks a slot as free, so the processing
 * loops skip it. Each processing call is one tick for its own queue alone. The two queues share
 * the command output and the settings, whose texts are read only when a line is sent.
 */
#include "stats/announcement_queues.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/console_text.h"
#include "stats/event_services.h"

namespace stats {

namespace {

// Lowers a pending countdown; true when it had already run out.
bool CountDown(std::int32_t& countdown) {
  // A countdown of 2 goes to 1, then to 0, and only the third call finds 0 and returns true.
  if (countdown != 0) {
    --countdown;
    return false;
  }
  return true;
}

}  // namespace

AnnouncementQueues::AnnouncementQueues(ServerCommands& commands, const EventSettings& settings,
                                       RankOf rank_of)
    : commands_(commands), settings_(settings), rank_of_(std::move(rank_of)) {}

void AnnouncementQueues::ClearQueues() {
  bans_.fill(BanSlot{});
  welcomes_.fill(WelcomeSlot{});
}

void AnnouncementQueues::QueueBan(const std::string& player_name, const std::string& reason,
                                  std::int32_t hours) {
  if (player_name.empty()) return;
  for (BanSlot& slot : bans_) {
    if (slot.name.empty()) {
      // Pending names are not compared, so a player queued twice takes two slots and is announced
      // twice.
      slot = BanSlot{player_name, reason, hours, kBanCountdown};
      return;
    }
  }
}

void AnnouncementQueues::QueueWelcome(const std::string& player_name) {
  if (player_name.empty()) return;
  for (WelcomeSlot& slot : welcomes_) {
    if (slot.name.empty()) {
      slot = WelcomeSlot{player_name, kWelcomeCountdown};
      return;
    }
  }
}

void AnnouncementQueues::ProcessWelcomeQueue() {
  for (WelcomeSlot& slot : welcomes_) {
    if (slot.name.empty() || !CountDown(slot.countdown)) continue;
    // Freed first: a failing rank lookup must not greet the player every tick.
    const std::string name = std::exchange(slot.name, std::string());
    // Nothing is put between the name and the text, so the configured text must bring its own
    // leading space.
    commands_.SendServerCommand("say " + name + settings_.WelcomeText() + "\n");
    Pause();
    // Calling an empty std::function would throw; without one the rank stays 0 and the second line
    // is left out.
    const std::int32_t rank = rank_of_ ? rank_of_(name) : 0;
    if (rank != 0) {
      commands_.SendServerCommand("say " + name + " #" + std::to_string(rank) +
                                  settings_.RankText() + "\n");
    }
  }
}

void AnnouncementQueues::ProcessBanQueue() {
  for (BanSlot& slot : bans_) {
    if (slot.name.empty() || !CountDown(slot.countdown)) continue;
    // The slot is emptied before the first send, so a send that throws loses this entry instead of
    // repeating it every tick.
    BanSlot due = std::exchange(slot, BanSlot{});
    commands_.SendServerCommand("say " + due.name + settings_.BanText1() + due.reason + "\n");
    Pause();
    commands_.SendServerCommand("say " + settings_.BanText2() + std::to_string(due.hours) +
                                settings_.BanText3() + "\n");
    // A name that lost control bytes on its way in would kick whoever
    // carries the marked name, not this player.
    if (platform::IsIntactText(due.name)) commands_.SendServerCommand("net_KickClient " + due.name + "\n");
  }
}

int AnnouncementQueues::PendingBans() const {
  int pending = 0;
  for (const BanSlot& slot : bans_) pending += slot.name.empty() ? 0 : 1;
  return pending;
}

int AnnouncementQueues::PendingWelcomes() const {
  int pending = 0;
  for (const WelcomeSlot& slot : welcomes_) pending += slot.name.empty() ? 0 : 1;
  return pending;
}

void AnnouncementQueues::Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace stats
