// The desktop's saving thread: the preference store hands it each frame's changes, and it runs
// the disk work (lock, re-read, write, fsync, rename, directory fsync) off the main thread, one
// turn after another in the order they were handed in. Changes that queue up while a turn runs
// are saved together in the next one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/storage/prefs_commit.h"
#include "platform/storage/storage_backend.h"

namespace platform::storage {

class BackgroundSaver {
 public:
  struct Finished {
    std::uint64_t last_job = 0;  // every job up to this one is covered
    CommitOutcome outcome;
  };

  // `backend` is used only by the saving thread from now until this object is destroyed.
  explicit BackgroundSaver(Backend& backend);
  // Finishes every job handed in, then stops the thread.
  ~BackgroundSaver();
  BackgroundSaver(const BackgroundSaver&) = delete;
  BackgroundSaver& operator=(const BackgroundSaver&) = delete;

  // Main thread: queues `changes` as job `id` (ids grow), with `known`, what the store holds then
  // (it mends damage found on the way). Never waits for the disk.
  // `kinds` says how keys merge with another copy's changes.
  void submit(std::uint64_t id, ChangeMap changes, PreferenceMap known, MergeKinds kinds);
  // Main thread: the turns that ended since the last call, oldest first.
  std::vector<Finished> take_finished();
  // Main thread: waits until every job handed in so far has had its turn.
  void wait_idle();

 private:
  void run();

  Backend& backend_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  struct Job {
    std::uint64_t id;
    ChangeMap changes;
    PreferenceMap known;
    MergeKinds kinds;
  };
  std::deque<Job> jobs_;
  std::vector<Finished> finished_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace platform::storage
