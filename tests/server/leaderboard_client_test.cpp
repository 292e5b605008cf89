// The game's leaderboard client against a real `tapdrift serve`: nothing leaves the game until
// the player opts in; then the best run of a level is submitted once (a worse one is not), the
// board of the level comes back with the player's own place, and the key made on first use is
// kept and used again by the next session. Without a server the client only reports `offline`.
// Against two recording servers: a key and a consent belong to one server's origin, and go to no
// other.
#include "leaderboard/leaderboard_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "../support/recording_server.h"
#include "leaderboard/client_board.h"
#include "leaderboard/file_server_store.h"
#include "leaderboard/http_transport.h"
#include "server/sql.h"
#include "leaderboard/server_origin.h"
#include "test_processes.h"

using namespace leaderboard;
using server_test::ServeProcess;
using server_test::TempDir;

namespace {

constexpr const char* k_finish_level_1 =
    "launch\nautoplay on\nuntil pref:cur_lvl_txt >= 2 within 20000\nautoplay off\n";

// Polls as a host's frames would until nothing is pending.
void settle(Client& c) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c.poll();
  } while (c.pending() > 0 && std::chrono::steady_clock::now() < give_up);
}

TEST(LeaderboardClient, SubmitsOnlyWhenOptedInAndShowsTheBoardWithTheOwnPlace) {
  TempDir dir("lb_client");
  const std::string unsent = server_test::record_replay(dir.path, 1, k_finish_level_1);
  ServeProcess server({"--data-dir", (dir.path / "data").string()}, dir.path / "serve.log");
  std::string run;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  FileServerStore keys(dir.path / "leaderboard");
  {
    HttpTransport transport(url);
    Client client(transport, keys);
    EXPECT_FALSE(client.opted_in());
    client.offer_finished_run(1, 49, unsent);
    settle(client);
    EXPECT_FALSE(keys.key(transport.origin()));  // not even a key was asked for
    // A run that ranks is played on a ticket of its player, issued (the database is told) an
    // hour before it is sent.
    {
      httplib::Client http("127.0.0.1", server.port());
      const auto made = http.Post("/api/v1/players", "", "application/json");
      ASSERT_TRUE(made && made->status == 201);
      const std::string key = nlohmann::json::parse(made->body)["key"];
      keys.save_key(transport.origin(), key);
      const auto ticket = http.Post("/api/v1/tickets", {{"Authorization", "Bearer " + key}}, "", "text/plain");
      ASSERT_TRUE(ticket && ticket->status == 201);
      run = server_test::record_replay(dir.path, nlohmann::json::parse(ticket->body)["seed"].get<std::uint64_t>(),
                                       k_finish_level_1);
      server::open_sqlite((dir.path / "data" / "leaderboard.sqlite").string())
          ->with_connection(
              [](server::SqlConnection& c) { c.query("UPDATE tickets SET issued_ms = issued_ms - 3600000"); });
    }
    client.refresh_board(1);
    settle(client);
    EXPECT_TRUE(client.board().loaded);
    EXPECT_TRUE(client.board().runs.empty());

    client.set_opted_in(true);
    client.offer_finished_run(1, 49, run);
    client.offer_finished_run(1, 20, "a worse run is never sent");
    settle(client);
    ASSERT_TRUE(keys.key(url));
    EXPECT_EQ(client.status(), Client::Status::idle) << client.last_refusal();
    client.refresh_board(1);
    settle(client);
    ASSERT_EQ(client.board().runs.size(), 1u);
    EXPECT_EQ(client.board().runs[0].name, "Player");
    EXPECT_TRUE(client.board().runs[0].mine);
    EXPECT_EQ(client.board().my_place, 1);

    // The start screen's view of it; a listed run picked there comes back as the stored bytes.
    std::vector<std::string> watched;
    ClientBoard view(client, [&](std::string replay) { watched.push_back(std::move(replay)); });
    view.sync();
    ASSERT_EQ(view.view().runs.size(), 1u);
    EXPECT_TRUE(view.view().runs[0].mine);
    const auto revision = view.view().revision;
    view.sync();
    EXPECT_EQ(view.view().revision, revision);  // nothing new came in
    view.watch(view.view().runs[0].run);
    view.watch(view.view().runs[0].run);  // a second pick while the first is on its way
    settle(client);
    EXPECT_EQ(watched, std::vector<std::string>{run});
    view.watch(view.view().runs[0].run + 1000);  // no such run: nothing to show
    settle(client);
    EXPECT_EQ(watched.size(), 1u);
  }
  // The next session uses the kept key and consent: the same player, still first. About to play
  // level 2, they see the board of level 1 they finished, their row, and their place overall.
  HttpTransport transport(url);
  Client again(transport, keys);
  again.refresh_board(2);
  settle(again);
  EXPECT_EQ(again.board().level, 1);
  EXPECT_EQ(again.board().my_place, 1);
  EXPECT_EQ(again.board().overall_place, 1);
  ASSERT_EQ(again.board().runs.size(), 1u);
  EXPECT_TRUE(again.board().runs[0].mine);
  // A name the server takes is on the board; the server's rules hold in the client too.
  bool renamed = false;
  again.set_name("Ann B.", [&](bool taken) { renamed = taken; });
  settle(again);
  EXPECT_TRUE(renamed);
  EXPECT_EQ(again.board().runs[0].name, "Ann B.");
  server.stop();
  std::ifstream log(dir.path / "serve.log");
  const std::string lines{std::istreambuf_iterator<char>(log), {}};
  EXPECT_EQ(lines.find("POST /api/v1/players 201"), lines.rfind("POST /api/v1/players 201"));  // one player
  EXPECT_EQ(lines.find("POST /api/v1/runs 201"), lines.rfind("POST /api/v1/runs 201"));        // one run
}

