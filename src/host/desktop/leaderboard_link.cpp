#include "host/desktop/leaderboard_link.h"

#if TAPDRIFT_HAS_LEADERBOARD
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "leaderboard/client_board.h"
#include "leaderboard/file_server_store.h"
#include "leaderboard/http_transport.h"
#include "leaderboard/leaderboard_client.h"
#include "leaderboard/server_origin.h"
#include "host/desktop/name_entry.h"
#include "platform/app/replay_shelf.h"

extern char** environ;
#endif

namespace platform::app::desktop {

#if TAPDRIFT_HAS_LEADERBOARD
namespace {

// A listed run, watched in a window of its own: this program's `play --replay FILE` on a
// temporary copy of the replay, started directly (no shell); the copy goes once that window ends.
class Viewers {
 public:
  ~Viewers() {
    for (const Child& c : children_) std::filesystem::remove(c.file);
  }

  void show(const std::string& replay) {
    std::string file = (std::filesystem::temp_directory_path() / "tapdrift-watch-XXXXXX").string();
    const int fd = mkstemp(file.data());
    if (fd < 0) return;
    const bool written = ::write(fd, replay.data(), replay.size()) == static_cast<ssize_t>(replay.size());
    ::close(fd);
    std::string exe = "/proc/self/exe", play = "play", option = "--replay";
    char* argv[] = {exe.data(), play.data(), option.data(), file.data(), nullptr};
    pid_t pid = 0;
    if (!written || posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0) {
      std::filesystem::remove(file);
      return;
    }
    children_.push_back({pid, file});
  }

  // Once a frame: collects the viewers that have ended, without waiting for the others.
  void reap() {
    for (std::size_t i = 0; i < children_.size();) {
      int status = 0;
      if (waitpid(children_[i].pid, &status, WNOHANG) != 0) {
        std::error_code ignored;
        std::filesystem::remove(children_[i].file, ignored);
        children_[i] = children_.back();
        children_.pop_back();
      } else {
        ++i;
      }
    }
  }

 private:
  struct Child {
    pid_t pid;
    std::string file;
  };
  std::vector<Child> children_;
};

class HttpLeaderboardLink final : public LeaderboardLink {
 public:
  HttpLeaderboardLink(const std::string& url, const std::filesystem::path& data_dir)
      : data_dir_(data_dir),
        transport_(url),
        // Without a data folder the key, the consent and the tickets live only as long as the window.
        store_(data_dir.empty() ? std::unique_ptr<leaderboard::ServerStore>(new leaderboard::MemoryServerStore())
                                : std::make_unique<leaderboard::FileServerStore>(data_dir / "leaderboard")),
        // A ticket is a seed one server handed out: kept beside that server's key.
        tickets_(data_dir.empty()
                     ? std::unique_ptr<leaderboard::TicketStore>(new leaderboard::MemoryTicketStore())
                     : std::make_unique<leaderboard::FileTicketStore>(
                           (data_dir / "leaderboard" / (leaderboard::file_name_of(transport_.origin()) + ".tickets"))
                               .string())),
        client_(transport_, *store_),
        board_(client_, [this](std::string replay) { viewers_.show(replay); }) {
    client_.keep_tickets(tickets_.get());
  }

  core::BoardService* board() override { return &board_; }

  std::optional<std::uint64_t> take_ticket() override {
    return leaderboard::take_ticket(*tickets_, leaderboard::wall_clock_ms());
  }

  void offer(const RecordedRun& run) override {
    if (run.finished) client_.offer_finished_run(run.level, run.score, run.bytes);
  }

  void take_names_from(NameEntry& entry) override {
    board_.set_name_asker([&entry](const std::string& current, std::function<void(std::string)> answer) {
      entry.open(
          current, [](std::string_view name) { return leaderboard::name_problem(name); }, std::move(answer));
    });
  }

  void frame(host::Host&) override {
    const bool opted_in = client_.opted_in();
    // The best runs the data folder kept from before the player agreed go too, once; the client
    // sends only what beats what it has sent, and the server keeps each replay once.
    if (opted_in && !offered_kept_) offer_kept();
    offered_kept_ = opted_in;
    client_.poll();
    board_.sync();
    viewers_.reap();
  }

 private:
  void offer_kept() {
    if (data_dir_.empty()) return;
    FolderArea area(data_dir_ / "replays");
    ReplayShelf shelf(area, 0);
    for (const ReplayShelf::Entry& e : shelf.entries()) {
      if (!e.finished || e.name.rfind("best-", 0) != 0) continue;
      if (auto bytes = area.read(e.name)) client_.offer_finished_run(e.level, e.score, std::move(*bytes));
    }
  }

  std::filesystem::path data_dir_;
  bool offered_kept_ = false;
  leaderboard::HttpTransport transport_;
  std::unique_ptr<leaderboard::ServerStore> store_;
  std::unique_ptr<leaderboard::TicketStore> tickets_;
  leaderboard::Client client_;
  Viewers viewers_;
  leaderboard::ClientBoard board_;
};

}  // namespace

std::unique_ptr<LeaderboardLink> open_leaderboard(const std::string& url, const std::filesystem::path& data_dir) {
  if (!leaderboard::origin_of(url)) return nullptr;
  return std::make_unique<HttpLeaderboardLink>(url, data_dir);
}
#else
std::unique_ptr<LeaderboardLink> open_leaderboard(const std::string&, const std::filesystem::path&) { return nullptr; }
#endif

}  // namespace platform::app::desktop
