// The routes of the leaderboard API, their validation and the request log.
#include "server/api.h"

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "server/client_address.h"
#include "server/player_key.h"
#include "server/tickets.h"

namespace server {
namespace {

using nlohmann::json;

HttpResponse json_response(int status, const json& body) {
  HttpResponse res;
  res.status = status;
  res.content_type = "application/json";
  // Names are players' own text: dump() escapes them, and the browser shows them as text. A
  // message may quote what a client sent: bytes that are not UTF-8 become U+FFFD, so the answer
  // is always valid JSON.
  res.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return res;
}
HttpResponse error_response(int status, const std::string& message) {
  return json_response(status, json{{"error", message}});
}

// The whole text must be one number: from_chars has to stop exactly at the end, so "12x", "+5", an
// empty text and a value beyond 64 bits all give nullopt. "-5" is accepted, so callers that need a
// positive number check for it themselves.
std::optional<std::int64_t> to_number(std::string_view text) {
  std::int64_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The number that fills the path's one variable part, "PREFIX{digits}SUFFIX", of at most
// `max_digits` digits.
std::optional<std::int64_t> path_number(std::string_view path, std::string_view prefix, std::string_view suffix,
                                        std::size_t max_digits) {
  // The length test keeps the prefix and suffix from sharing characters. "/api/v1/levels/top"
  // starts with the 15-character prefix and ends with "/top", but has 18 characters, not the 19
  // needed; without the test the unsigned subtraction below would wrap round.
  if (path.size() < prefix.size() + suffix.size() || !path.starts_with(prefix) || !path.ends_with(suffix))
    return std::nullopt;
  const std::string_view digits = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  // The digit limit keeps the value in range: 18 digits fit a 64-bit id, and the 9 digits allowed
  // for a level fit 32 bits. Leading zeros count toward the limit.
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  for (const char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  return to_number(digits);
}

// ?limit=N, clamped to the board's size.
int board_limit(const HttpRequest& req, int board_size) {
  const auto text = req.query_param("limit");
  if (!text) return board_size;
  const auto n = to_number(*text);
  // Zero, a negative number or text that is no number gives the full board, not an error. With a
  // board size of 100, limit=20 gives 20, limit=500 gives 100 and limit=0 gives 100.
  if (!n || *n < 1) return board_size;
  return static_cast<int>(std::min<std::int64_t>(*n, board_size));
}

json player_json(std::int64_t id, const std::string& name) { return json{{"id", id}, {"name", name}}; }

// The name in a JSON body {"name": "..."}; nullopt with `error` set when the body is unusable.
std::optional<std::string> name_from_body(const std::string& body, std::string& error) {
  // Parsing with exceptions off turns bad JSON into a discarded value, so a client's mistake
  // becomes a 400 instead of reaching the 500 handler. The contains() test must come before the
  // lookup, because indexing a const object by a missing key is undefined.
  const json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("name") || !doc["name"].is_string()) {
    error = "the body must be a JSON object with a \"name\" text";
    return std::nullopt;
  }
  auto name = valid_display_name(doc["name"].get<std::string>());
  if (!name) error = "a name has 1 to 24 letters, digits, spaces, '-', '_' or '.', and no space at either end or twice";
  return name;
}

// A field the verifier did not report reads as empty text. to_number refuses that, which is how
// submit_run notices an incomplete answer.
std::string field(const VerifyResult& r, const char* name) {
  const auto it = r.fields.find(name);
  return it == r.fields.end() ? std::string() : it->second;
}

HttpResponse unavailable(const std::string& message, int retry_seconds) {
  HttpResponse res = error_response(503, message);
  res.set_header("Retry-After", std::to_string(retry_seconds));
  return res;
}

HttpResponse too_many(const std::string& message) {
  HttpResponse res = error_response(429, message);
  res.set_header("Retry-After", "60");
  return res;
}

}  // namespace

// Folds a path into a small fixed set of labels for the metrics and the log, so ids and made-up
// paths cannot create a new label each. "/api/v1/runs/42" becomes "/api/v1/runs/{id}" and an
// unknown path becomes "other". The method plays no part. The prefixes and digit limits must match
// those in route, or requests would be counted under the wrong label.
std::string route_pattern(const HttpRequest& req) {
  const std::string& p = req.path;
  if (p == "/healthz" || p == "/readyz" || p == "/metrics" || p == "/api/v1/players" || p == "/api/v1/players/me" ||
      p == "/api/v1/tickets" || p == "/api/v1/runs" || p == "/api/v1/top")
    return p;
  if (path_number(p, "/api/v1/runs/", "", 18)) return "/api/v1/runs/{id}";
  if (path_number(p, "/api/v1/levels/", "/top", 9)) return "/api/v1/levels/{level}/top";
  return "other";
}

// Walks the comma-separated list of an If-None-Match header, taking one tag per turn and
// shortening the header until it is empty. For W/"a", "b" it compares "a" and then "b", quotes
// included. An empty header matches nothing. Splitting at commas is enough here because the tags
// made by cached_board hold only hex digits.
bool etag_matches(std::string_view header, std::string_view etag) {
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    std::string_view tag = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    // A weak tag counts as equal to the strong one, as If-None-Match uses weak comparison; a proxy
    // that compresses the answer may have added the mark.
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
  }
  return false;
}

std::optional<std::string> valid_display_name(std::string_view name) {
  // Length is counted in bytes. Refusing a leading space here is also what makes name[i - 1] below
  // valid, since a space can then only be met at index 1 or later.
  if (name.empty() || name.size() > 24 || name.front() == ' ' || name.back() == ' ') return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // Only ASCII passes, so each byte of a multi-byte UTF-8 letter is refused. A space passes only
    // after a non-space: "A B" is accepted, "A" and "B" with two spaces between them fail at the
    // second space.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || (c == ' ' && name[i - 1] != ' ');
    if (!ok) return std::nullopt;
  }
  return std::string(name);
}

