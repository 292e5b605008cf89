// `tapdrift serve` end to end: the real server process, the real `tapdrift verify` in its pool,
// and replays recorded by `tapdrift sim` as the test starts. A genuine run is accepted with the
// score the server computed; forged runs (as a cheat would make them, checksums and all) are
// refused; one key cannot act for another; submissions are rate-limited; two servers on one
// PostgreSQL database show the same board.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <nlohmann/json.hpp>

#include "replay/replay.h"
#include "server/sql.h"
#include "raw_http.h"
#include "test_processes.h"

using nlohmann::json;
using server_test::PgCluster;
using server_test::ServeProcess;
using server_test::TempDir;

namespace {

// A fresh player's first level, played by the autopilot to the finish.
constexpr const char* k_finish_level_1 =
    "launch\nautoplay on\nuntil pref:cur_lvl_txt >= 2 within 20000\nautoplay off\n";
// A run that steers into the first obstacle.
constexpr const char* k_lose_level_1 =
    "launch\nseconds 1.5\npress Menu_Ui.StartGame\nuntil Player.enabled == false within 1200\nseconds 1\n";

struct Client {
  explicit Client(int port) : http("127.0.0.1", port) { http.set_read_timeout(60, 0); }
  httplib::Result post(const std::string& path, const std::string& body, const std::string& key = "") {
    return http.Post(path.c_str(), headers(key), body, "application/octet-stream");
  }
  httplib::Result put(const std::string& path, const std::string& body, const std::string& key) {
    return http.Put(path.c_str(), headers(key), body, "application/json");
  }
  httplib::Result get(const std::string& path, const std::string& key = "") {
    return http.Get(path.c_str(), headers(key));
  }
  // A new player: its key.
  std::string new_player(const std::string& name) {
    auto r = http.Post("/api/v1/players", json{{"name", name}}.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 201);
    return r ? json::parse(r->body).value("key", "") : "";
  }
  static httplib::Headers headers(const std::string& key) {
    if (key.empty()) return {};
    return {{"Authorization", "Bearer " + key}};
  }
  httplib::Client http;
};

json body_of(const httplib::Result& r) { return r ? json::parse(r->body, nullptr, false) : json(); }

// A replay changed as a cheat would change it, with a valid checksum.
std::string forge(const std::string& genuine, const std::function<void(replay::Replay&)>& change) {
  replay::ParseResult parsed = replay::parse_replay(genuine);
  EXPECT_EQ(parsed.error, replay::ParseError::none) << parsed.message;
  change(parsed.replay);
  return replay::encode_binary(parsed.replay);
}

class ServeTest : public ::testing::Test {
 protected:
  std::string record(std::uint64_t seed, const char* script) {
    return server_test::record_replay(dir_.path, seed, script);
  }
  // A run played on a new ticket of `key`'s player, which the database (`--db URL`, or the
  // SQLite file of `--data-dir DIR`) is then told was issued an hour ago: a run may only arrive
  // its own game time after its ticket.
  std::string record_on_ticket(Client& c, const std::string& key, const char* script, const std::string& db) {
    const auto ticket = c.post("/api/v1/tickets", "", key);
    EXPECT_TRUE(ticket && ticket->status == 201);
    const std::uint64_t seed = body_of(ticket).value("seed", std::uint64_t{0});
    const std::string run = record(seed, script);
    auto pool = db.rfind("postgresql://", 0) == 0 ? server::open_postgresql(db, 1)
                                                  : server::open_sqlite(db + "/leaderboard.sqlite");
    pool->with_connection([](server::SqlConnection& sql) {
      sql.query("UPDATE tickets SET issued_ms = issued_ms - 3600000 WHERE run_id IS NULL");
    });
    return run;
  }
  std::unique_ptr<ServeProcess> serve(std::vector<std::string> args) {
    args.insert(args.end(), {"--max-frames", "30000", "--verify-cpu-seconds", "20"});
    return std::make_unique<ServeProcess>(args, dir_.path / ("serve" + std::to_string(++servers_) + ".log"));
  }
  std::string log(int n) {
    std::ifstream in(dir_.path / ("serve" + std::to_string(n) + ".log"));
    return {std::istreambuf_iterator<char>(in), {}};
  }
  TempDir dir_{"serve"};
  int servers_ = 0;
};

TEST_F(ServeTest, AGenuineRunCountsWithItsComputedScoreAndForgeriesAreRefused) {
  const std::string data = (dir_.path / "data").string();
  auto server = serve({"--data-dir", data});
  Client c(server->port());
  const std::string key = c.new_player("Ann");
  const std::string finish = record_on_ticket(c, key, k_finish_level_1, data), lose = record(2, k_lose_level_1);
  const replay::Replay genuine = replay::parse_replay(finish).replay;
  ASSERT_EQ(genuine.claim.outcome, replay::Outcome::finished);

  const auto accepted = c.post("/api/v1/runs", finish, key);
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->status, 201) << accepted->body;
  const json run = body_of(accepted);
  EXPECT_EQ(run["outcome"], "finished");
  EXPECT_EQ(run["level"], 1);
  EXPECT_EQ(run["score"], genuine.claim.score);
  EXPECT_EQ(run["ranked"], true);
  // Again: the same answer, stored once.
  const auto again = c.post("/api/v1/runs", finish, key);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(body_of(again)["id"], run["id"]);
  EXPECT_EQ(body_of(again)["already_stored"], true);

