// The routes of the leaderboard API, their validation and the request log.
#include "server/api.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "server/player_key.h"
#include "server/tickets.h"

namespace server {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // Names are players' own text: dump() escapes them, and the browser shows them as text.
  res.set_content(body.dump(), "application/json");
}
void send_error(httplib::Response& res, int status, const std::string& message) {
  send_json(res, status, json{{"error", message}});
}

std::optional<std::int64_t> to_number(const std::string& text) {
  std::int64_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// ?limit=N, clamped to the board's size.
int board_limit(const httplib::Request& req, int board_size) {
  if (!req.has_param("limit")) return board_size;
  const auto n = to_number(req.get_param_value("limit"));
  if (!n || *n < 1) return board_size;
  return static_cast<int>(std::min<std::int64_t>(*n, board_size));
}

json player_json(std::int64_t id, const std::string& name) { return json{{"id", id}, {"name", name}}; }

// The name in a JSON body {"name": "..."}; nullopt with `error` set when the body is unusable.
std::optional<std::string> name_from_body(const std::string& body, std::string& error) {
  const json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("name") || !doc["name"].is_string()) {
    error = "the body must be a JSON object with a \"name\" text";
    return std::nullopt;
  }
  auto name = valid_display_name(doc["name"].get<std::string>());
  if (!name) error = "a name has 1 to 24 letters, digits, spaces, '-', '_' or '.', and no space at either end or twice";
  return name;
}

// When the request this thread serves reached routing (cpp-httplib serves a request on one thread).
Clock::time_point& request_start() {
  thread_local Clock::time_point start;
  return start;
}

std::string field(const VerifyResult& r, const char* name) {
  const auto it = r.fields.find(name);
  return it == r.fields.end() ? std::string() : it->second;
}

}  // namespace

std::optional<std::string> valid_display_name(std::string_view name) {
  if (name.empty() || name.size() > 24 || name.front() == ' ' || name.back() == ' ') return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || (c == ' ' && name[i - 1] != ' ');
    if (!ok) return std::nullopt;
  }
  return std::string(name);
}

Api::Api(Store& store, Verifier& verifier, ApiOptions options, std::ostream& log)
    : store_(store),
      verifier_(verifier),
      options_(options),
      log_(log),
      per_key_(options.submissions_per_minute_per_key, options.submission_burst),
      per_address_(options.submissions_per_minute_per_address, 3 * options.submission_burst),
      new_players_(options.new_players_per_minute_per_address, options.new_players_per_minute_per_address) {}

