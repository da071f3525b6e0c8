/*
 * Collects the score lines of a match, picks the best three overall and per faction, and raises
 * those players' counters. The list must be cleared before a new listing, since adding only
 * appends. Places travel as indexes into the list, so the list must stay unchanged between
 * choosing and awarding. Array position 0 stands for place 1 in both the places and the counter
 * tables.
 */
#include "stats/leader_awards.h"

#include <algorithm>

#include "stats/chat_values.h"
#include "stats/player_fields.h"
#include "stats/player_name.h"
#include "stats/player_table_steps.h"

namespace stats {

namespace pf = player_fields;

namespace {

// The counters one place raises, by place.
struct PlaceCounters {
  const char* total;
  const char* current;
  WeeklyFamily week;
};
constexpr std::array<PlaceCounters, kLeaderPlaces> kMatchPlaceCounters = {{
    {pf::TotalMatchLeader_1, pf::CurrentMatchLeader_1, WeeklyFamily::MatchLeader_1},
    {pf::TotalMatchLeader_2, pf::CurrentMatchLeader_2, WeeklyFamily::MatchLeader_2},
    {pf::TotalMatchLeader_3, pf::CurrentMatchLeader_3, WeeklyFamily::MatchLeader_3},
}};
constexpr std::array<PlaceCounters, kLeaderPlaces> kTeamPlaceCounters = {{
    {pf::TotalTeamLeader_1, pf::CurrentTeamLeader_1, WeeklyFamily::TeamLeader_1},
    {pf::TotalTeamLeader_2, pf::CurrentTeamLeader_2, WeeklyFamily::TeamLeader_2},
    {pf::TotalTeamLeader_3, pf::CurrentTeamLeader_3, WeeklyFamily::TeamLeader_3},
}};

// The three highest scores among the entries that belong; equal scores in
// listing order.
template <typename Belongs>
LeaderPlaces TopScores(const ScoreList& list, Belongs belongs) {
  LeaderPlaces group;
  for (int index = 0; index < list.Count(); ++index) {
    if (belongs(list.Entry(index))) group.push_back(index);
  }
  // The sort must be stable to keep ties in listing order: scores 10, 30, 30, 20 sort to indexes
  // 1, 2, 3, 0 and are cut to 1, 2, 3.
  std::stable_sort(group.begin(), group.end(),
                   [&list](int a, int b) { return list.Entry(a).score > list.Entry(b).score; });
  if (group.size() > kLeaderPlaces) group.resize(kLeaderPlaces);
  return group;
}

void RaisePlaces(host::TDataSet& table, const ScoreList& list, const LeaderPlaces& places,
                 const std::array<PlaceCounters, kLeaderPlaces>& counters) {
  for (std::size_t place = 0; place < places.size(); ++place) {
    if (!LocatePlayer(table, list.Entry(places[place]).name)) continue;
    const PlaceCounters& raised = counters[place];
    // One Edit and Post covers the three raises of a place; a player placed in both the match and
    // a faction is located and posted once for each.
    table.Edit();
    RaiseByOne(table, raised.total);
    RaiseByOne(table, raised.current);
    RaiseByOne(table, WeekFieldName(1, raised.week));
    table.Post();
  }
}

}  // namespace

void ScoreList::Clear() {
  entries_.fill(ScoreEntry{});
  count_ = 0;
}

void ScoreList::Add(std::string_view printed_name, std::string_view faction_tag, std::string_view score_text) {
  // Checked before the index is used, so a surplus line can neither write past the array nor push
  // the count above its capacity.
  if (count_ >= kCapacity) return;
  ScoreEntry& entry = entries_[static_cast<std::size_t>(count_++)];
  entry.name = PlayerNameOf(printed_name);
  entry.score = LeadingInteger(score_text);
  entry.faction = faction_tag == kFirstFactionTag ? 0 : 1;
}

Leaders ChooseLeaders(const ScoreList& list) {
  Leaders leaders;
  if (list.Count() < kMinimumScoreEntries) return leaders;
  leaders.match = TopScores(list, [](const ScoreEntry&) { return true; });
  for (int faction = 0; faction < kFactionCount; ++faction) {
    // The minimum applies to the whole list, not to a faction: six entries all of faction 1 still
    // award, and faction 0 simply gets no places.
    leaders.faction[static_cast<std::size_t>(faction)] =
        TopScores(list, [faction](const ScoreEntry& entry) { return entry.faction == faction; });
  }
  return leaders;
}

void AwardLeaders(host::TDataSet& table, const ScoreList& list) {
  const Leaders leaders = ChooseLeaders(list);
  // The match group is empty only when the list was too short, and then the table's filter is left
  // untouched.
  if (leaders.match.empty()) return;
  WithFilterOff(table, [&] {
    RaisePlaces(table, list, leaders.match, kMatchPlaceCounters);
    for (const LeaderPlaces& places : leaders.faction) RaisePlaces(table, list, places, kTeamPlaceCounters);
  });
}

}  // namespace stats