  // The stored replay comes back byte for byte, and the board shows the computed score.
  EXPECT_EQ(c.get("/api/v1/runs/" + std::to_string(run["id"].get<int>()))->body, finish);
  const json board = body_of(c.get("/api/v1/levels/1/top"));
  ASSERT_EQ(board["runs"].size(), 1u);
  EXPECT_EQ(board["runs"][0]["score"], genuine.claim.score);
  EXPECT_EQ(board["runs"][0]["player"]["name"], "Ann");

  // The steering tap of the genuine run with the longest wait after it, to move halfway into that
  // wait: it stays before the next input and the last frame, so the replay is whole but steers
  // differently (the ticket's seed makes a new track each time).
  const std::uint64_t frames = genuine.frame_count();
  std::size_t tap = genuine.events.size();
  std::uint64_t longest = 0;
  for (std::size_t i = 0; i < genuine.events.size(); ++i) {
    if (genuine.events[i].kind != replay::InputKind::touch) continue;
    const std::uint64_t next = i + 1 < genuine.events.size() ? genuine.events[i + 1].frame : frames;
    if (next > genuine.events[i].frame && next - genuine.events[i].frame > longest) {
      longest = next - genuine.events[i].frame;
      tap = i;
    }
  }
  ASSERT_LT(tap, genuine.events.size());
  ASSERT_GE(longest, 8u) << "no steering tap has room to move";
  const auto shift = static_cast<std::uint32_t>(longest / 2);

  struct Forgery {
    const char* what;
    std::string body;
    int status;
    const char* error_says;
  };
  const Forgery forgeries[] = {
      {"a claimed score raised", forge(finish, [](replay::Replay& r) { r.claim.score += 100; }), 422, "computes to"},
      {"a tap moved", forge(finish, [&](replay::Replay& r) { r.events[tap].frame += shift; }), 422, "computes to"},
      {"a lost run claiming a finish",
       forge(lose, [](replay::Replay& r) { r.claim.outcome = replay::Outcome::finished; }), 422, "computes to"},
      {"another simulation version", forge(finish, [](replay::Replay& r) { r.sim_version += 1; }), 422,
       "another version"},
      {"a damaged file",
       [&] {
         std::string b = finish;
         b[b.size() / 2] ^= 0x20;
         return b;
       }(),
       400, "damaged"},
      {"not a replay at all", "hello", 400, "damaged"},
      {"a replay that would run forever",
       forge(finish, [](replay::Replay& r) { r.frames = {{.dt = 1.0f / 60, .count = 4000000000u}}; }), 422, "longer"},
      {"an oversized body", std::string(300 * 1024, 'x'), 413, "larger"},
  };
  for (const Forgery& f : forgeries) {
    const auto r = c.post("/api/v1/runs", f.body, key);
    ASSERT_TRUE(r) << f.what;
    EXPECT_EQ(r->status, f.status) << f.what << ": " << r->body;
    EXPECT_NE(body_of(r).value("error", "").find(f.error_says), std::string::npos) << f.what << ": " << r->body;
  }
  // Nothing forged reached a board.
  EXPECT_EQ(body_of(c.get("/api/v1/levels/1/top"))["runs"].size(), 1u);
  EXPECT_EQ(body_of(c.get("/api/v1/players/me", key))["total"], genuine.claim.score);

