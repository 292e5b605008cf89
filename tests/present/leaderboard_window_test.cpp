// The window linked to two leaderboard servers in turn, on one data folder, each a recording
// server on loopback: the key the first issued goes to the first alone; the second gets nothing
// until the player says yes to it, and then only the key it issues itself. Each takes the kept run
// once. The key file an older
// version left in the data folder goes to neither, and no other file holds a key.
#include <gtest/gtest.h>

#if TAPDRIFT_HAS_LEADERBOARD
#include <fstream>
#include <iterator>
#include <set>

#include "../support/recording_server.h"
#include "leaderboard/file_server_store.h"
#include "leaderboard/server_origin.h"
#include "play_fixture.h"

namespace {

namespace fs = std::filesystem;
using PlayHostTest = present_test::PlayTest;
using present_test::PlayOptions;
using test_support::RecordingServer;

const std::string k_old_key(64, 'f');

// The Authorization headers that reached `server` from request `from` on, each once.
std::set<std::string> authorizations(const RecordingServer& server, std::size_t from = 0) {
  const auto all = server.authorizations();
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}
int runs_sent(const RecordingServer& server) {
  int n = 0;
  for (const auto& q : server.requests()) n += q.method == "POST" && q.path == "/api/v1/runs";
  return n;
}
int players_made(const RecordingServer& server) {
  int n = 0;
  for (const auto& q : server.requests()) n += q.method == "POST" && q.path == "/api/v1/players";
  return n;
}

TEST_F(PlayHostTest, APlayersKeyGoesOnlyToTheServerThatIssuedIt) {
  const fs::path data = folder_ / "data";
  fs::create_directories(data / "replays");
  std::ofstream(data / "leaderboard_key") << k_old_key << '\n';
  // A finished level 1 kept from before: saying yes to a server offers it, which makes a player.
  std::ofstream(data / "replays" / "best-1.tdr") << "replay bytes";
  std::ofstream(data / "replays" / "index.txt") << "best-1 1 49 1 12\n";

  RecordingServer a("a"), b("b");
  // A yes to a server, as the switch on the start screen saves it.
  auto say_yes = [&](const RecordingServer& server) {
    leaderboard::FileServerStore(data / "leaderboard").save_consent(*leaderboard::origin_of(server.url()), true);
  };
  // The window for three seconds, linked to `server`.
  auto session = [&](const RecordingServer& server) {
    PlayOptions o;
    o.sound = false;
    o.max_fps = 0;
    o.data_dir = data;
    o.leaderboard_url = server.url();
    o.screenshot_file = file("board.png");
    o.screenshot_after_seconds = 3.0;
    ASSERT_EQ(play(o), 0) << err_ << out_;
  };

  // The board, a player, the kept run with the new key, and the player's place with it.
  say_yes(a);
  session(a);
  EXPECT_EQ(players_made(a), 1);
  EXPECT_EQ(authorizations(a), (std::set<std::string>{"", "Bearer a-key-1"}));

  // The second server: nothing at all before the player says yes to it, then its own key.
  session(b);
  EXPECT_TRUE(b.requests().empty());
  say_yes(b);
  session(b);
  EXPECT_EQ(players_made(b), 1);
  EXPECT_EQ(authorizations(b), (std::set<std::string>{"", "Bearer b-key-1"}));

  // Back to the first: its key as it was, no new player, and the kept run, which it took, is not
  // sent again; the second took it too, once.
  const std::size_t before = a.requests().size();
  session(a);
  EXPECT_EQ(players_made(a), 1);
  EXPECT_EQ(runs_sent(a), 1);
  EXPECT_EQ(runs_sent(b), 1);
  EXPECT_EQ(authorizations(a, before), (std::set<std::string>{"", "Bearer a-key-1"}));

  for (const auto* server : {&a, &b})
    for (const auto& q : server->requests()) EXPECT_EQ(q.authorization.find(k_old_key), std::string::npos) << q.path;
  // The old key stays where it was, for a player who knows its server to move it (docs/server.md).
  std::ifstream old(data / "leaderboard_key");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), k_old_key + "\n");
  // Nothing but the key files holds a key: not the preferences, not a kept replay.
  for (const auto& e : fs::recursive_directory_iterator(data)) {
    if (!e.is_regular_file() || e.path().extension() == ".key") continue;
    std::ifstream in(e.path());
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text.find("-key-"), std::string::npos) << e.path();
  }
}

}  // namespace
#endif
