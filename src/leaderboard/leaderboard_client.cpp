// The leaderboard client's requests and what it keeps of their answers.
#include "leaderboard/leaderboard_client.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

namespace leaderboard {

using nlohmann::json;

std::string format_sent_runs(const std::map<int, int>& best) {
  std::string text;
  for (const auto& [level, score] : best) text += std::to_string(level) + " " + std::to_string(score) + "\n";
  return text;
}

std::map<int, int> parse_sent_runs(const std::string& text) {
  std::map<int, int> best;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int level = 0, score = 0;
    std::string rest;
    if (fields >> level >> score && !(fields >> rest) && level > 0) best[level] = std::max(best[level], score);
  }
  return best;
}

std::string name_problem(std::string_view name) {
  if (name.empty()) return "Type a name first.";
  if (name.size() > k_name_max) return "A name has at most 24 characters.";
  if (name.front() == ' ' || name.back() == ' ') return "A name starts and ends with a letter or digit.";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return "Only letters A to Z, digits, spaces, - _ and . go in a name.";
    if (c == ' ' && name[i - 1] == ' ') return "No two spaces in a row.";
  }
  return "";
}

bool valid_name(std::string_view name) { return name_problem(name).empty(); }

Client::Client(Transport& transport, ServerStore& store)
    : transport_(transport),
      store_(store),
      origin_(transport.origin()),
      opted_in_(store.consent(origin_)),
      submitted_best_(parse_sent_runs(store.sent_runs(origin_))) {}

void Client::set_opted_in(bool on) {
  if (on == opted_in_) return;
  opted_in_ = on;
  store_.save_consent(origin_, on);
}

const std::optional<std::string>& Client::key() {
  // Looked for again while there is none: another window on the same data folder may have made
  // one since. A key the server no longer knows is not read back.
  if (!key_ && !key_lost_) {
    key_ = store_.key(origin_);
    if (key_ && (!plausible_key(*key_) || *key_ == lost_key_)) key_.reset();
  }
  return key_;
}

void Client::send(HttpRequest request, std::function<void(const HttpResponse&)> done) {
  ++pending_;
  status_ = Status::busy;
  // The callback holds a pointer to this client, so the client must live as long as the transport
  // can still deliver answers.
  transport_.send(std::move(request), [this, done = std::move(done)](const HttpResponse& r) {
    --pending_;
    // No answer at all is the usual life of a game without network: quietly offline.
    status_ = r.status == 0 ? Status::offline : (pending_ > 0 ? Status::busy : Status::idle);
    try {
      // A body that is not JSON does not throw in the handlers, but a field of the wrong type
      // does, for instance text where a number is read.
      done(r);
    } catch (const json::exception&) {
      // An answer of the wrong shape is ignored like no answer.
    }
  });
}

void Client::with_key(std::function<void(const std::optional<std::string>&)> then) {
  if (key()) return then(key_);
  if (key_lost_) return then(std::nullopt);  // not before the player has been told
  waiting_for_key_.push_back(std::move(then));
  if (asking_for_key_) return;
  asking_for_key_ = true;
  send({.method = "POST", .path = "/api/v1/players"}, [this](const HttpResponse& r) {
    asking_for_key_ = false;
    auto waiting = std::move(waiting_for_key_);
    waiting_for_key_.clear();
    const json doc = r.status == 201 ? json::parse(r.body, nullptr, false) : json();
    if (doc.is_object() && doc.contains("key") && doc["key"].is_string() &&
        plausible_key(doc["key"].get<std::string>())) {
      key_ = doc["key"].get<std::string>();
      store_.save_key(origin_, *key_);
    } else {
      key_.reset();  // no server now: asked again at the next run
    }
    for (auto& then : waiting) then(key_);
  });
}

void Client::offer_finished_run(std::int32_t level, std::int32_t score, std::string replay) {
  if (!opted_in_ || replay.empty()) return;
  const auto beats = [&](const std::map<std::int32_t, std::int32_t>& m) {
    const auto it = m.find(level);
    return it == m.end() || score > it->second;
  };
  if (!beats(submitted_best_) || !beats(in_flight_)) return;
  in_flight_[level] = score;
  with_key([this, level, score, replay = std::move(replay)](const std::optional<std::string>& key) mutable {
    if (!key || !opted_in_) {
      if (in_flight_[level] == score) in_flight_.erase(level);
      return;
    }
    submit(level, score, std::move(replay));
  });
}