  // A genuine lost run is stored, and ranks nowhere.
  const auto lost = c.post("/api/v1/runs", lose, key);
  EXPECT_EQ(lost->status, 201);
  EXPECT_EQ(body_of(lost)["outcome"], "lost");
  EXPECT_EQ(body_of(c.get("/api/v1/top"))["players"][0]["total"], genuine.claim.score);

  // One line per request, and no key in any of them.
  server->stop();
  const std::string lines = log(1);
  EXPECT_NE(lines.find("POST /api/v1/runs 201"), std::string::npos) << lines;
  EXPECT_EQ(lines.find(key), std::string::npos);
}

TEST_F(ServeTest, AKeyActsOnlyForItsOwnPlayer) {
  const std::string data = (dir_.path / "data").string();
  auto server = serve({"--data-dir", data});
  Client c(server->port());
  const std::string ann = c.new_player("Ann"), bob = c.new_player("Bob");
  const std::string finish = record_on_ticket(c, ann, k_finish_level_1, data);
  ASSERT_NE(ann, bob);
  EXPECT_EQ(ann.size(), 64u);

  ASSERT_EQ(c.post("/api/v1/runs", finish, ann)->status, 201);
  // Bob sends Ann's replay as his own: refused, and it stays Ann's.
  const auto stolen = c.post("/api/v1/runs", finish, bob);
  EXPECT_EQ(stolen->status, 409);
  EXPECT_EQ(body_of(c.get("/api/v1/levels/1/top"))["runs"][0]["player"]["name"], "Ann");
  // Bob's key renames Bob, never Ann.
  EXPECT_EQ(c.put("/api/v1/players/me", R"({"name":"Ann2"})", bob)->status, 200);
  EXPECT_EQ(body_of(c.get("/api/v1/players/me", ann))["player"]["name"], "Ann");
  EXPECT_EQ(body_of(c.get("/api/v1/players/me", bob))["player"]["name"], "Ann2");
  EXPECT_EQ(body_of(c.get("/api/v1/players/me", bob))["place"], nullptr);

  // Without a key, with a malformed one, with a well-formed one no player has.
  const std::string unknown(64, 'a');
  for (const std::string& k : {std::string(), std::string("not-a-key"), unknown}) {
    EXPECT_EQ(c.post("/api/v1/runs", finish, k)->status, 401) << k;
    EXPECT_EQ(c.get("/api/v1/players/me", k)->status, 401) << k;
    EXPECT_EQ(c.put("/api/v1/players/me", R"({"name":"Eve"})", k)->status, 401) << k;
  }

  // Names: limits and characters; what is shown is what was stored.
  struct Name {
    std::string body;
    int status;
  };
  const Name names[] = {
      {R"({"name":"Zoe 2.0_x-y"})", 200},
      {R"({"name":""})", 400},
      {R"({"name":"aaaaaaaaaaaaaaaaaaaaaaaaa"})", 400},  // 25
      {R"({"name":"<script>"})", 400},
      {R"({"name":" lead"})", 400},
      {R"({"name":"two  spaces"})", 400},
      {R"({"name":"caf\u00e9"})", 400},
      {R"({"name":7})", 400},
      {"not json", 400},
  };
  for (const Name& n : names) EXPECT_EQ(c.put("/api/v1/players/me", n.body, bob)->status, n.status) << n.body;
  EXPECT_EQ(body_of(c.get("/api/v1/players/me", bob))["player"]["name"], "Zoe 2.0_x-y");

  EXPECT_EQ(c.get("/api/v1/runs/999999")->status, 404);
  EXPECT_EQ(c.get("/api/v1/levels/0/top")->status, 404);
  EXPECT_EQ(c.get("/api/v1/nowhere")->status, 404);
}

