// `tapdrift serve`'s HTTP layer against hostile clients, on loopback: slow and idle connections
// do not starve anyone else, every header and body is capped however it is framed, framing two
// readers could take two ways is refused, pipelined requests are answered in order, stalled
// connections are ended, a port in use is an error, errors are JSON in UTF-8 and the log quotes
// safely. Each attack is bounded in connections and seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "raw_http.h"
#include "replay/replay.h"
#include "server/player_key.h"
#include "test_processes.h"

using nlohmann::json;
using server_test::exchange;
using server_test::RawConnection;
using server_test::ServeProcess;
using server_test::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* k_board = "GET /api/v1/top HTTP/1.1\r\nHost: t\r\n\r\n";

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class HttpLayerTest : public ::testing::Test {
 protected:
  std::unique_ptr<ServeProcess> serve(std::vector<std::string> args = {}, const std::string& host = "127.0.0.1") {
    args.insert(args.end(), {"--data-dir", (dir_.path / ("data" + std::to_string(++servers_))).string()});
    return std::make_unique<ServeProcess>(args, log_path(servers_), host);
  }
  std::filesystem::path log_path(int n) const { return dir_.path / ("serve" + std::to_string(n) + ".log"); }
  // A new player made through `port`, from `source`: its key.
  static std::string new_player(int port, const std::string& source = "") {
    RawConnection c(port, "127.0.0.1", source);
    c.send("POST /api/v1/players HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n");
    const auto a = c.read();
    EXPECT_EQ(a.status, 201) << a.body;
    return a.status == 201 ? json::parse(a.body).value("key", "") : "";
  }
  static std::string post(const std::string& path, const std::string& key, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + key +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  TempDir dir_{"http"};
  int servers_ = 0;
};

TEST_F(HttpLayerTest, CapsAndFramingGetTheirAnswers) {
  auto server = serve();
  const std::string big_header = "X-Filler: " + std::string(20 * 1024, 'a') + "\r\n";
  std::string chunks;
  for (int i = 0; i < 5; ++i) chunks += "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"headers past the cap", "GET /api/v1/top HTTP/1.1\r\nHost: t\r\n" + big_header + "\r\n", 431},
      {"a declared body past the cap", "POST /api/v1/runs HTTP/1.1\r\nHost: t\r\nContent-Length: 300000\r\n\r\n", 413},
      {"a chunked body past the cap",
       "POST /api/v1/runs HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n", 413},
      {"two lengths that agree",
       "POST /api/v1/players HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400},
      {"two lengths that differ",
       "POST /api/v1/players HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\nContent-Length: 0\r\n\r\n{}", 400},
      {"a length and chunked",
       "POST /api/v1/players HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400},
      {"chunked and a length",
       "POST /api/v1/players HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n",
       400},
      {"a coding other than chunked",
       "POST /api/v1/players HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400},
      {"not HTTP at all", "HELLO THERE\r\n\r\n", 400},
      // curl -X POST with nothing to send: no Content-Length, no body, answered at once.
      {"a POST with no body", "POST /api/v1/players HTTP/1.1\r\nHost: t\r\n\r\n", 201},
      {"a small chunked body",
       "POST /api/v1/players HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
       "4\r\n{\"na\r\nc\r\nme\":\"Chunk\"}\r\n0\r\n\r\n",
       201},
  };
  for (const Case& c : cases) {
    const auto start = Clock::now();
    const auto a = exchange(server->port(), c.bytes, 5);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.head;
    EXPECT_LT(seconds_since(start), 4.0) << c.what;
    const json body = json::parse(a.body, nullptr, false);
    if (c.status >= 400) {
      EXPECT_TRUE(body.contains("error")) << c.what << ": " << a.body;
    }
  }
}

TEST_F(HttpLayerTest, PipelinedRequestsAreAnsweredInOrder) {
  auto server = serve();
  RawConnection c(server->port());
  std::string three;
  for (int level : {3, 1, 2})
    three += "GET /api/v1/levels/" + std::to_string(level) + "/top HTTP/1.1\r\nHost: t\r\n\r\n";
  ASSERT_TRUE(c.send(three));
  for (int level : {3, 1, 2}) {
    const auto a = c.read();
    ASSERT_EQ(a.status, 200) << level;
    EXPECT_EQ(json::parse(a.body)["level"], level);
  }
  // And the connection is still good for more.
  c.send(k_board);
  EXPECT_EQ(c.read().status, 200);
}

// Well past what the server needs (a board answers in about a millisecond), so that a slow,
// sanitized build on a busy machine does not fail it; a starved server takes ten seconds or more.
constexpr double k_answered_promptly = 2.0;

TEST_F(HttpLayerTest, SlowAndIdleClientsStarveNoOne) {
  // Deadlines longer than the test, however slow the machine: the attackers stay connected
  // throughout, and what is measured is whether anyone else is served meanwhile.
  auto server = serve({"--idle-timeout", "120", "--header-timeout", "120", "--body-timeout", "120"});
  // 300 connections that never finish their headers and 300 that send their body a byte at a
  // time, all trickling while others are served.
  std::vector<RawConnection> slow;
  for (int i = 0; i < 600; ++i) {
    slow.emplace_back(server->port());
    ASSERT_TRUE(slow.back().connected()) << i;
    slow.back().send(i < 300 ? std::string("GET /api/v1/top HTTP/1.1\r\nHost: t\r\n")
                             : std::string("POST /api/v1/players HTTP/1.1\r\nHost: t\r\nContent-Length: 1000\r\n\r\n"));
  }
  // 2,000 connections that made a request each and stay open.
  std::vector<RawConnection> idle;
  for (int i = 0; i < 2000; ++i) {
    idle.emplace_back(server->port());
    ASSERT_TRUE(idle.back().send(k_board)) << i;
  }
  for (auto& c : idle) ASSERT_EQ(c.read().status, 200);

  double slowest = 0;
  for (int probe = 0; probe < 20; ++probe) {
    for (int i = 0; i < 600; ++i) slow[static_cast<std::size_t>(i)].send(i < 300 ? "X-Slow: 1\r\n" : " ");
    const auto start = Clock::now();
    EXPECT_EQ(exchange(server->port(), k_board).status, 200) << probe;
    slowest = std::max(slowest, seconds_since(start));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(slowest, k_answered_promptly);
  // The idle ones were held, not dropped: each is still good for another request.
  for (std::size_t i = 0; i < idle.size(); i += 250) {
    idle[i].send(k_board);
    EXPECT_EQ(idle[i].read().status, 200) << i;
  }
}

TEST_F(HttpLayerTest, StalledConnectionsAreEnded) {
  auto server = serve({"--idle-timeout", "0.3", "--header-timeout", "0.5", "--body-timeout", "0.5"});
  // Nothing sent: closed without a word.
  RawConnection silent(server->port());
  EXPECT_TRUE(silent.closed_within(5));
  // Kept alive after an answer, then nothing: closed.
  RawConnection kept(server->port());
  kept.send(k_board);
  EXPECT_EQ(kept.read().status, 200);
  EXPECT_TRUE(kept.closed_within(5));
  // Headers or a body begun and never finished: told so, then closed.
  for (const char* begun : {"GET /api/v1/top HTTP/1.1\r\nHost: t\r\n",
                            "POST /api/v1/players HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n{\"na"}) {
    RawConnection c(server->port());
    c.send(begun);
    EXPECT_EQ(c.read(5).status, 408) << begun;
    EXPECT_TRUE(c.closed_within(5)) << begun;
  }
}

TEST_F(HttpLayerTest, APortInUseRefusesToStartAndIpv6LoopbackListens) {
  auto first = serve();
  const auto err = dir_.path / "second.err";
  const int status = server_test::run_command(
      {server_test::tapdrift_exe(), "serve", "--listen", "127.0.0.1:" + std::to_string(first->port()), "--data-dir",
       (dir_.path / "second").string()},
      "/dev/null", err.string());
  EXPECT_EQ(status, 1);
  EXPECT_NE(read_file(err).find("already in use"), std::string::npos) << read_file(err);
  // The first still answers, alone on its port.
  EXPECT_EQ(exchange(first->port(), k_board).status, 200);

  auto v6 = serve({}, "[::1]");
  RawConnection c(v6->port(), "::1");
  ASSERT_TRUE(c.connected());
  c.send(k_board);
  EXPECT_EQ(c.read().status, 200);
}

TEST_F(HttpLayerTest, ClientErrorsAreUtf8JsonAndTheLogQuotesSafely) {
  auto server = serve();
  const std::string key = new_player(server->port());
  // A damaged text replay whose bytes are not UTF-8: the verifier's message quotes them.
  replay::ParseResult golden = replay::parse_replay(read_file(TAPDRIFT_SERVER_TESTS_DIR "/../replays/level1.tdr"));
  ASSERT_EQ(golden.error, replay::ParseError::none) << golden.message;
  std::string text = replay::encode_text(golden.replay);
  text.insert(text.find('\n') + 1, "\xff\xfe\xc3 ");
  const auto damaged = exchange(server->port(), post("/api/v1/runs", key, text));
  EXPECT_EQ(damaged.status, 400) << damaged.body;
  EXPECT_FALSE(json::parse(damaged.body, nullptr, false).is_discarded()) << damaged.body;

  // The scheme's name in any case.
  for (const char* scheme : {"bearer", "BEARER"}) {
    const auto me =
        exchange(server->port(), std::string("GET /api/v1/players/me HTTP/1.1\r\nHost: t\r\nAuthorization: ") + scheme +
                                     " " + key + "\r\n\r\n");
    EXPECT_EQ(me.status, 200) << scheme;
  }

  // A path that would start a forged log line and send a terminal escape.
  EXPECT_EQ(
      exchange(server->port(), "GET /api/v1/x%0a1.2.3.4%20GET%20/forged%1b[2J HTTP/1.1\r\nHost: t\r\n\r\n").status,
      404);
  server->stop();
  const std::string log = read_file(log_path(1));
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find("\n1.2.3.4"), std::string::npos) << log;
  EXPECT_NE(log.find("/api/v1/x\\x0a1.2.3.4 GET /forged\\x1b[2J 404"), std::string::npos) << log;
  EXPECT_EQ(log.find(key), std::string::npos);
}

TEST_F(HttpLayerTest, LimitsCountTheNetworkAndARefusalSpendsNothing) {
  // An address may make 2 players a minute, its /24 6; a key may submit 1 run, an address 3.
  auto server = serve({"--new-players-per-minute", "2", "--submissions-per-minute", "0.05", "--submission-burst", "1"});
  std::vector<std::string> keys;
  int refused = 0;
  for (int host = 10; host < 20; ++host) {
    RawConnection c(server->port(), "127.0.0.1", "127.0.0." + std::to_string(host));
    ASSERT_TRUE(c.connected()) << host;
    c.send("POST /api/v1/players HTTP/1.1\r\nHost: t\r\n\r\n");
    const auto a = c.read();
    if (a.status == 201) keys.push_back(json::parse(a.body)["key"]);
    refused += a.status == 429;
  }
  EXPECT_EQ(keys.size(), 6u);
  EXPECT_EQ(refused, 4);
  ASSERT_GE(keys.size(), 4u);

  auto submit = [&](const std::string& key, const char* source) {
    RawConnection c(server->port(), "127.0.0.1", source);
    c.send(post("/api/v1/runs", key, "junk"));
    return c.read().status;
  };
  // Three keys use up 127.0.0.30's three runs (junk is refused, and still counts).
  for (int k = 0; k < 3; ++k) EXPECT_EQ(submit(keys[static_cast<std::size_t>(k)], "127.0.0.30"), 400) << k;
  // The address refuses a fourth key, and that key's own run is still unspent elsewhere.
  EXPECT_EQ(submit(keys[3], "127.0.0.30"), 429);
  EXPECT_EQ(submit(keys[3], "127.0.0.31"), 400);
  EXPECT_EQ(submit(keys[3], "127.0.0.31"), 429);
}

// On PostgreSQL every server draws from the same buckets, and a restart refills none: what two
// servers allow together is what one alone allows above.
TEST_F(HttpLayerTest, OnPostgresqlTheLimitsHoldAcrossServersAndRestarts) {
  if (!server_test::PgCluster::available()) GTEST_SKIP() << "Debian's postgresql is not installed (scripts/deps.sh)";
  server_test::PgCluster pg;
  const std::vector<std::string> args = {
      "--db", pg.url(), "--new-players-per-minute", "2", "--submissions-per-minute", "0.05", "--submission-burst", "1"};
  std::unique_ptr<ServeProcess> servers[] = {serve(args), serve(args)};
  auto through = [&](int s) { return servers[s]->port(); };
  // Ten addresses of one /24, each once, taking turns between the servers: the network's six.
  std::vector<std::string> keys;
  int refused = 0;
  for (int host = 10; host < 20; ++host) {
    RawConnection c(through(host % 2), "127.0.0.1", "127.0.0." + std::to_string(host));
    c.send("POST /api/v1/players HTTP/1.1\r\nHost: t\r\n\r\n");
    const auto a = c.read();
    if (a.status == 201) keys.push_back(json::parse(a.body)["key"]);
    refused += a.status == 429;
  }
  EXPECT_EQ(keys.size(), 6u);
  EXPECT_EQ(refused, 4);
  ASSERT_GE(keys.size(), 4u);

  auto submit = [&](int s, const std::string& key, const char* source) {
    RawConnection c(through(s), "127.0.0.1", source);
    c.send(post("/api/v1/runs", key, "junk"));
    return c.read().status;
  };
  // 127.0.0.30's three runs, spent through both servers; a key's one run counts on both.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(submit(k % 2, keys[static_cast<std::size_t>(k)], "127.0.0.30"), 400) << k;
  EXPECT_EQ(submit(1, keys[3], "127.0.0.30"), 429);
  EXPECT_EQ(submit(0, keys[3], "127.0.0.31"), 400);
  EXPECT_EQ(submit(1, keys[3], "127.0.0.31"), 429);
  EXPECT_EQ(submit(1, keys[0], "127.0.0.32"), 429);

  // Both servers start again: every bucket is as they left it.
  for (auto& s : servers) {
    EXPECT_EQ(s->stop(), 0);
    s = serve(args);
  }
  EXPECT_EQ(submit(0, keys[3], "127.0.0.33"), 429);
  EXPECT_EQ(submit(1, keys[1], "127.0.0.34"), 429);
  EXPECT_EQ(submit(0, keys[4], "127.0.0.30"), 429);
  // Another network has its own buckets.
  EXPECT_EQ(submit(1, keys[4], "127.0.1.30"), 400);
}

TEST(PlayerKey, TheBearerSchemeInAnyCase) {
  const std::string key(64, 'a');
  struct Case {
    std::string header;
    bool accepted;
  };
  const Case cases[] = {
      {"Bearer " + key, true}, {"bearer " + key, true},        {"BEARER  " + key, true},  {"Basic " + key, false},
      {"Bearer" + key, false}, {"Bearer " + key + "a", false}, {"Bearers " + key, false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(server::bearer_key(c.header).has_value(), c.accepted) << c.header;
}

}  // namespace