// A key no player on the server has: told apart from no answer, and replaced once the game says so.
TEST(LeaderboardClient, AKeyTheServerDoesNotKnowIsLost) {
  TempDir dir("lb_lost_key");
  ServeProcess server({"--data-dir", (dir.path / "data").string()}, dir.path / "serve.log");
  FileServerStore keys(dir.path / "leaderboard");
  HttpTransport transport("http://127.0.0.1:" + std::to_string(server.port()));
  keys.save_key(transport.origin(), std::string(64, 'a'));
  keys.save_consent(transport.origin(), true);
  Client client(transport, keys);
  client.refresh_board(1);
  settle(client);
  ASSERT_TRUE(client.key_lost());
  client.renew_player();
  settle(client);
  EXPECT_FALSE(client.key_lost());
  ASSERT_TRUE(keys.key(transport.origin()));
  EXPECT_NE(*keys.key(transport.origin()), std::string(64, 'a'));
  EXPECT_EQ(client.name(), "Player");
}

// A shared run (a lost one too) is sent only with the player's yes, and comes back as the id the
// server keeps it under, the same id for the same bytes; what the server refuses gives no id.
TEST(LeaderboardClient, ASharedRunGetsTheIdTheServerKeepsItUnder) {
  TempDir dir("lb_share");
  const std::string lost = server_test::record_replay(
      dir.path, 3, "launch\nseconds 1\npress Menu_Ui.StartGame\nuntil pref:cur_rec != absent within 3000\n");
  ServeProcess server({"--data-dir", (dir.path / "data").string()}, dir.path / "serve.log");
  FileServerStore keys(dir.path / "leaderboard");
  HttpTransport transport("http://127.0.0.1:" + std::to_string(server.port()));
  Client client(transport, keys);
  auto share = [&](const std::string& bytes) {
    std::optional<std::optional<std::int64_t>> got;
    client.share_run(bytes, [&](std::optional<std::int64_t> id) { got = id; });
    settle(client);
    EXPECT_TRUE(got.has_value()) << "the answer came";
    return got.value_or(std::nullopt);
  };
  EXPECT_EQ(share(lost), std::nullopt);
  EXPECT_FALSE(keys.key(transport.origin())) << "nothing went to the server";

  client.set_opted_in(true);
  const auto id = share(lost);
  ASSERT_TRUE(id);
  EXPECT_EQ(share(lost), id);
  httplib::Client http("127.0.0.1", server.port());
  const auto kept = http.Get("/api/v1/runs/" + std::to_string(*id));
  ASSERT_TRUE(kept && kept->status == 200);
  EXPECT_EQ(kept->body, lost);
  EXPECT_EQ(share(lost.substr(0, lost.size() / 2)), std::nullopt);
}