// A run belongs to whoever submitted it first, whatever its bytes: each re-encoding of a stored
// run, with its checksum mended, is the same run. The golden replays are public and rank nowhere,
// and a run sent sooner after its ticket than it took to play does not rank either.
TEST_F(ServeTest, ACopyInOtherBytesIsTheSameRunAndOnlyTicketedRunsRank) {
  const std::string data = (dir_.path / "data").string();
  auto server = serve({"--data-dir", data});
  Client c(server->port());
  const std::string ann = c.new_player("Ann"), bob = c.new_player("Bob");
  const std::string finish = record_on_ticket(c, ann, k_finish_level_1, data);
  const auto first = c.post("/api/v1/runs", finish, ann);
  ASSERT_EQ(first->status, 201) << first->body;
  const replay::Replay genuine = replay::parse_replay(finish).replay;

  // A varint written at another length: the seed's last byte as two (0x80 | b, 0x00).
  std::string longer = replay::encode_binary(genuine);
  {
    std::string seed;
    for (std::uint64_t v = genuine.seed; v >= 0x80; v >>= 7) seed.push_back(static_cast<char>((v & 0x7f) | 0x80));
    seed.push_back(static_cast<char>(genuine.seed >> (7 * seed.size())));
    const std::size_t at = longer.find(seed, 6);
    ASSERT_NE(at, std::string::npos);
    longer[at + seed.size() - 1] = static_cast<char>(longer[at + seed.size() - 1] | 0x80);
    longer.insert(at + seed.size(), 1, '\0');
    longer.resize(longer.size() - 4);
    const std::uint32_t crc = replay::crc32(longer);
    for (int i = 0; i < 4; ++i) longer.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
    ASSERT_EQ(replay::parse_replay(longer).error, replay::ParseError::none);
  }
  const struct {
    const char* what;
    std::string body;
  } copies[] = {
      {"the text form", replay::encode_text(genuine)},
      {"the rewarded ad's seconds", forge(finish, [](replay::Replay& r) { r.ads.rewarded_seconds += 1; })},
      {"a preference the game never reads",
       forge(finish, [](replay::Replay& r) { r.prefs.emplace_back("zz_unused", 3); })},
      {"a frame run split in two", forge(finish,
                                         [](replay::Replay& r) {
                                           auto& run = r.frames.front();
                                           ASSERT_GT(run.count, 1u);
                                           run.count -= 1;
                                           r.frames.insert(r.frames.begin() + 1, {.dt = run.dt, .count = 1});
                                         })},
      {"a number at another length", longer},
  };
  for (const auto& copy : copies) {
    ASSERT_NE(copy.body, finish) << copy.what;
    const auto stolen = c.post("/api/v1/runs", copy.body, bob);
    EXPECT_EQ(stolen->status, 409) << copy.what << ": " << stolen->body;
    const auto own = c.post("/api/v1/runs", copy.body, ann);
    EXPECT_EQ(own->status, 200) << copy.what;
    EXPECT_EQ(body_of(own)["id"], body_of(first)["id"]) << copy.what;
  }

  // A golden replay is stored as its sender's and ranks nowhere; so does a run sent at once after
  // its ticket (its game time had not passed).
  std::ifstream golden_file(std::string(TAPDRIFT_SERVER_TESTS_DIR) + "/../replays/level20.tdr", std::ios::binary);
  const std::string golden{std::istreambuf_iterator<char>(golden_file), {}};
  const auto from_golden = c.post("/api/v1/runs", golden, bob);
  ASSERT_EQ(from_golden->status, 201) << from_golden->body;
  EXPECT_EQ(body_of(from_golden)["ranked"], false);
  const auto ticket = c.post("/api/v1/tickets", "", bob);
  ASSERT_EQ(ticket->status, 201);
  const auto too_soon =
      c.post("/api/v1/runs", record(body_of(ticket)["seed"].get<std::uint64_t>(), k_finish_level_1), bob);
  ASSERT_EQ(too_soon->status, 201) << too_soon->body;
  EXPECT_EQ(body_of(too_soon)["ranked"], false);
  const json board = body_of(c.get("/api/v1/top"));
  ASSERT_EQ(board["players"].size(), 1u);
  EXPECT_EQ(board["players"][0]["player"]["name"], "Ann");
  // Tickets need a key.
  EXPECT_EQ(c.post("/api/v1/tickets", "")->status, 401);
}