void Api::install(httplib::Server& http) {
  http.set_payload_max_length(options_.max_body_bytes);

  // The player the request's key belongs to; answers 401 itself when there is none.
  auto authorise = [this](const httplib::Request& req, httplib::Response& res) -> std::optional<Player> {
    const auto key = bearer_key(req.get_header_value("Authorization"));
    if (!key) {
      send_error(res, 401, "send the player's key as \"Authorization: Bearer KEY\"");
      return std::nullopt;
    }
    auto player = store_.player_by_key_hash(sha256_hex(*key));
    if (!player) send_error(res, 401, "no player has this key");
    return player;
  };

  http.Post("/api/v1/players", [this](const httplib::Request& req, httplib::Response& res) {
    if (!new_players_.allow(req.remote_addr)) {
      res.set_header("Retry-After", "60");
      return send_error(res, 429, "too many new players from this address; try again in a minute");
    }
    std::string name = "Player";
    if (!req.body.empty()) {
      std::string error;
      const auto chosen = name_from_body(req.body, error);
      if (!chosen) return send_error(res, 400, error);
      name = *chosen;
    }
    const std::string key = make_player_key();
    const Player p = store_.create_player(sha256_hex(key), name);
    send_json(res, 201, json{{"key", key}, {"player", player_json(p.id, p.name)}});
  });

  http.Put("/api/v1/players/me", [this, authorise](const httplib::Request& req, httplib::Response& res) {
    const auto player = authorise(req, res);
    if (!player) return;
    std::string error;
    const auto name = name_from_body(req.body, error);
    if (!name) return send_error(res, 400, error);
    store_.rename_player(player->id, *name);
    send_json(res, 200, json{{"player", player_json(player->id, *name)}});
  });

  http.Get("/api/v1/players/me", [this, authorise](const httplib::Request& req, httplib::Response& res) {
    const auto player = authorise(req, res);
    if (!player) return;
    const Standing s = store_.standing(player->id);
    json levels = json::array();
    for (const LevelStanding& l : s.levels)
      levels.push_back({{"level", l.level}, {"score", l.score}, {"place", l.place}, {"run", l.run_id}});
    send_json(res, 200,
              json{{"player", player_json(player->id, player->name)},
                   {"total", s.total},
                   {"place", s.place == 0 ? json(nullptr) : json(s.place)},
                   {"levels", levels}});
  });

  http.Post("/api/v1/tickets", [this, authorise](const httplib::Request& req, httplib::Response& res) {
    const auto player = authorise(req, res);
    if (!player) return;
    const std::int64_t now = now_ms();
    const auto ticket = store_.issue_ticket(player->id, draw_ticket_seed(), now, now + options_.tickets.lifetime_ms,
                                            options_.tickets.max_open);
    if (!ticket)
      return send_error(res, 429, "this player holds as many unused tickets as a player may; play them first");
    send_json(res, 201, json{{"seed", ticket->seed}, {"expires_in", (ticket->expires_ms - now) / 1000}});
  });

  http.Post("/api/v1/runs", [this, authorise](const httplib::Request& req, httplib::Response& res) {
    const std::int64_t arrived = now_ms();
    const auto player = authorise(req, res);
    if (!player) return;
    if (!per_key_.allow("key:" + std::to_string(player->id)) || !per_address_.allow(req.remote_addr)) {
      res.set_header("Retry-After", "60");
      return send_error(res, 429, "too many runs submitted; try again in a minute");
    }
    if (req.body.empty()) return send_error(res, 400, "the body must be a replay file");
    const std::string hash = sha256_hex(req.body);
    auto answer_stored = [&](const InsertedRun& stored, int status) {
      if (stored.player_id != player->id) return send_error(res, 409, "this run was submitted by another player");
      const auto run = store_.run(stored.id);
      if (!run) return send_error(res, 500, "the stored run vanished");
      send_json(res, status,
                json{{"id", run->id},
                     {"level", run->run.level},
                     {"score", run->run.score},
                     {"outcome", run->run.outcome},
                     {"frames", run->run.frames},
                     {"game_time", run->run.game_time},
                     {"ranked", run->run.ranked},
                     {"already_stored", stored.already_stored}});
    };
    // The same bytes again: the answer they had the first time, without computing them again.
    if (const auto stored = store_.find_run(hash)) return answer_stored(*stored, 200);

    const VerifyResult v = verifier_.verify(req.body);
    using K = VerifyResult::Kind;
    switch (v.kind) {
      case K::match:
        break;
      case K::mismatch:
        return send_error(res, 422,
                          "the replay claims " + field(v, "claimed_outcome") + " at level " +
                              field(v, "claimed_level") + " with " + field(v, "claimed_score") +
                              " points, but it computes to " + field(v, "outcome") + " at level " + field(v, "level") +
                              " with " + field(v, "score"));
      case K::damaged:
        return send_error(res, 400, "the replay is damaged: " + v.message);
      case K::foreign:
        return send_error(res, 422, "the replay is from another version of the game: " + v.message);
      case K::limit:
        return send_error(res, 422, "the run is longer than this server verifies: " + v.message);
      case K::too_slow:
        return send_error(res, 422, v.message);
      case K::busy:
        res.set_header("Retry-After", "30");
        return send_error(res, 503, v.message);
      case K::failed:
        throw std::runtime_error("verification failed: " + v.message);
    }
    VerifiedRun run{.replay_hash = hash, .replay = req.body, .outcome = field(v, "outcome")};
    if (run.outcome == "none") return send_error(res, 422, "the replay stops before its run ends");
    const auto level = to_number(field(v, "level")), score = to_number(field(v, "score")),
               frames = to_number(field(v, "frames")), version = to_number(field(v, "sim_version"));
    if (!level || !score || !frames || !version || (run.outcome != "finished" && run.outcome != "lost"))
      throw std::runtime_error("the verifier's answer lacks the outcome");
    run.level = static_cast<std::int32_t>(*level);
    run.score = static_cast<std::int32_t>(*score);
    run.frames = *frames;
    run.sim_version = static_cast<std::int32_t>(*version);
    try {
      run.game_time = std::stod(field(v, "game_time"));
    } catch (const std::exception&) {
      run.game_time = 0;
    }
    std::uint64_t seed = 0;
    const std::string seed_text = field(v, "seed");
    std::from_chars(seed_text.data(), seed_text.data() + seed_text.size(), seed);
    run.run_identity = run_identity(req.body, field(v, "keys_read"));
    if (run.run_identity.empty()) throw std::runtime_error("a verified replay does not parse");
    run.ranks_by_ticket = true;
    run.seed = seed;
    run.arrived_ms = arrived;
    const InsertedRun stored = store_.insert_run(player->id, run);
    answer_stored(stored, stored.already_stored ? 200 : 201);
  });

  http.Get(R"(/api/v1/runs/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto id = to_number(req.matches[1]);
    const auto run = id ? store_.run(*id) : std::nullopt;
    if (!run) return send_error(res, 404, "no such run");
    res.set_header("X-Tapdrift-Level", std::to_string(run->run.level));
    res.set_header("X-Tapdrift-Score", std::to_string(run->run.score));
    res.set_header("X-Tapdrift-Outcome", run->run.outcome);
    res.set_content(run->run.replay, "application/octet-stream");
  });

  http.Get(R"(/api/v1/levels/(\d{1,9})/top)", [this](const httplib::Request& req, httplib::Response& res) {
    const auto level = to_number(req.matches[1]);
    if (!level || *level < 1) return send_error(res, 404, "no such level");
    json runs = json::array();
    for (const BoardEntry& e :
         store_.level_top(static_cast<std::int32_t>(*level), board_limit(req, options_.board_size)))
      runs.push_back({{"place", e.place},
                      {"player", player_json(e.player_id, e.player_name)},
                      {"score", e.score},
                      {"run", e.run_id}});
    send_json(res, 200, json{{"level", *level}, {"runs", runs}});
  });

  http.Get("/api/v1/top", [this](const httplib::Request& req, httplib::Response& res) {
    json players = json::array();
    for (const BoardEntry& e : store_.overall_top(board_limit(req, options_.board_size)))
      players.push_back({{"place", e.place},
                         {"player", player_json(e.player_id, e.player_name)},
                         {"total", e.score},
                         {"levels", e.levels}});
    send_json(res, 200, json{{"players", players}});
  });

  // The browser game may be served from another origin; keys travel in a header, never cookies,
  // so any origin may call.
  http.Options(R"(/api/v1/.*)", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
  });

  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* text = res.status == 413   ? "the body is larger than this server takes"
                       : res.status == 404 ? "no such route"
                                           : "bad request";
    send_error(res, res.status, text);
  });
  http.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    {
      std::lock_guard lock(log_mutex_);
      log_ << "error " << req.method << ' ' << req.path << ": " << what << '\n' << std::flush;
    }
    send_error(res, 500, "the server failed; try again later");
  });

  // One line a request: never the Authorization header, the body or the query. The time is
  // from routing to the log, which is what this server spent on it.
  http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    request_start() = Clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - request_start()).count();
    std::lock_guard lock(log_mutex_);
    log_ << req.remote_addr << ' ' << req.method << ' ' << req.path << ' ' << res.status << ' ' << req.body.size()
         << ' ' << res.body.size() << ' ' << static_cast<long>(ms) << "ms\n"
         << std::flush;
  });
}

}  // namespace server