void Client::submit(std::int32_t level, std::int32_t score, std::string replay) {
  send({.method = "POST", .path = "/api/v1/runs", .body = std::move(replay), .key = *key_},
       [this, level, score](const HttpResponse& r) {
         if (in_flight_[level] == score) in_flight_.erase(level);
         if (r.status == 200 || r.status == 201) {
           remember_sent(level, score);
           if (board_.level != 0) refresh_board(board_.level);
           return;
         }
         if (r.status == 0) return;  // no answer: a later launch sends it again
         status_ = Status::refused;
         const json doc = json::parse(r.body, nullptr, false);
         last_refusal_ = doc.is_object() && doc.contains("error") && doc["error"].is_string()
                             ? doc["error"].get<std::string>()
                             : "status " + std::to_string(r.status);
         if (r.status == 401) return lost_key(r);
         // Refused for what it is (damaged, another player's, not what it claims): these bytes
         // would be refused again, so they are not sent again. Too many at once, or a busy
         // server: a later run or launch tries again.
         if (r.status != 429 && r.status < 500) remember_sent(level, score);
       });
}

void Client::remember_sent(std::int32_t level, std::int32_t score) {
  int& best = submitted_best_[level];
  best = std::max(best, score);
  store_.save_sent_runs(origin_, format_sent_runs(submitted_best_));
}

void Client::lost_key(const HttpResponse&) {
  if (!key_) return;
  lost_key_ = *key_;
  key_.reset();
  key_lost_ = true;
  // The runs sent, and the tickets taken, were the removed player's.
  submitted_best_.clear();
  store_.save_sent_runs(origin_, "");
  if (tickets_) tickets_->save({});
  name_.clear();
  my_id_ = 0;
  board_.my_place.reset();
  board_.overall_place.reset();
  for (BoardRow& row : board_.runs) row.mine = false;
}

void Client::renew_player() {
  if (!key_lost_) return;
  key_lost_ = false;
  // The next thing that needs a key makes a new player (the new key replaces the old one in the
  // store); the kept best runs are then offered to it like any other.
  with_key([this](const std::optional<std::string>&) {
    if (board_.level != 0) refresh_board(board_.level);
  });
}

void Client::set_name(std::string name, std::function<void(bool)> then) {
  if (!opted_in_ || !valid_name(name)) return then(false);
  with_key([this, name = std::move(name), then = std::move(then)](const std::optional<std::string>& key) mutable {
    if (!key) return then(false);
    json body = {{"name", name}};
    send({.method = "PUT", .path = "/api/v1/players/me", .body = body.dump(), .key = *key},
         [this, then = std::move(then)](const HttpResponse& r) {
           const json doc = r.status == 200 ? json::parse(r.body, nullptr, false) : json();
           if (r.status == 401) lost_key(r);
           const bool taken = doc.is_object() && doc.contains("player") && doc["player"].is_object();
           if (taken) {
             name_ = doc["player"].value("name", "");
             if (board_.level != 0) refresh_board(board_.level);
           }
           then(taken);
         });
  });
}

void Client::refresh_board(std::int32_t level) {
  const std::uint64_t generation = ++board_generation_;
  if (board_.level == 0) board_.level = level;
  // No key yet, or no consent to this server: the player has no standing to show.
  if (!opted_in_ || !key()) {
    board_.my_place.reset();
    board_.overall_place.reset();
    return ask_board(level, generation);
  }
  send({.method = "GET", .path = "/api/v1/players/me", .key = *key_}, [this, level, generation](const HttpResponse& r) {
    if (generation != board_generation_) return;
    if (r.status == 401) lost_key(r);
    const json doc = r.status == 200 ? json::parse(r.body, nullptr, false) : json();
    if (!doc.is_object()) return ask_board(level, generation);
    if (doc.contains("player") && doc["player"].is_object()) {
      name_ = doc["player"].value("name", "");
      my_id_ = doc["player"].value("id", std::int64_t{0});
    }
    board_.overall_place.reset();
    if (doc.contains("place") && doc["place"].is_number_integer()) board_.overall_place = doc["place"].get<std::int64_t>();
    // The highest level finished, with the player's best run there.
    std::int32_t best = 0;
    BoardRow own;
    if (doc.contains("levels") && doc["levels"].is_array())
      for (const json& l : doc["levels"]) {
        if (!l.is_object() || l.value("level", 0) <= best) continue;
        best = l.value("level", 0);
        own = {.place = l.value("place", std::int64_t{0}), .name = name_, .score = l.value("score", std::int64_t{0}),
               .run_id = l.value("run", std::int64_t{0}), .mine = true};
      }
    if (best == 0) {
      board_.my_place.reset();
      return ask_board(level, generation);
    }
    if (board_.level != best) board_ = Board{.level = best, .overall_place = board_.overall_place};
    board_.my_place = own.place;
    own_row_ = own;
    ask_board(best, generation);
  });
}