TEST_F(ServeTest, SubmissionsAreRateLimitedPerKeyAndPerAddress) {
  // A burst of three and a refill slow enough (one run in 20 minutes, an address's in about 7) that
  // even a slow machine sends every request below before a token comes back.
  auto server = serve(
      {"--data-dir", (dir_.path / "data").string(), "--submissions-per-minute", "0.05", "--submission-burst", "3"});
  Client c(server->port());
  const std::string keys[] = {c.new_player("Ann"), c.new_player("Bob"), c.new_player("Cy"), c.new_player("Di")};
  // Damaged bodies are cheap to refuse, and still count: three a key, then no more.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.post("/api/v1/runs", "junk " + std::to_string(i), keys[0])->status, 400);
  const auto limited = c.post("/api/v1/runs", "junk", keys[0]);
  EXPECT_EQ(limited->status, 429);
  EXPECT_EQ(limited->get_header_value("Retry-After"), "60");
  // Other keys from the same address have their own allowance, up to the address's nine.
  for (int k = 1; k < 3; ++k)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.post("/api/v1/runs", "junk", keys[k])->status, 400) << k << ' ' << i;
  EXPECT_EQ(c.post("/api/v1/runs", "junk", keys[3])->status, 429);
}

TEST_F(ServeTest, TwoServersOnOnePostgresqlShowTheSameBoard) {
  if (!PgCluster::available()) GTEST_SKIP() << "Debian's postgresql is not installed (scripts/deps.sh)";
  PgCluster pg;
  auto a = serve({"--db", pg.url()});
  auto b = serve({"--db", pg.url()});
  Client ca(a->port()), cb(b->port());
  const std::string ann = ca.new_player("Ann");
  const std::string bob = cb.new_player("Bob");
  const std::string first = record_on_ticket(ca, ann, k_finish_level_1, pg.url());
  const std::string second = record_on_ticket(cb, bob, k_finish_level_1, pg.url());
  ASSERT_EQ(ca.post("/api/v1/runs", first, ann)->status, 201);
  ASSERT_EQ(cb.post("/api/v1/runs", second, bob)->status, 201);
  // A key made through one server works through the other.
  EXPECT_EQ(cb.post("/api/v1/runs", first, ann)->status, 200);
  const json board_a = body_of(ca.get("/api/v1/levels/1/top")), board_b = body_of(cb.get("/api/v1/levels/1/top"));
  EXPECT_EQ(board_a["runs"].size(), 2u);
  EXPECT_EQ(board_a, board_b);
  EXPECT_EQ(body_of(ca.get("/api/v1/top")), body_of(cb.get("/api/v1/top")));
}

}  // namespace

// The browser game calls from the page's own origin: the preflight is answered, and every answer
// (a refusal too, so the page can read its error) lets the page read it.
TEST_F(ServeTest, ThePageMayCallFromAnotherOrigin) {
  auto server = serve({"--data-dir", (dir_.path / "data").string()});
  Client c(server->port());
  const httplib::Headers preflight = {{"Origin", "http://127.0.0.1:9"},
                                      {"Access-Control-Request-Method", "POST"},
                                      {"Access-Control-Request-Headers", "authorization"}};
  const auto pre = c.http.Options("/api/v1/runs", preflight);
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 204);
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
  EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);

  const httplib::Headers from_page = {{"Origin", "http://127.0.0.1:9"}};
  const auto board = c.http.Get("/api/v1/levels/1/top", from_page);
  ASSERT_TRUE(board);
  EXPECT_EQ(board->status, 200);
  EXPECT_EQ(board->get_header_value("Access-Control-Allow-Origin"), "*");
  const auto refused = c.http.Post("/api/v1/runs", from_page, "x", "application/octet-stream");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "*");
}

namespace {

// `tapdrift admin ARGS` on the data folder: its exit status.
int admin(const std::string& data, std::vector<std::string> args) {
  args.insert(args.begin(), {TAPDRIFT_EXE, "admin", "--data-dir", data});
  return server_test::run_command(args, "/dev/null", "/dev/null");
}

}  // namespace