// Without a limiter from the caller, the object makes a local one. limiter_ is set from
// own_limiter_, so own_limiter_ must stay declared ahead of it in the class, because members are
// initialised in declaration order. The wider a submission limit's scope, the larger its burst: a
// burst of 5 per key gives 15 per address and 45 per network.
Api::Api(Store& store, Verifier& verifier, ApiOptions options, std::ostream& log, RateLimiter* limiter)
    : store_(store),
      verifier_(verifier),
      options_(options),
      log_(log),
      own_limiter_(limiter ? nullptr : std::make_unique<LocalRateLimiter>()),
      limiter_(limiter ? *limiter : *own_limiter_),
      per_key_{"runs_per_key", options.submissions_per_minute_per_key, options.submission_burst},
      per_address_{"runs_per_address", options.submissions_per_minute_per_address, 3 * options.submission_burst},
      per_network_{"runs_per_network", options.submissions_per_minute_per_network, 9 * options.submission_burst},
      new_players_{"players_per_address", options.new_players_per_minute_per_address,
                   options.new_players_per_minute_per_address},
      new_players_network_{"players_per_network", options.new_players_per_minute_per_network,
                           options.new_players_per_minute_per_network} {}

// Turns every outcome of route, thrown errors included, into an answer, then adds the cross-origin
// headers to it. Code below can therefore throw for server faults and return a response for client
// mistakes. The cause goes to the log only; the client gets a general message. Each log write
// holds the mutex just for its own block.
HttpResponse Api::handle(const HttpRequest& req) {
  HttpResponse res;
  try {
    res = route(req);
  } catch (const StoreUnavailable& e) {
    {
      std::lock_guard lock(log_mutex_);
      log_ << "unavailable " << escape_for_log(req.method) << ' ' << escape_for_log(req.path) << ": "
           << escape_for_log(e.what()) << '\n'
           << std::flush;
    }
    metrics_.count_refusal("database_unavailable");
    // A database that does not answer is a passing state, so it gets 503 with a retry time, where
    // other exceptions give 500.
    res = unavailable("the database does not answer; try again shortly", 5);
  } catch (const std::exception& e) {
    {
      std::lock_guard lock(log_mutex_);
      log_ << "error " << escape_for_log(req.method) << ' ' << escape_for_log(req.path) << ": "
           << escape_for_log(e.what()) << '\n'
           << std::flush;
    }
    res = error_response(500, "the server failed; try again later");
  } catch (...) {
    {
      std::lock_guard lock(log_mutex_);
      log_ << "error " << escape_for_log(req.method) << ' ' << escape_for_log(req.path) << ": unknown\n" << std::flush;
    }
    res = error_response(500, "the server failed; try again later");
  }
  // The browser game may be served from another origin; keys travel in a header, never cookies,
  // so any origin may call.
  res.set_header("Access-Control-Allow-Origin", "*");
  res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
  res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
  return res;
}