// Tickets are taken ahead only once the player has opted in, a few at a time, and kept between
// sessions; a launch takes the oldest one that is still good, and no two launches get the same.
TEST(LeaderboardClient, KeepsAFewTicketsAheadWhileOnline) {
  TempDir dir("lb_tickets");
  ServeProcess server({"--data-dir", (dir.path / "data").string()}, dir.path / "serve.log");
  FileServerStore keys(dir.path / "leaderboard");
  FileTicketStore tickets((dir.path / "leaderboard_tickets").string());
  HttpTransport transport("http://127.0.0.1:" + std::to_string(server.port()));
  Client client(transport, keys);
  client.keep_tickets(&tickets, 3);
  client.poll();
  settle(client);
  EXPECT_TRUE(tickets.load().empty());  // not opted in: nothing asked for
  client.set_opted_in(true);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (tickets.load().size() < 3 && std::chrono::steady_clock::now() < give_up) settle(client);
  const std::vector<Ticket> kept = FileTicketStore((dir.path / "leaderboard_tickets").string()).load();
  ASSERT_EQ(kept.size(), 3u);
  settle(client);
  EXPECT_EQ(tickets.load().size(), 3u);  // and no more
  for (const Ticket& t : kept) {
    EXPECT_GE(t.seed, 1ull << 32);
    EXPECT_GT(t.expires_ms, wall_clock_ms());
  }
  EXPECT_EQ(take_ticket(tickets, wall_clock_ms()), kept[0].seed);
  EXPECT_EQ(take_ticket(tickets, wall_clock_ms()), kept[1].seed);
  // Past their expiry, the rest are dropped, not handed out.
  EXPECT_EQ(take_ticket(tickets, kept[2].expires_ms), std::nullopt);
  EXPECT_TRUE(tickets.load().empty());
}

TEST(LeaderboardClient, WithoutAServerItIsQuietlyOfflineAndTriesAgainLater) {
  TempDir dir("lb_offline");
  FileServerStore keys(dir.path / "leaderboard");
  const int port = server_test::free_port();
  HttpTransport transport("http://127.0.0.1:" + std::to_string(port));
  Client client(transport, keys);
  client.set_opted_in(true);
  client.offer_finished_run(3, 10, "replay bytes");
  client.refresh_board(3);
  settle(client);
  EXPECT_EQ(client.status(), Client::Status::offline);
  EXPECT_TRUE(client.board().runs.empty());
  EXPECT_FALSE(client.board().loaded);
  EXPECT_FALSE(keys.key(transport.origin()));
  ClientBoard view(client, nullptr);
  view.sync();
  EXPECT_TRUE(view.view().offline);
  // The server comes up: the same run is offered again and sent, since the failed attempt was
  // not remembered as sent (the server's verifier then refuses these bytes, and says why).
  ServeProcess server({"--data-dir", (dir.path / "data").string(), "--listen", "127.0.0.1:" + std::to_string(port)},
                      dir.path / "serve.log");
  client.offer_finished_run(3, 10, "replay bytes");
  settle(client);
  EXPECT_TRUE(keys.key(transport.origin()));
  EXPECT_EQ(client.status(), Client::Status::refused);
  EXPECT_NE(client.last_refusal().find("damaged"), std::string::npos) << client.last_refusal();
}