TEST_F(ServeTest, OperatorsHideRunsRenameAndRemovePlayersAndSeeMetrics) {
  const std::string data = (dir_.path / "data").string();
  auto server = serve({"--data-dir", data, "--log-format", "json"});
  Client c(server->port());
  EXPECT_EQ(c.get("/healthz")->status, 200);
  EXPECT_EQ(c.get("/readyz")->status, 200);
  const std::string key = c.new_player("Ann"), other = c.new_player("Bob");
  const auto posted = c.post("/api/v1/runs", record_on_ticket(c, key, k_finish_level_1, data), key);
  ASSERT_TRUE(posted && posted->status == 201) << (posted ? posted->body : "");
  const std::string run_path = "/api/v1/runs/" + std::to_string(body_of(posted)["id"].get<int>());
  const std::string run_id = std::to_string(body_of(posted)["id"].get<int>());
  const std::string ann_id = std::to_string(body_of(c.get("/api/v1/players/me", key))["player"]["id"].get<int>());
  EXPECT_EQ(c.get("/api/v1/players/me", "not-a-key")->status, 401);

  // A hidden run is on no board, not served, and counts for no standing; restored, it is back.
  ASSERT_EQ(admin(data, {"hide-run", run_id}), 0);
  EXPECT_EQ(body_of(c.get("/api/v1/levels/1/top"))["runs"].size(), 0u);
  EXPECT_EQ(body_of(c.get("/api/v1/top"))["players"].size(), 0u);
  EXPECT_EQ(c.get(run_path)->status, 404);
  EXPECT_EQ(body_of(c.get("/api/v1/players/me", key))["total"], 0);
  ASSERT_EQ(admin(data, {"restore-run", run_id}), 0);
  EXPECT_EQ(body_of(c.get("/api/v1/levels/1/top"))["runs"].size(), 1u);
  EXPECT_EQ(c.get(run_path)->status, 200);

  // Renamed by the operator within the players' rules; what does not exist or breaks them fails.
  EXPECT_EQ(admin(data, {"rename-player", ann_id, "Renamed 1"}), 0);
  EXPECT_EQ(body_of(c.get("/api/v1/top"))["players"][0]["player"]["name"], "Renamed 1");
  EXPECT_EQ(admin(data, {"rename-player", ann_id, "  "}), 2);
  EXPECT_EQ(admin(data, {"hide-run", "999999"}), 1);
  EXPECT_EQ(admin(data, {"remove-player", "999999"}), 1);

  // Counted by route pattern and reason, with no key, name or address in the series.
  const std::string metrics = c.get("/metrics")->body;
  for (const char* series :
       {"tapdrift_requests_total{route=\"/api/v1/runs\",status=\"201\"} 1",
        "tapdrift_requests_total{route=\"/api/v1/runs/{id}\",status=\"404\"} 1", "tapdrift_verification_seconds_count 1",
        "tapdrift_verification_seconds_bucket{le=\"+Inf\"} 1", "tapdrift_refusals_total{reason=\"no_key\"} 1",
        "tapdrift_runs_kept_total{ranked=\"true\"} 1", "tapdrift_verifier_queue 0"})
    EXPECT_NE(metrics.find(series), std::string::npos) << series << " not in:\n" << metrics;
  for (const std::string& secret : {key, other, std::string("Renamed"), std::string("Ann"), std::string("127.0.0.1")})
    EXPECT_EQ(metrics.find(secret), std::string::npos) << secret;

  // A player removes themselves: their runs and standing go, the key opens nothing, others stay.
  const auto removed = c.http.Delete("/api/v1/players/me", Client::headers(key));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 204);
  EXPECT_EQ(c.get("/api/v1/players/me", key)->status, 401);
  EXPECT_EQ(c.get(run_path)->status, 404);
  EXPECT_EQ(body_of(c.get("/api/v1/levels/1/top"))["runs"].size(), 0u);
  EXPECT_EQ(c.get("/api/v1/players/me", other)->status, 200);

  // Stopped by SIGTERM, it exits 0; each log line is a JSON object, and no key is in any.
  EXPECT_EQ(server->stop(), 0);
  std::istringstream lines(log(1));
  int requests = 0;
  for (std::string line; std::getline(lines, line);) {
    const json entry = json::parse(line, nullptr, false);
    ASSERT_TRUE(entry.is_object()) << line;
    EXPECT_TRUE(entry.contains("status") && entry.contains("route") && entry.contains("ms")) << line;
    EXPECT_EQ(line.find(key), std::string::npos);
    ++requests;
  }
  EXPECT_GT(requests, 15);
}

