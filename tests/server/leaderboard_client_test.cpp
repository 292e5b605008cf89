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
  // The next session uses the kept key and consent: the same player, still first.
  HttpTransport transport(url);
  Client again(transport, keys);
  again.refresh_board(1);
  settle(again);
  EXPECT_EQ(again.board().my_place, 1);
  server.stop();
  std::ifstream log(dir.path / "serve.log");
  const std::string lines{std::istreambuf_iterator<char>(log), {}};
  EXPECT_EQ(lines.find("POST /api/v1/players 201"), lines.rfind("POST /api/v1/players 201"));  // one player
  EXPECT_EQ(lines.find("POST /api/v1/runs 201"), lines.rfind("POST /api/v1/runs 201"));        // one run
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
