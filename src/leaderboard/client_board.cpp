// The leaderboard client's board as the start screen sees it.
#include "leaderboard/client_board.h"

namespace leaderboard {

namespace {

// Whether the view already shows the client's board (compared in place: an idle frame allocates
// nothing).
bool shows(const platform::core::BoardView& v, const Board& b, bool offline, bool key_lost, const std::string& name,
           bool name_refused) {
  // The row counts are compared here so that the loop below can index both lists with one `i`.
  if (v.level != b.level || v.my_place != b.my_place || v.overall_place != b.overall_place ||
      v.loaded != b.loaded || v.offline != offline || v.key_lost != key_lost || v.runs.size() != b.runs.size() ||
      v.name != name || v.name_refused != name_refused)
    return false;
  for (std::size_t i = 0; i < v.runs.size(); ++i) {
    const auto& x = v.runs[i];
    const BoardRow& y = b.runs[i];
    if (x.place != y.place || x.name != y.name || x.score != y.score || x.run != y.run_id || x.mine != y.mine)
      return false;
  }
  return true;
}

}  // namespace

ClientBoard::ClientBoard(Client& client, std::function<void(std::string)> watch, bool testing)
    : client_(client), watch_(std::move(watch)) {
  view_.server = client.origin();
  view_.testing = testing;
}

void ClientBoard::show_level(int level) {
  // The refresh can change the client's board at once (a first level, places cleared), and sync()
  // shows that now; the server's rows arrive later and are taken up by a later sync().
  client_.refresh_board(level);
  sync();
}

void ClientBoard::watch(std::int64_t run) {
  if (fetching_) return;
  // Set before the call because fetch_run() answers at once for a run id of 0 or less; set
  // afterwards, the flag would stay true and block each later pick.
  fetching_ = true;
  client_.fetch_run(run, [this](const std::optional<std::string>& replay) {
    fetching_ = false;
    if (replay && watch_) watch_(*replay);
  });
}

void ClientBoard::choose_name() {
  if (!ask_name_ || !client_.opted_in()) return;
  ask_name_(client_.name(), [this](std::string name) {
    // Trimmed as a person would mean it; anything else the server would refuse is said at once.
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    if (!valid_name(name)) {
      // Only the flag changes here; the next sync() carries it into the view. A name the server
      // takes later clears it again.
      name_refused_ = true;
      return;
    }
    client_.set_name(std::move(name), [this](bool taken) { name_refused_ = !taken; });
  });
}

void ClientBoard::sync() {
  const Board& b = client_.board();
  const bool offline = client_.status() == Client::Status::offline;
  const bool key_lost = client_.key_lost();
  // Compares what is copied below. A field added to the copy but not to shows() would stay stale
  // on screen until some other field changed, and the revision would not move for it.
  if (shows(view_, b, offline, key_lost, client_.name(), name_refused_)) return;
  view_.name = client_.name();
  view_.name_refused = name_refused_;
  view_.level = b.level;
  view_.my_place = b.my_place;
  view_.overall_place = b.overall_place;
  view_.key_lost = key_lost;
  view_.loaded = b.loaded;
  view_.offline = offline;
  view_.runs.clear();
  for (const BoardRow& r : b.runs)
    view_.runs.push_back({.place = r.place, .name = r.name, .score = r.score, .run = r.run_id, .mine = r.mine});
  ++view_.revision;
}

}  // namespace leaderboard
