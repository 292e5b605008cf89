// One scheduler for routines, delayed calls by name and delayed removals, keyed by owner.
// Timed entries wait in a binary heap ordered by due time (then by order of scheduling), so a
// frame's cost grows with the entries that are due, not with all that wait. Entries of owners
// that died are dropped when they come due.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace platform::core {

class Behaviour;
struct MethodInfo;

class Scheduler {
 public:
  explicit Scheduler(World& world) : world_(world) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs the routine up to its first wait. Returns an empty id when it finished at once.
  RoutineId start(Behaviour& owner, Routine routine);
  void stop(RoutineId id);
  // Drops every routine of the owner (at once, or when a running one next suspends).
  void stop_all(Behaviour& owner);
  void invoke(Behaviour& owner, const MethodInfo& method, float seconds);
  void remove_later(ObjectRef object, float seconds);

  // Frame phases, called by the world.
  void run_due();           // timed entries due by now, then last frame's next-frame waits
  void run_end_of_frame();  // end-of-frame waits

  // Awaiter hooks.
  void wait_seconds(std::uint32_t slot, float seconds);
  void wait_end_of_frame(std::uint32_t slot);
  void wait_next_frame(std::uint32_t slot);

  std::size_t live_routines() const { return live_; }
  std::size_t pending_timed() const { return heap_.size() + incoming_.size(); }

 private:
  struct Slot {
    std::uint32_t gen = 1;
    Routine::handle_type h;
    ComponentRef owner;
    bool running = false;
    bool kill = false;
    // The owner's other live routines (slots; 0: none), newest first from its first_routine_.
    std::uint32_t prev = 0;
    std::uint32_t next = 0;
  };
  enum class Kind : std::uint8_t { resume, invoke, remove };
  struct Timed {
    double due;  // game time in seconds, in double so that waits stay exact in long sessions
    std::uint64_t seq;
    Kind kind;
    std::uint32_t slot;
    std::uint32_t gen;
    std::uint32_t epoch;
    ComponentRef owner;
    const MethodInfo* method;
    ObjectRef object;
  };
  struct Waiting {
    std::uint32_t slot, gen;
  };
  static bool later(const Timed& a, const Timed& b) { return a.due > b.due || (a.due == b.due && a.seq > b.seq); }
  double due_in(float seconds) const;
  void push(Timed t);
  void resume(std::uint32_t slot, std::uint32_t gen);
  void finish(std::uint32_t slot);
  void kill(std::uint32_t slot);

  World& world_;
  std::vector<Slot> slots_{1};  // slot 0 is never used, so an empty RoutineId means "none"
  std::vector<std::uint32_t> free_;
  std::vector<Timed> heap_;
  std::vector<Timed> incoming_;  // scheduled while due entries run; they join the heap afterwards
  bool running_due_ = false;
  std::uint64_t seq_ = 0;
  std::vector<Waiting> end_of_frame_, end_of_frame_run_;
  std::vector<Waiting> next_frame_, next_frame_run_;
  std::size_t live_ = 0;
};

}  // namespace platform::core