TEST(ServerOrigin, IsTheBrowsersOriginOrNothing) {
  const struct {
    const char* url;
    const char* origin;  // "" for none
  } cases[] = {
      {"http://127.0.0.1:8087", "http://127.0.0.1:8087"},
      {"HTTP://Scores.Example.ORG:8087/board/?x#y", "http://scores.example.org:8087"},
      {"https://scores.example.org:443/", "https://scores.example.org"},
      {"http://scores.example.org:80", "http://scores.example.org"},
      {"http://scores.example.org:443", "http://scores.example.org:443"},
      {"http://[::1]:9000/api", "http://[::1]:9000"},
      {"http://player:secret@scores.example.org", ""},
      {"http://scores.example.org@elsewhere.example", ""},
      {"ftp://scores.example.org", ""},
      {"scores.example.org:8087", ""},
      {"http://", ""},
      {"http://host:0", ""},
      {"http://host:65536", ""},
      {"http://host:8o87", ""},
      {"http://ho st", ""},
      {"http://[::1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(origin_of(c.url).value_or(""), c.origin);
  }
  EXPECT_EQ(file_name_of("http://127.0.0.1:8087"), "http_127.0.0.1_8087");
  EXPECT_NE(file_name_of("http://a:1"), file_name_of("https://a:1"));
}

// A player opted in to one server, with its key and an older version's key file beside it, then
// linked to a second: the second gets no key but the one it issues itself, and only after the
// player says yes to it; each keeps its own consent into the next session.
TEST(LeaderboardClient, AKeyAndAConsentBelongToOneServer) {
  TempDir dir("lb_two_servers");
  std::ofstream(dir.path / "leaderboard_key") << std::string(64, 'f') << '\n';
  FileServerStore store(dir.path / "leaderboard");
  test_support::RecordingServer a("a"), b("b");
  {
    HttpTransport to_a(a.url());
    Client client(to_a, store);
    client.set_opted_in(true);
    client.offer_finished_run(1, 49, "a run");
    settle(client);
  }
  EXPECT_EQ(a.authorizations(), (std::vector<std::string>{"", "Bearer a-key-1"}));  // a player, then the run
  {
    HttpTransport to_b(b.url());
    Client client(to_b, store);
    EXPECT_FALSE(client.opted_in());
    client.offer_finished_run(1, 49, "a run");
    client.refresh_board(1);
    settle(client);
    EXPECT_EQ(b.authorizations(), std::vector<std::string>{""}) << "only the public board, and no key";

    client.set_opted_in(true);
    client.offer_finished_run(1, 49, "a run");
    settle(client);
    client.refresh_board(1);
    settle(client);
  }
  // The public board; then a player, the run, and the board again (after the run was taken, and
  // as asked), each time the player's standing first, asked for with B's own key.
  EXPECT_EQ(b.authorizations(),
            (std::vector<std::string>{"", "", "Bearer b-key-1", "Bearer b-key-1", "", "Bearer b-key-1", ""}));
  EXPECT_EQ(store.key(origin_of(a.url()).value()), "a-key-1");
  EXPECT_EQ(store.key(origin_of(b.url()).value()), "b-key-1");

  // The next session: each server's consent and key as they were, the other's untouched.
  HttpTransport to_a(a.url());
  Client again(to_a, store);
  EXPECT_TRUE(again.opted_in());
  again.set_opted_in(false);
  again.refresh_board(1);
  settle(again);
  EXPECT_EQ(a.authorizations().back(), "") << "no key goes out without the consent";
  HttpTransport to_b(b.url());
  EXPECT_TRUE(Client(to_b, store).opted_in());
  for (const auto& q : a.requests()) EXPECT_EQ(q.authorization.find("b-key"), std::string::npos) << q.path;
  for (const auto& q : b.requests()) EXPECT_EQ(q.authorization.find('f'), std::string::npos) << q.path;
}

// A server in this process that answers each "METHOD PATH" (the query left off) as told, and
// keeps what was asked of it.
class ScriptedTransport final : public Transport {
 public:
  const std::string& origin() const override { return origin_; }
  void send(HttpRequest request, std::function<void(const HttpResponse&)> done) override {
    std::string path = request.path.substr(0, request.path.find('?'));
    const auto it = answers.find(request.method + " " + path);
    sent.push_back(request);
    queued_.push_back([done = std::move(done), r = it == answers.end() ? HttpResponse{} : it->second] { done(r); });
  }
  void poll() override {
    while (!queued_.empty()) {
      auto next = std::move(queued_.front());
      queued_.erase(queued_.begin());
      next();
    }
  }
  int count(const std::string& method, const std::string& path) const {
    int n = 0;
    for (const HttpRequest& q : sent) n += q.method == method && q.path.substr(0, q.path.find('?')) == path;
    return n;
  }
  std::map<std::string, HttpResponse> answers;
  std::vector<HttpRequest> sent;

 private:
  std::string origin_ = "https://scores.example.org";
  std::vector<std::function<void()>> queued_;
};

void drain(Client& c) {
  for (int i = 0; i < 10; ++i) c.poll();
}

// The player's standing: the board of the highest level they finished, with their row on it even
// far below the top five, and their place overall; the level about to be played while they have
// finished none.
TEST(LeaderboardClient, ShowsThePlayersBestLevelWithTheirRow) {
  ScriptedTransport server;
  MemoryServerStore store;
  store.save_key(server.origin(), "k1");
  store.save_consent(server.origin(), true);
  server.answers["GET /api/v1/players/me"] = {200, R"({"levels":[],"place":null,"player":{"id":9,"name":"Ann"}})"};
  server.answers["GET /api/v1/levels/2/top"] = {200, R"({"level":2,"runs":[]})"};
  Client client(server, store);
  client.refresh_board(2);
  drain(client);
  EXPECT_EQ(client.board().level, 2);
  EXPECT_TRUE(client.board().loaded);
  EXPECT_FALSE(client.board().my_place);
  EXPECT_EQ(client.name(), "Ann");

  std::string top = R"({"level":3,"runs":[)";
  for (int place = 1; place <= 5; ++place)
    top += (place > 1 ? "," : "") + std::string(R"({"place":)") + std::to_string(place) +
           R"(,"player":{"id":)" + std::to_string(place) + R"(,"name":"P"},"run":)" + std::to_string(100 + place) +
           R"(,"score":)" + std::to_string(90 - place) + "}";
  server.answers["GET /api/v1/levels/3/top"] = {200, top + "]}"};
  server.answers["GET /api/v1/players/me"] = {
      200, R"({"levels":[{"level":1,"place":4,"run":7,"score":40},{"level":3,"place":41,"run":8,"score":12}],)"
           R"("place":17,"player":{"id":9,"name":"Ann"},"total":52})"};
  client.refresh_board(4);
  drain(client);
  const Board& b = client.board();
  EXPECT_EQ(b.level, 3);
  EXPECT_EQ(b.my_place, 41);
  EXPECT_EQ(b.overall_place, 17);
  ASSERT_EQ(b.runs.size(), Client::k_board_rows);
  EXPECT_EQ(b.runs[3].place, 4);
  EXPECT_FALSE(b.runs[3].mine);
  EXPECT_EQ(b.runs[4].place, 41);
  EXPECT_EQ(b.runs[4].run_id, 8);
  EXPECT_EQ(b.runs[4].name, "Ann");
  EXPECT_TRUE(b.runs[4].mine);

  // Listed in the top: marked where it is, not added again.
  server.answers["GET /api/v1/players/me"] = {
      200, R"({"levels":[{"level":3,"place":2,"run":102,"score":88}],"place":1,"player":{"id":2,"name":"P"}})"};
  client.refresh_board(4);
  drain(client);
  ASSERT_EQ(client.board().runs.size(), 5u);
  for (const BoardRow& row : client.board().runs) EXPECT_EQ(row.mine, row.place == 2) << row.place;
}

// What was sent to a server is kept with it: the kept best runs offered at every launch go once,
// a run the server refused for what it is goes once, and a run that got no answer or was turned
// away for now goes again.
TEST(LeaderboardClient, SendsEachRunOncePerServer) {
  MemoryServerStore store;
  ScriptedTransport server;
  store.save_key(server.origin(), "k1");
  store.save_consent(server.origin(), true);
  server.answers["POST /api/v1/runs"] = {201, R"({"id":1})"};
  {
    Client launch(server, store);
    launch.offer_finished_run(1, 40, "run of level 1");
    drain(launch);
  }
  server.sent.clear();
  const struct {
    int status;
    bool again;
  } answers[] = {{201, false}, {200, false}, {422, false}, {409, false}, {429, true}, {503, true}, {0, true}};
  for (const auto& a : answers) {
    SCOPED_TRACE(a.status);
    server.answers["POST /api/v1/runs"] = {a.status, R"({"error":"e"})"};
    const int level = 10 + a.status;
    for (int launch = 0; launch < 2; ++launch) {
      Client client(server, store);
      client.offer_finished_run(1, 40, "run of level 1");  // the kept best, again at each launch
      client.offer_finished_run(level, 5, "a run");
      drain(client);
    }
    EXPECT_EQ(server.count("POST", "/api/v1/runs"), a.again ? 2 : 1);
    server.sent.clear();
    store.save_sent_runs(server.origin(), format_sent_runs({{1, 40}}));
  }
  // Another server has been sent nothing.
  EXPECT_EQ(store.sent_runs("https://other.example.org"), "");
  EXPECT_EQ(parse_sent_runs("1 40\n2 7\nnot a line\n3\n-1 5\n2 9 x\n"), (std::map<int, int>{{1, 40}, {2, 7}}));
}

// A key the server no longer knows (the player was removed there): nothing more goes with it, the
// tickets and what was sent under it are dropped, and a new player is made only once the game has
// told the player and says so; the kept runs then go to the new player.
TEST(LeaderboardClient, ReplacesAKeyTheServerNoLongerKnowsOnceThePlayerIsTold) {
  MemoryServerStore store;
  MemoryTicketStore tickets;
  ScriptedTransport server;
  store.save_key(server.origin(), "old");
  store.save_consent(server.origin(), true);
  store.save_sent_runs(server.origin(), "1 40\n");
  tickets.save({{.seed = 1ull << 40, .expires_ms = wall_clock_ms() + 3'600'000}});
  server.answers["GET /api/v1/players/me"] = {401, R"({"error":"no player has this key"})"};
  server.answers["GET /api/v1/levels/1/top"] = {200, R"({"runs":[]})"};
  server.answers["POST /api/v1/players"] = {201, R"({"key":"new","player":{"id":2,"name":"Player"}})"};
  server.answers["POST /api/v1/runs"] = {201, R"({"id":3})"};
  Client client(server, store);
  client.keep_tickets(&tickets, 0);
  client.refresh_board(1);
  drain(client);
  EXPECT_TRUE(client.key_lost());
  EXPECT_TRUE(tickets.load().empty());
  EXPECT_EQ(store.sent_runs(server.origin()), "");
  client.offer_finished_run(1, 40, "the kept best");
  drain(client);
  EXPECT_EQ(server.count("POST", "/api/v1/players"), 0) << "not before the player is told";
  EXPECT_EQ(server.count("POST", "/api/v1/runs"), 0);

  server.answers["GET /api/v1/players/me"] = {200, R"({"levels":[],"player":{"id":2,"name":"Player"}})"};
  client.renew_player();
  drain(client);
  EXPECT_FALSE(client.key_lost());
  EXPECT_EQ(store.key(server.origin()), "new");
  client.offer_finished_run(1, 40, "the kept best");
  drain(client);
  EXPECT_EQ(server.count("POST", "/api/v1/players"), 1);
  ASSERT_EQ(server.count("POST", "/api/v1/runs"), 1);
  for (const HttpRequest& q : server.sent) {
    if (q.method == "POST" && q.path == "/api/v1/runs") {
      EXPECT_EQ(q.key, "new");
    }
  }
}

TEST(LeaderboardClient, ANameIsWhatTheServerTakes) {
  for (const auto& [name, ok] : std::initializer_list<std::pair<std::string_view, bool>>{
           {"Ann", true}, {"Ann B.", true}, {"a_b-c.9", true}, {"x", true}, {std::string_view("123456789012345678901234"), true},
           {"", false}, {"1234567890123456789012345", false}, {" Ann", false}, {"Ann ", false}, {"A  B", false},
           {"Ann\tB", false}, {"Ann<b>", false}, {"Zoë", false}}) {
    EXPECT_EQ(valid_name(name), ok) << name;
  }
  // A good name is sent as JSON and the server's answer is what the client keeps; a bad one
  // is not sent at all.
  MemoryServerStore store;
  ScriptedTransport server;
  store.save_key(server.origin(), "k1");
  store.save_consent(server.origin(), true);
  server.answers["PUT /api/v1/players/me"] = {200, R"({"player":{"id":1,"name":"Ann B."}})"};
  Client client(server, store);
  std::vector<bool> taken;
  client.set_name("A  B", [&](bool t) { taken.push_back(t); });
  client.set_name("Ann B.", [&](bool t) { taken.push_back(t); });
  drain(client);
  EXPECT_EQ(taken, (std::vector<bool>{false, true}));
  ASSERT_EQ(server.count("PUT", "/api/v1/players/me"), 1);
  EXPECT_EQ(nlohmann::json::parse(server.sent.back().body), nlohmann::json({{"name", "Ann B."}}));
  EXPECT_EQ(server.sent.back().key, "k1");
  EXPECT_EQ(client.name(), "Ann B.");
}

TEST(FileServerStore, KeepsOnlyWhatCanBeAKey) {
  TempDir dir("lb_store");
  FileServerStore store(dir.path / "leaderboard");
  const std::string origin = "http://127.0.0.1:8087";
  const auto file = dir.path / "leaderboard" / "http_127.0.0.1_8087.key";
  std::filesystem::create_directories(file.parent_path());
  store.save_key(origin, "key\r\nX-Other: 1");  // a strange server's answer, headed for a header
  EXPECT_FALSE(std::filesystem::exists(file));
  for (const std::string& bad :
       std::vector<std::string>{"", "two words", "tab\there", "\xc3\xa9t\xc3\xa9", std::string(257, 'k')}) {
    SCOPED_TRACE(bad);
    store.save_key(origin, bad);
    EXPECT_FALSE(std::filesystem::exists(file));
    std::ofstream(file) << bad << '\n';
    EXPECT_FALSE(store.key(origin)) << "read from a damaged file";
    std::filesystem::remove(file);
  }
  store.save_key(origin, "k3y-1_~.");
  EXPECT_EQ(store.key(origin), "k3y-1_~.");
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
