// Routines, delayed calls and delayed removals.
#include "platform/core/scheduler.h"

#include <algorithm>

#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace platform::core {

Scheduler::~Scheduler() {
  for (auto& s : slots_)
    if (s.h) s.h.destroy();
}

RoutineId Scheduler::start(Behaviour& owner, Routine routine) {
  auto h = routine.release();
  if (!h) return {};
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  auto& s = slots_[slot];
  s.h = h;
  s.owner = owner.handle();
  s.kill = false;
  h.promise().scheduler = this;
  h.promise().slot = slot;
  s.prev = 0;
  s.next = owner.first_routine_;
  if (s.next) slots_[s.next].prev = slot;
  owner.first_routine_ = slot;
  ++live_;
  const RoutineId id{slot, s.gen};
  resume(slot, s.gen);
  return slots_[slot].gen == id.generation ? id : RoutineId{};
}

void Scheduler::resume(std::uint32_t slot, std::uint32_t gen) {
  if (slot >= slots_.size() || slots_[slot].gen != gen || !slots_[slot].h) return;
  auto h = slots_[slot].h;
  slots_[slot].running = true;
  h.resume();
  // slots_ may have grown while the routine ran: index again.
  auto& s = slots_[slot];
  s.running = false;
  if (h.done() || s.kill) finish(slot);
}

void Scheduler::finish(std::uint32_t slot) {
  auto& s = slots_[slot];
  if (s.h) s.h.destroy();
  s.h = nullptr;
  // Out of the owner's list (the neighbours are relinked even when the owner is gone).
  if (s.prev) slots_[s.prev].next = s.next;
  if (s.next) slots_[s.next].prev = s.prev;
  if (auto* owner = static_cast<Behaviour*>(s.owner.get()); owner && owner->first_routine_ == slot)
    owner->first_routine_ = s.next;
  s.prev = s.next = 0;
  s.owner = {};
  s.kill = false;
  ++s.gen;
  if (s.gen == 0) s.gen = 1;
  free_.push_back(slot);
  --live_;
}

void Scheduler::kill(std::uint32_t slot) {
  auto& s = slots_[slot];
  if (!s.h) return;
  if (s.running)
    s.kill = true;  // dropped as soon as it suspends
  else
    finish(slot);
}

void Scheduler::stop(RoutineId id) {
  if (id.slot == 0 || id.slot >= slots_.size() || slots_[id.slot].gen != id.generation) return;
  kill(id.slot);
}

void Scheduler::stop_all(Behaviour& owner) {
  // kill() takes a finished routine out of the list: step on before it does. A running one
  // stays listed until it suspends.
  for (std::uint32_t slot = owner.first_routine_; slot != 0;) {
    const std::uint32_t next = slots_[slot].next;
    kill(slot);
    slot = next;
  }
}

void Scheduler::push(Timed t) {
  t.seq = seq_++;
  if (running_due_) {
    incoming_.push_back(t);
    return;
  }
  heap_.push_back(t);
  std::push_heap(heap_.begin(), heap_.end(), later);
}

double Scheduler::due_in(float seconds) const {
  // A wait is given in float seconds (0.3f is a little more than 0.3) while the clock sums float
  // frame times in double: without a little slack, a 0.3 s wait at 0.1 s frames would end a
  // frame late. A millionth of the wait (at least a microsecond) is far below any frame.
  const double s = seconds;
  return world_.time().time + s - 1e-6 * std::max(1.0, s);
}

void Scheduler::invoke(Behaviour& owner, const MethodInfo& method, float seconds) {
  ++owner.pending_invokes_;
  push({due_in(seconds), 0, Kind::invoke, 0, 0, owner.invoke_epoch_, owner.handle(), &method, {}});
}

void Scheduler::remove_later(ObjectRef object, float seconds) {
  push({due_in(seconds), 0, Kind::remove, 0, 0, 0, {}, nullptr, object});
}

void Scheduler::wait_seconds(std::uint32_t slot, float seconds) {
  push({due_in(seconds), 0, Kind::resume, slot, slots_[slot].gen, 0, {}, nullptr, {}});
}

void Scheduler::wait_end_of_frame(std::uint32_t slot) { end_of_frame_.push_back({slot, slots_[slot].gen}); }
void Scheduler::wait_next_frame(std::uint32_t slot) { next_frame_.push_back({slot, slots_[slot].gen}); }

void Scheduler::run_due() {
  const double now = world_.time().time;
  // Waits for the next frame that were registered during the last frame resume now; waits
  // registered while they run belong to the frame after.
  next_frame_run_.swap(next_frame_);
  running_due_ = true;
  while (!heap_.empty() && heap_.front().due <= now) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    const Timed t = heap_.back();
    heap_.pop_back();
    switch (t.kind) {
      case Kind::resume:
        resume(t.slot, t.gen);
        break;
      case Kind::invoke: {
        auto* owner = static_cast<Behaviour*>(t.owner.get());
        if (!owner || owner->invoke_epoch_ != t.epoch) break;
        if (owner->pending_invokes_ > 0) --owner->pending_invokes_;
        t.method->call(*owner);
        break;
      }
      case Kind::remove:
        if (auto* o = t.object.get()) world_.destroy(o);
        break;
    }
  }
  for (auto w : next_frame_run_) resume(w.slot, w.gen);
  next_frame_run_.clear();
  running_due_ = false;
  for (auto& t : incoming_) {
    heap_.push_back(t);
    std::push_heap(heap_.begin(), heap_.end(), later);
  }
  incoming_.clear();
}

void Scheduler::run_end_of_frame() {
  end_of_frame_run_.swap(end_of_frame_);
  for (auto w : end_of_frame_run_) resume(w.slot, w.gen);
  end_of_frame_run_.clear();
}

void WaitSeconds::await_suspend(Routine::handle_type h) const {
  h.promise().scheduler->wait_seconds(h.promise().slot, seconds);
}
void EndOfFrame::await_suspend(Routine::handle_type h) const {
  h.promise().scheduler->wait_end_of_frame(h.promise().slot);
}
void NextFrame::await_suspend(Routine::handle_type h) const {
  h.promise().scheduler->wait_next_frame(h.promise().slot);
}

}  // namespace platform::core
