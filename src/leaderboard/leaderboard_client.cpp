// The leaderboard client's requests and what it keeps of their answers.
#include "leaderboard/leaderboard_client.h"

#include <nlohmann/json.hpp>

namespace leaderboard {

using nlohmann::json;

Client::Client(Transport& transport, ServerStore& store)
    : transport_(transport), store_(store), origin_(transport.origin()), opted_in_(store.consent(origin_)) {}

void Client::set_opted_in(bool on) {
  if (on == opted_in_) return;
  opted_in_ = on;
  store_.save_consent(origin_, on);
}

const std::optional<std::string>& Client::key() {
  // Looked for again while there is none: another window on the same data folder may have made
  // one since.
  if (!key_) {
    key_ = store_.key(origin_);
    if (key_ && !plausible_key(*key_)) key_.reset();
  }
  return key_;
}

void Client::send(HttpRequest request, std::function<void(const HttpResponse&)> done) {
  ++pending_;
  status_ = Status::busy;
  transport_.send(std::move(request), [this, done = std::move(done)](const HttpResponse& r) {
    --pending_;
    // No answer at all is the usual life of a game without network: quietly offline.
    status_ = r.status == 0 ? Status::offline : (pending_ > 0 ? Status::busy : Status::idle);
    try {
      done(r);
    } catch (const json::exception&) {
      // An answer of the wrong shape is ignored like no answer.
    }
  });
}

void Client::with_key(std::function<void(const std::optional<std::string>&)> then) {
  if (key()) return then(key_);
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
           submitted_best_[level] = std::max(submitted_best_[level], score);
           if (board_.level == level) refresh_board(level);
           return;
         }
         // Not taken: a later run of the level may try again.
         if (r.status != 0) {
           status_ = Status::refused;
           const json doc = json::parse(r.body, nullptr, false);
           last_refusal_ = doc.is_object() && doc.contains("error") && doc["error"].is_string()
                               ? doc["error"].get<std::string>()
                               : "status " + std::to_string(r.status);
         }
       });
}

void Client::refresh_board(std::int32_t level) {
  if (board_.level != level) board_ = Board{.level = level};
  send({.method = "GET", .path = "/api/v1/levels/" + std::to_string(level) + "/top?limit=10"},
       [this, level](const HttpResponse& r) {
         if (r.status != 200 || board_.level != level) return;
         const json doc = json::parse(r.body, nullptr, false);
         if (!doc.is_object() || !doc.contains("runs") || !doc["runs"].is_array()) return;
         std::vector<BoardRow> rows;
         for (const json& run : doc["runs"]) {
           if (!run.is_object()) continue;
           BoardRow row;
           row.place = run.value("place", 0);
           row.score = run.value("score", 0);
           row.run_id = run.value("run", 0);
           if (run.contains("player") && run["player"].is_object()) row.name = run["player"].value("name", "");
           rows.push_back(std::move(row));
         }
         board_.runs = std::move(rows);
         board_.loaded = true;
         for (BoardRow& row : board_.runs)
           if (board_.my_place && row.place == *board_.my_place) row.mine = true;
       });
  // No key yet, or no consent to this server: the player has no place to show.
  if (!opted_in_ || !key()) return;
  send({.method = "GET", .path = "/api/v1/players/me", .key = *key_}, [this, level](const HttpResponse& r) {
    if (r.status != 200 || board_.level != level) return;
    const json doc = json::parse(r.body, nullptr, false);
    if (!doc.is_object() || !doc.contains("levels") || !doc["levels"].is_array()) return;
    board_.my_place.reset();
    for (const json& l : doc["levels"])
      if (l.is_object() && l.value("level", 0) == level) board_.my_place = l.value("place", std::int64_t{0});
    for (BoardRow& row : board_.runs) row.mine = board_.my_place && row.place == *board_.my_place;
  });
}

void Client::fetch_run(std::int64_t run, std::function<void(const std::optional<std::string>&)> then) {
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
