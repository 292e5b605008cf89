// The events of the advertising client: a list of handlers that the client raises, and the data
// each kind of event carries. Handlers are added and removed by id, so a behaviour can unsubscribe
// exactly what it subscribed. Only the client raises events, from its tick, on the main thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ads {

class AdClient;

// Names one subscription; 0 never does.
using SubscriptionId = std::uint32_t;

// The data of an event that carries nothing beyond its sender.
struct AdEventArgs {};

// The data of a failed load. `message` is "No fill", "Network Error" or "Invalid request";
// it stays valid for the life of the process.
struct AdFailedToLoadEventArgs {
  std::string_view message;
};

// The data of the rewarded event: what the video promised. `type` is valid during the call only.
struct Reward {
  std::string_view type;
  double amount = 0;
};

template <class Sender, class Args>
class Event {
 public:
  using Handler = std::function<void(Sender& sender, const Args& args)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() {
    // A handler may destroy the object that owns this event; the raise in progress must stop.
    if (alive_ != nullptr) *alive_ = false;
  }

  // Adds a handler; it is called at every later raise, in the order of subscription. Valid at
  // any time, also from inside a handler (the new one is first called at the next raise).
  SubscriptionId subscribe(Handler handler) {
    const SubscriptionId id = next_id_++;
    (dispatching_ ? added_ : slots_).push_back(Slot{id, std::move(handler), true});
    return id;
  }

  // Removes the handler subscribed under `id`; false if there is none. Valid at any time; a
  // handler removed during a raise is not called by the rest of that raise.
  bool unsubscribe(SubscriptionId id) {
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [id](const Slot& s) { return s.id == id && s.live; });
    if (slot != slots_.end()) {
      slot->live = false;
      if (!dispatching_) compact();
      return true;
    }
    const auto waiting = std::find_if(added_.begin(), added_.end(), [id](const Slot& s) { return s.id == id; });
    if (waiting == added_.end()) return false;
    added_.erase(waiting);
    return true;
  }

  // Removes every handler.
  void clear() {
    for (Slot& slot : slots_) slot.live = false;
    added_.clear();
    if (!dispatching_) compact();
  }

  std::size_t subscriber_count() const {
    return added_.size() +
           static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.live; }));
  }

 private:
  friend class AdClient;

  struct Slot {
    SubscriptionId id;
    Handler handler;
    bool live;
  };

  // Calls every handler. The client never raises an event from inside one of its handlers, so
  // raises do not nest; handlers that subscribe wait in added_, so slots_ does not move under them.
  void raise(Sender& sender, const Args& args) {
    bool alive = true;
    alive_ = &alive;
    dispatching_ = true;
    const std::size_t count = slots_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (!slots_[i].live) continue;
      slots_[i].handler(sender, args);
      if (!alive) return;  // this event is gone; touch nothing of it
    }
    alive_ = nullptr;
    dispatching_ = false;
    compact();
    if (!added_.empty()) {
      std::move(added_.begin(), added_.end(), std::back_inserter(slots_));
      added_.clear();
    }
  }

  void compact() {
    std::erase_if(slots_, [](const Slot& slot) { return !slot.live; });
  }

  std::vector<Slot> slots_;
  std::vector<Slot> added_;
  SubscriptionId next_id_ = 1;
  bool dispatching_ = false;
  bool* alive_ = nullptr;
};

}  // namespace platform::ads