// Builds a refusal that does not pass through handle, so it sets the origin header itself; without
// it a browser page from another origin could not read the message. A status of 400 is counted as
// "http_400".
HttpResponse Api::refusal(int status, const std::string& message) {
  metrics_.count_refusal("http_" + std::to_string(status));
  HttpResponse res = error_response(status, message);
  res.set_header("Access-Control-Allow-Origin", "*");
  return res;
}

void Api::log_request(const HttpRequest& req, const HttpResponse& res, double ms) {
  // The time arrives in milliseconds and the metric takes seconds: 250 ms is passed on as 0.25.
  metrics_.count_request(route_pattern(req), res.status, ms / 1000.0);
  if (options_.json_log) {
    const json line{{"time_ms", now_ms()},
                    {"client", client_address(req, options_.trusted_proxies)},
                    {"method", req.method},
                    {"path", req.path},
                    {"route", route_pattern(req)},
                    {"status", res.status},
                    {"bytes_in", req.body.size()},
                    {"bytes_out", res.body.size()},
                    {"ms", ms}};
    // dump() escapes control bytes, and bytes that are not UTF-8 become U+FFFD: one line each.
    const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace);
    // The line is built before the lock is taken, so threads wait only for the write itself.
    std::lock_guard lock(log_mutex_);
    log_ << text << '\n' << std::flush;
    return;
  }
  std::lock_guard lock(log_mutex_);
  // An empty method or path is written as "-", so the number of space-separated fields does not
  // shrink when a request had none.
  log_ << escape_for_log(client_address(req, options_.trusted_proxies)) << ' ' << (req.method.empty() ? "-" : escape_for_log(req.method)) << ' '
       << (req.path.empty() ? "-" : escape_for_log(req.path)) << ' ' << res.status << ' ' << req.body.size() << ' '
       << res.body.size() << ' ' << static_cast<long>(ms) << "ms\n"
       << std::flush;
}

// Matches path and method together, fixed paths first and numbered ones last. A known path with
// the wrong method falls through to the same 404 as an unknown path. Who may call is not decided
// here: the player handlers call authorise themselves.
HttpResponse Api::route(const HttpRequest& req) {
  const std::string& path = req.path;
  const std::string& m = req.method;
  // HEAD is a GET whose body the transport leaves out.
  const bool get = m == "GET" || m == "HEAD";
  // A browser's preflight request needs only the headers that handle adds afterwards, so an empty
  // 204 is enough and no key is asked for.
  if (m == "OPTIONS" && path.starts_with("/api/v1/")) {
    HttpResponse res;
    res.status = 204;
    return res;
  }
  // Answers without touching the store, so it stays "ok" while the database is down; /readyz is
  // the one that asks the database.
  if (get && path == "/healthz") {
    HttpResponse res;
    res.content_type = "text/plain";
    res.body = "ok\n";
    return res;
  }
  if (get && path == "/readyz") return ready();
  if (get && path == "/metrics") {
    HttpResponse res;
    res.content_type = "text/plain; version=0.0.4";
    res.body = metrics_.render();
    return res;
  }
  if (path == "/api/v1/players" && m == "POST") return create_player(req);
  if (path == "/api/v1/players/me" && m == "DELETE") return remove_player(req);
  if (path == "/api/v1/players/me" && m == "PUT") return rename_player(req);
  if (path == "/api/v1/players/me" && get) return show_player(req);
  if (path == "/api/v1/tickets" && m == "POST") return issue_ticket(req);
  if (path == "/api/v1/runs" && m == "POST") return submit_run(req);
  if (path == "/api/v1/top" && get) return overall_board(req);
  if (get) {
    if (const auto id = path_number(path, "/api/v1/runs/", "", 18)) return fetch_run(*id);
    if (const auto level = path_number(path, "/api/v1/levels/", "/top", 9)) return level_board(req, *level);
  }
  return error_response(404, "no such route");
}

// Finds the player whose key the request carries. On nullopt, `refused` holds the finished 401 and
// the caller returns it as it is; on success `refused` is left untouched. A missing key and an
// unknown key are counted under separate reasons.
std::optional<Player> Api::authorise(const HttpRequest& req, HttpResponse& refused) {
  const auto key = bearer_key(req.header("Authorization"));
  if (!key) {
    refused = error_response(401, "send the player's key as \"Authorization: Bearer KEY\"");
    metrics_.count_refusal("no_key");
    return std::nullopt;
  }
  // The lookup goes by the key's SHA-256, the same form create_player hands to the store, so both
  // places must hash alike.
  auto player = store_.player_by_key_hash(sha256_hex(*key));
  if (!player) {
    refused = error_response(401, "no player has this key");
    metrics_.count_refusal("unknown_key");
  }
  return player;
}

