/*
 * Connects the desktop host to the online leaderboard when the build includes it and a URL is
 * given; otherwise open_leaderboard returns null, which callers must handle. Finished runs go to
 * the client through offer(), while frame() passes on the player's choice and then polls the
 * client, so it has to be called regularly.
 */
#include "platform/app/desktop/leaderboard_link.h"

#if TAPDRIFT_HAS_LEADERBOARD
#include "leaderboard/http_transport.h"
#include "leaderboard/leaderboard_client.h"
#endif

namespace platform::app::desktop {

#if TAPDRIFT_HAS_LEADERBOARD
namespace {

// Without a data folder the key lives only as long as the window.
class MemoryKeyStore final : public leaderboard::KeyStore {
 public:
  std::optional<std::string> load() override { return key_; }
  void save(const std::string& key) override { key_ = key; }

 private:
  std::optional<std::string> key_;
};

class HttpLeaderboardLink final : public LeaderboardLink {
 public:
  HttpLeaderboardLink(const std::string& url, const std::filesystem::path& data_dir)
      : transport_(url),
        keys_(data_dir.empty() ? std::unique_ptr<leaderboard::KeyStore>(new MemoryKeyStore())
                               : std::make_unique<leaderboard::FileKeyStore>((data_dir / "leaderboard_key").string())),
        client_(transport_, *keys_) {}

  void offer(const RecordedRun& run) override {
    if (run.finished) client_.offer_finished_run(run.level, run.score, run.bytes);
  }

  void frame(sim::HeadlessHost& host) override {
    // A missing setting reads as 0, so the player is opted out until the store holds exactly 1; a
    // change counts from the same frame's poll.
    client_.set_opted_in(host.store().get_int(k_leaderboard_opt_in, 0) == 1);
    client_.poll();
  }

 private:
  leaderboard::HttpTransport transport_;
  std::unique_ptr<leaderboard::KeyStore> keys_;
  // Declared last because it is built from transport_ and *keys_: members are constructed in
  // declaration order and destroyed in reverse.
  leaderboard::Client client_;
};

}  // namespace

std::unique_ptr<LeaderboardLink> open_leaderboard(const std::string& url, const std::filesystem::path& data_dir) {
  if (url.empty()) return nullptr;
  return std::make_unique<HttpLeaderboardLink>(url, data_dir);
}
#else
std::unique_ptr<LeaderboardLink> open_leaderboard(const std::string&, const std::filesystem::path&) { return nullptr; }
#endif

}  // namespace platform::app::desktop