void Client::ask_board(std::int32_t level, std::uint64_t generation) {
  if (board_.level != level) board_ = Board{.level = level, .overall_place = board_.overall_place};
  const bool with_own = board_.my_place.has_value();
  if (!with_own) own_row_.reset();
  send({.method = "GET", .path = "/api/v1/levels/" + std::to_string(level) + "/top?limit=" +
                                     std::to_string(k_board_rows)},
       [this, level, generation](const HttpResponse& r) {
         if (r.status != 200 || generation != board_generation_ || board_.level != level) return;
         const json doc = json::parse(r.body, nullptr, false);
         if (!doc.is_object() || !doc.contains("runs") || !doc["runs"].is_array()) return;
         std::vector<BoardRow> rows;
         bool own_listed = false;
         for (const json& run : doc["runs"]) {
           if (!run.is_object()) continue;
           BoardRow row;
           row.place = run.value("place", 0);
           row.score = run.value("score", 0);
           row.run_id = run.value("run", 0);
           if (run.contains("player") && run["player"].is_object()) {
             row.name = run["player"].value("name", "");
             row.mine = my_id_ != 0 && run["player"].value("id", std::int64_t{0}) == my_id_;
           }
           own_listed = own_listed || row.mine;
           rows.push_back(std::move(row));
         }
         // Below the top: the player's own row takes the last line, so it is always on screen.
         if (own_row_ && !own_listed) {
           if (rows.size() >= k_board_rows) rows.resize(k_board_rows - 1);
           rows.push_back(*own_row_);
         }
         board_.runs = std::move(rows);
         board_.loaded = true;
       });
}

void Client::share_run(std::string replay, std::function<void(std::optional<std::int64_t>)> then) {
  if (!opted_in_ || replay.empty()) return then(std::nullopt);
  with_key([this, replay = std::move(replay), then = std::move(then)](const std::optional<std::string>& key) mutable {
    if (!key || !opted_in_) return then(std::nullopt);
    send({.method = "POST", .path = "/api/v1/runs", .body = std::move(replay), .key = *key},
         [this, then = std::move(then)](const HttpResponse& r) {
           if (r.status == 401) lost_key(r);
           if (r.status != 200 && r.status != 201) return then(std::nullopt);
           const json doc = json::parse(r.body, nullptr, false);
           if (!doc.is_object() || !doc.contains("id") || !doc["id"].is_number_integer()) return then(std::nullopt);
           const auto id = doc["id"].get<std::int64_t>();
           if (id <= 0) return then(std::nullopt);
           then(id);
         });
  });
}

void Client::fetch_run(std::int64_t run, std::function<void(const std::optional<std::string>&)> then) {
  // A listed row without an id holds 0, and is answered here with nothing, without a request.
  if (run <= 0) return then(std::nullopt);
  send({.method = "GET", .path = "/api/v1/runs/" + std::to_string(run)},
       [then = std::move(then)](const HttpResponse& r) {
         if (r.status == 200 && !r.body.empty()) return then(r.body);
         then(std::nullopt);
       });
}

void Client::poll() {
  transport_.poll();
  if (tickets_ && opted_in_ && !asking_for_ticket_ && wall_clock_ms() >= next_ticket_try_ms_) ask_for_ticket();
}

void Client::ask_for_ticket() {
  const std::int64_t now = wall_clock_ms();
  std::vector<Ticket> kept = tickets_->load();
  std::erase_if(kept, [&](const Ticket& t) { return t.expires_ms <= now; });
  if (static_cast<int>(kept.size()) >= tickets_wanted_) return;
  asking_for_ticket_ = true;
  // Until an answer says otherwise, the next try is a minute away.
  next_ticket_try_ms_ = now + 60'000;
  with_key([this](const std::optional<std::string>& key) {
    if (!key) {
      asking_for_ticket_ = false;
      return;
    }
    send({.method = "POST", .path = "/api/v1/tickets", .key = *key}, [this](const HttpResponse& r) {
      asking_for_ticket_ = false;
      if (r.status == 401) return lost_key(r);
      const json doc = r.status == 201 ? json::parse(r.body, nullptr, false) : json();
      if (!doc.is_object() || !doc.contains("seed") || !doc["seed"].is_number_unsigned()) return;
      const std::int64_t now = wall_clock_ms();
      // A minute short of the server's expiry, for the two clocks and the trip.
      const std::int64_t lasts_ms = doc.value("expires_in", std::int64_t{0}) * 1000 - 60'000;
      if (lasts_ms <= 0) return;
      std::vector<Ticket> tickets = tickets_->load();
      tickets.push_back({.seed = doc["seed"].get<std::uint64_t>(), .expires_ms = now + lasts_ms});
      tickets_->save(tickets);
      next_ticket_try_ms_ = 0;  // the next one at once, until enough are kept
    });
  });
}

}  // namespace leaderboard