HttpResponse Api::create_player(const HttpRequest& req) {
  const std::string from = client_address(req, options_.trusted_proxies);
  // Asked before the body is parsed or anything is stored. The address and its network are put to
  // the limiter in one call.
  if (!limiter_.allow_all({{&new_players_, from}, {&new_players_network_, network_of(from)}})) {
    metrics_.count_refusal("new_player_rate");
    return too_many("too many new players from this address; try again in a minute");
  }
  std::string name = "Player";
  // The body is optional: an empty one keeps the name "Player", while a body that is present must
  // hold a valid name.
  if (!req.body.empty()) {
    std::string error;
    const auto chosen = name_from_body(req.body, error);
    if (!chosen) return error_response(400, error);
    name = *chosen;
  }
  // The store receives only the hash, so the plain key cannot be read back from it. This answer is
  // where the player gets the key.
  const std::string key = make_player_key();
  const Player p = store_.create_player(sha256_hex(key), name);
  return json_response(201, json{{"key", key}, {"player", player_json(p.id, p.name)}});
}

HttpResponse Api::rename_player(const HttpRequest& req) {
  HttpResponse refused;
  const auto player = authorise(req, refused);
  if (!player) return refused;
  std::string error;
  const auto name = name_from_body(req.body, error);
  if (!name) return error_response(400, error);
  store_.rename_player(player->id, *name);
  // The answer uses the new name, because `player` was read before the rename and still holds the
  // old one.
  return json_response(200, json{{"player", player_json(player->id, *name)}});
}

HttpResponse Api::show_player(const HttpRequest& req) {
  HttpResponse refused;
  const auto player = authorise(req, refused);
  if (!player) return refused;
  // A place of 0 stands for no place on the board and is sent as null, so a client cannot mistake
  // it for a rank.
  const Standing s = store_.standing(player->id);
  json levels = json::array();
  for (const LevelStanding& l : s.levels)
    levels.push_back({{"level", l.level}, {"score", l.score}, {"place", l.place}, {"run", l.run_id}});
  return json_response(200, json{{"player", player_json(player->id, player->name)},
                                 {"total", s.total},
                                 {"place", s.place == 0 ? json(nullptr) : json(s.place)},
                                 {"levels", levels}});
}

HttpResponse Api::issue_ticket(const HttpRequest& req) {
  HttpResponse refused;
  const auto player = authorise(req, refused);
  if (!player) return refused;
  // One reading of the clock serves both the expiry and the remaining time, so they agree. The
  // answer gives whole seconds: a ticket expiring 90500 ms from now reports 90.
  const std::int64_t now = now_ms();
  const auto ticket = store_.issue_ticket(player->id, draw_ticket_seed(), now, now + options_.tickets.lifetime_ms,
                                          options_.tickets.max_open);
  if (!ticket) return error_response(429, "this player holds as many unused tickets as a player may; play them first");
  return json_response(201, json{{"seed", ticket->seed}, {"expires_in", (ticket->expires_ms - now) / 1000}});
}

