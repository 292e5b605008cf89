// The desktop's saving thread.
#include "platform/storage/background_saver.h"

namespace platform::storage {

// Runs preference commits on a thread of its own, fed through a queue. submit adds a job and wakes
// run, which merges the queue into one commit and leaves the outcome for take_finished. One mutex
// guards the queue, the outcomes and both flags; the commit itself runs unlocked.
BackgroundSaver::BackgroundSaver(Backend& backend) : backend_(backend), thread_([this] { run(); }) {}

BackgroundSaver::~BackgroundSaver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BackgroundSaver::submit(std::uint64_t id, ChangeMap changes, PreferenceMap known, MergeKinds kinds) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({id, std::move(changes), std::move(known), std::move(kinds)});
  }
  wake_.notify_one();
}

std::vector<BackgroundSaver::Finished> BackgroundSaver::take_finished() {
  std::vector<Finished> out;
  std::lock_guard lock(mutex_);
  out.swap(finished_);
  return out;
}

void BackgroundSaver::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void BackgroundSaver::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and everything handed in is saved
    // Everything queued so far goes into one turn, later changes over earlier ones (measured from
    // the earliest base, so that points gained in each of them all count).
    ChangeMap changes;
    for (const Job& job : jobs_)
      for (const auto& [key, change] : job.changes) add_change(changes, key, change);
    const std::uint64_t last = jobs_.back().id;
    const PreferenceMap known = std::move(jobs_.back().known);
    const MergeKinds kinds = std::move(jobs_.back().kinds);
    jobs_.clear();
    busy_ = true;
    lock.unlock();
    CommitOutcome outcome = commit_preferences(backend_, changes, known, kinds);
    lock.lock();
    busy_ = false;
    finished_.push_back({last, std::move(outcome)});
    idle_.notify_all();
  }
}

}  // namespace platform::storage