TEST_F(ServeTest, BoardsCarryAnETagAndAnswer304ToIt) {
  auto server = serve({"--data-dir", (dir_.path / "data").string()});
  Client c(server->port());
  for (const char* board : {"/api/v1/top", "/api/v1/levels/1/top"}) {
    const auto full = c.get(board);
    ASSERT_TRUE(full && full->status == 200);
    const std::string etag = full->get_header_value("ETag");
    ASSERT_FALSE(etag.empty()) << board;
    EXPECT_EQ(full->get_header_value("Cache-Control"), "public, max-age=5");
    const auto same = c.http.Get(board, {{"If-None-Match", "\"other\", W/" + etag}});
    EXPECT_EQ(same->status, 304) << board;
    EXPECT_TRUE(same->body.empty());
  }
  // A tag is its board's content: another board's gets the whole board.
  const auto old_tag = c.get("/api/v1/levels/2/top")->get_header_value("ETag");
  EXPECT_EQ(c.http.Get("/api/v1/levels/3/top", {{"If-None-Match", old_tag}})->status, 200);
}

TEST_F(ServeTest, SigtermFinishesTheRequestUnderWayAndTakesNoNewOne) {
  auto server = serve({"--data-dir", (dir_.path / "data").string(), "--drain-timeout", "20"});
  const int port = server->port();
  server_test::RawConnection idle(port), busy(port);
  ASSERT_TRUE(idle.connected() && busy.connected());
  // Half a request in, the signal comes; the rest of it still gets its answer.
  const std::string body = R"({"name":"Late"})";
  ASSERT_TRUE(busy.send("POST /api/v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 4)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(server->pid(), SIGTERM);
  EXPECT_TRUE(idle.closed_within(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(busy.send(body.substr(4)));
  const server_test::RawAnswer answer = busy.read(10);
  EXPECT_EQ(answer.status, 201) << answer.head;
  EXPECT_NE(answer.head.find("Connection: close"), std::string::npos) << answer.head;
  // No new connection is taken meanwhile, and the server exits 0 once the answer is out.
  EXPECT_EQ(server_test::exchange(port, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 2).status, 0);
  EXPECT_EQ(server->stop(), 0);
}

TEST_F(ServeTest, WhilePostgresqlIsSlowOrDownRequestsAnswer503AndTheServerRecovers) {
  if (!PgCluster::available()) GTEST_SKIP() << "Debian's postgresql is not installed (scripts/deps.sh)";
  PgCluster pg;
  auto server = serve({"--db", pg.url(), "--db-statement-timeout", "1", "--db-pool-timeout", "1",
                       "--db-connect-timeout", "2"});
  Client c(server->port());
  const std::string key = c.new_player("Ann");
  auto is_503 = [](const httplib::Result& r) {
    return r && r->status == 503 && !r->get_header_value("Retry-After").empty();
  };

  // Slow: another session holds the players' table; a statement waits past its timeout.
  auto holder = server::open_postgresql(pg.url(), 1);
  holder->with_connection([&](server::SqlConnection& sql) {
    sql.begin_write();
    sql.query("LOCK TABLE players IN ACCESS EXCLUSIVE MODE");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(is_503(c.get("/api/v1/players/me", key)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    sql.rollback();
  });
  EXPECT_EQ(c.get("/api/v1/players/me", key)->status, 200);

  // Down: 503 with Retry-After, not ready, yet alive.
  pg.stop();
  EXPECT_TRUE(is_503(c.get("/api/v1/top")));
  EXPECT_TRUE(is_503(c.get("/api/v1/players/me", key)));
  EXPECT_TRUE(is_503(c.get("/readyz")));
  EXPECT_EQ(c.get("/healthz")->status, 200);

  // Back: the server takes new connections by itself.
  pg.start();
  int status = 0;
  for (int i = 0; i < 50 && status != 200; ++i) {
    const auto r = c.get("/api/v1/players/me", key);
    status = r ? r->status : 0;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status, 200);
  EXPECT_EQ(c.get("/readyz")->status, 200);
  EXPECT_EQ(c.get("/api/v1/top")->status, 200);
  EXPECT_NE(c.get("/metrics")->body.find("tapdrift_refusals_total{reason=\"database_unavailable\"}"),
            std::string::npos);
  EXPECT_EQ(server->stop(), 0);
}
