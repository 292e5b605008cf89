// The leaderboard client as the game's board service (platform/core/board_service.h): what the
// start screen shows is the client's board of the asked level, and a run picked there is fetched
// and handed to the host's replay viewer. Host-independent; the window and the page each own one
// beside their client and call sync() once a frame, after the client's poll().
#pragma once

#include <functional>
#include <string>

#include "leaderboard/leaderboard_client.h"
#include "platform/core/board_service.h"

namespace leaderboard {

class ClientBoard final : public platform::core::BoardService {
 public:
  // `watch` shows a fetched replay (its bytes as the server keeps them). `testing`: the server
  // was named for this visit only (the view says so beside its name).
  ClientBoard(Client& client, std::function<void(std::string replay)> watch, bool testing = false);

  void show_level(int level) override;
  const platform::core::BoardView& view() const override { return view_; }
  // A second pick while one is on its way is ignored.
  void watch(std::int64_t run) override;
  bool opted_in() const override { return client_.opted_in(); }
  void set_opted_in(bool on) override { client_.set_opted_in(on); }
  void renew_player() override { client_.renew_player(); }
  // Asks the host's `ask_name` for a name, then sends it; nothing without one.
  void choose_name() override;

  // How the host lets the player type a name: it is shown the current one, and calls `answer`
  // with the name typed (at once or in a later frame), or not at all when the player gave up.
  using NameAsker = std::function<void(const std::string& current, std::function<void(std::string)> answer)>;
  void set_name_asker(NameAsker ask) {
    ask_name_ = std::move(ask);
    view_.can_choose_name = ask_name_ != nullptr;
    ++view_.revision;
  }

  // Takes what the client learnt since the last frame into the view (its revision moves only
  // when something shown changed).
  void sync();

 private:
  Client& client_;
  std::function<void(std::string)> watch_;
  platform::core::BoardView view_;
  bool fetching_ = false;
  NameAsker ask_name_;
  bool name_refused_ = false;
};

}  // namespace leaderboard