// Stores a replay only after computing it again. The cheap steps come first: key, limits, empty
// body, then a lookup by hash; only new bytes reach the verifier. Score, level and outcome are
// taken from the verifier's result, not from what the replay claims. Client mistakes return 4xx,
// while a broken verifier answer or store throws and becomes a 500 in handle.
HttpResponse Api::submit_run(const HttpRequest& req) {
  // Taken before any work, so time spent on the checks and the verification does not make the run
  // look later than it came.
  const std::int64_t arrived = now_ms();
  HttpResponse refused;
  const auto player = authorise(req, refused);
  if (!player) return refused;
  const std::string from = client_address(req, options_.trusted_proxies);
  if (!limiter_.allow_all({{&per_key_, "key:" + std::to_string(player->id)},
                           {&per_address_, from},
                           {&per_network_, network_of(from)}})) {
    metrics_.count_refusal("submission_rate");
    return too_many("too many runs submitted; try again in a minute");
  }
  if (req.body.empty()) return error_response(400, "the body must be a replay file");
  const std::string hash = sha256_hex(req.body);
  // Shared by the repeat path and the fresh path. It reads the run back from the store, so the
  // answer shows what was really kept, `ranked` included. Bytes first sent by someone else give
  // 409 and reveal nothing of the stored run.
  auto answer_stored = [&](const InsertedRun& stored, int status) {
    if (stored.player_id != player->id) {
      metrics_.count_refusal("another_players_run");
      return error_response(409, "this run was submitted by another player");
    }
    const auto run = store_.run(stored.id);
    if (!run) throw std::runtime_error("the stored run vanished");
    return json_response(status, json{{"id", run->id},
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

  const auto verify_start = std::chrono::steady_clock::now();
  const VerifyResult v = verifier_.verify(req.body);
  using K = VerifyResult::Kind;
  // A busy verifier is left out of the timings, as its quick refusals would pull the measured
  // durations down.
  if (v.kind != K::busy)
    metrics_.observe_verification(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - verify_start).count());
  // Indexed by the numeric value of Kind, so the entries must stay in the enum's order, and a new
  // kind needs an entry here as well as a case below. An empty text counts no refusal.
  static constexpr const char* k_kind_reason[] = {"", "mismatch", "damaged", "foreign", "over_limit", "too_slow",
                                                  "verifier_busy", ""};
  if (const char* reason = k_kind_reason[static_cast<int>(v.kind)]; *reason) metrics_.count_refusal(reason);
  switch (v.kind) {
    case K::match:
      break;
    case K::mismatch:
      return error_response(422, "the replay claims " + field(v, "claimed_outcome") + " at level " +
                                     field(v, "claimed_level") + " with " + field(v, "claimed_score") +
                                     " points, but it computes to " + field(v, "outcome") + " at level " +
                                     field(v, "level") + " with " + field(v, "score"));
    case K::damaged:
      return error_response(400, "the replay is damaged: " + v.message);
    case K::foreign:
      return error_response(422, "the replay is from another version of the game: " + v.message);
    case K::limit:
      return error_response(422, "the run is longer than this server verifies: " + v.message);
    case K::too_slow:
      return error_response(422, v.message);
    case K::busy: {
      HttpResponse res = error_response(503, v.message);
      res.set_header("Retry-After", "30");
      return res;
    }
    case K::failed:
      // A failure of the verifier itself says nothing about the replay, so it is thrown and
      // answered as a server error instead of a refusal.
      throw std::runtime_error("verification failed: " + v.message);
  }
  VerifiedRun run{.replay_hash = hash, .replay = req.body, .outcome = field(v, "outcome")};
  // Checked before the numeric fields: an unfinished run is the client's matter and gets 422,
  // while missing fields in a finished one are the server's and throw.
  if (run.outcome == "none") return error_response(422, "the replay stops before its run ends");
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
    // An unreadable game time does not reject the run; it is stored as 0, unlike the fields above,
    // which are required.
    run.game_time = 0;
  }
  std::uint64_t seed = 0;
  const std::string seed_text = field(v, "seed");
  // Parsed as unsigned, because to_number is signed and would refuse a seed above
  // 9223372036854775807.
  std::from_chars(seed_text.data(), seed_text.data() + seed_text.size(), seed);
  run.run_identity = run_identity(req.body, field(v, "keys_read"));
  if (run.run_identity.empty()) throw std::runtime_error("a verified replay does not parse");
  run.ranks_by_ticket = true;
  run.seed = seed;
  run.arrived_ms = arrived;
  const InsertedRun stored = store_.insert_run(player->id, run);
  // The insert can still report a stored run, for instance when two requests with the same bytes
  // both missed the lookup above. Only a run that was really added is counted and answered with
  // 201.
  if (!stored.already_stored) metrics_.count_kept_run(stored.ranked);
  return answer_stored(stored, stored.already_stored ? 200 : 201);
}

HttpResponse Api::fetch_run(std::int64_t run_id) {
  const auto run = store_.run(run_id);
  // A hidden run answers exactly like a missing one, so the reply does not give away that it
  // exists.
  if (!run || run->run.hidden) return error_response(404, "no such run");
  HttpResponse res;
  res.set_header("X-Tapdrift-Level", std::to_string(run->run.level));
  res.set_header("X-Tapdrift-Score", std::to_string(run->run.score));
  res.set_header("X-Tapdrift-Outcome", run->run.outcome);
  res.content_type = "application/octet-stream";
  res.body = run->run.replay;
  return res;
}

HttpResponse Api::level_board(const HttpRequest& req, std::int64_t level) {
  // The path allows digits only, so this refuses level 0. Its 9-digit limit is what makes the
  // 32-bit cast below lossless.
  if (level < 1) return error_response(404, "no such level");
  const int limit = board_limit(req, options_.board_size);
  // The key uses the limit after clamping, so with a board size of 100, limit=500 and no limit at
  // all share the entry "level 7 100".
  return cached_board(req, "level " + std::to_string(level) + " " + std::to_string(limit), [&] {
    json runs = json::array();
    for (const BoardEntry& e : store_.level_top(static_cast<std::int32_t>(level), limit))
      runs.push_back({{"place", e.place},
                      {"player", player_json(e.player_id, e.player_name)},
                      {"score", e.score},
                      {"run", e.run_id}});
    return json{{"level", level}, {"runs", runs}};
  });
}

HttpResponse Api::overall_board(const HttpRequest& req) {
  const int limit = board_limit(req, options_.board_size);
  // The word "overall" keeps these entries apart from the level boards in the shared cache. The
  // builder runs only when no current entry is found.
  return cached_board(req, "overall " + std::to_string(limit), [&] {
    json players = json::array();
    for (const BoardEntry& e : store_.overall_top(limit))
      players.push_back({{"place", e.place},
                         {"player", player_json(e.player_id, e.player_name)},
                         {"total", e.score},
                         {"levels", e.levels}});
    return json{{"players", players}};
  });
}

// Serves a board from memory while the store's version is unchanged, and otherwise calls `build`
// and keeps the result. The database is read outside the lock, so a slow read does not hold up
// other boards; two requests may then build the same board, and the later one replaces the entry.
HttpResponse Api::cached_board(const HttpRequest& req, const std::string& key, const std::function<json()>& build) {
  // The version first: a board read after it is at least as new, so it may stand for it.
  const std::int64_t version = store_.boards_version();
  HttpResponse res;
  {
    std::lock_guard lock(board_cache_mutex_);
    const auto it = board_cache_.find(key);
    if (it != board_cache_.end() && it->second.version == version) {
      res.body = it->second.body;
      res.set_header("ETag", it->second.etag);
    }
  }
  // An empty body marks a miss. That works because a built board is never empty text: even one
  // without runs is a JSON object.
  if (res.body.empty()) {
    res.body = json_response(200, build()).body;
    // The tag comes from the content, not the version, so a change elsewhere that leaves this
    // board's text alike still lets clients keep their copy. The quotes are part of the tag and
    // are compared too.
    const std::string etag = '"' + sha256_hex(res.body).substr(0, 32) + '"';
    res.set_header("ETag", etag);
    std::lock_guard lock(board_cache_mutex_);
    // Any level and length may be asked for: the cache starts again rather than grow without end.
    constexpr std::size_t k_max_boards = 1024;
    if (board_cache_.size() >= k_max_boards) board_cache_.clear();
    board_cache_[key] = {.version = version, .body = res.body, .etag = etag};
  }
  res.status = 200;
  res.content_type = "application/json";
  res.set_header("Cache-Control", "public, max-age=" + std::to_string(options_.board_max_age));
  // A 304 drops the body and its type but keeps ETag and Cache-Control, so the client can go on
  // using its copy for another max-age.
  if (etag_matches(req.header("If-None-Match"), res.header("ETag"))) {
    res.status = 304;
    res.body.clear();
    res.content_type.clear();
  }
  return res;
}

// The player is found by key and no id is accepted, so a caller can remove only the player that
// key belongs to.
HttpResponse Api::remove_player(const HttpRequest& req) {
  HttpResponse refused;
  const auto player = authorise(req, refused);
  if (!player) return refused;
  // Their runs, tickets and places go with them; the key then opens nothing.
  store_.remove_player(player->id);
  HttpResponse res;
  res.status = 204;
  return res;
}

HttpResponse Api::ready() {
  try {
    // A store error is caught here and not in handle, so a failed probe adds no log line and no
    // refusal count of its own.
    store_.ping();
  } catch (const StoreError&) {
    return unavailable("the database does not answer", 5);
  }
  HttpResponse res;
  res.content_type = "text/plain";
  res.body = "ready\n";
  return res;
}

}  // namespace server
