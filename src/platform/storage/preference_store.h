// The preference store: the game's saved state, a map from text key to 32-bit signed integer.
// Reads and writes work on memory; the changes of a frame are saved together at its end (flush),
// either at once or by the desktop's saving thread. Each save merges: under the place's lock it
// re-reads what is saved, writes back only the keys this copy of the game changed, and takes in
// what another copy saved meanwhile. Saved data that is damaged is mended (every sound line kept,
// the rest from the last good generation), the damaged original is kept aside, the log says what
// was dropped and the player is told once. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>

#include "platform/storage/prefs_commit.h"
#include "platform/storage/prefs_format.h"
#include "platform/storage/storage_backend.h"

namespace platform::storage {

class BackgroundSaver;

struct OpenStatus {
  enum class Kind {
    loaded,     // the saved values were read
    fresh,      // nothing was saved yet; the store is empty
    recovered,  // the saved data was damaged or unreadable: it was kept aside, and the store
                // holds every sound entry of it, the rest from the last good generation
    unusable,   // the place cannot be used (it is not a file of ours, or damaged data could not
                // be moved aside and saving over it would destroy it): values stay in memory
  };
  Kind kind = Kind::fresh;
  // What the host should log; empty when there is nothing to say. The same text goes to the
  // store's reporter.
  std::string message;
};

// Where the disk work of a save runs.
enum class Saving {
  in_frame,    // in flush(), on the main thread: the simulator, tests, the browser
  background,  // on a saving thread of the store's own (the desktop window)
};

class PreferenceStore {
 public:
  // Receives one line of text for each problem worth logging: damaged data mended and kept
  // aside, a save that failed, saving that works again. Called from inside open() and flush().
  using Reporter = std::function<void(std::string_view message)>;

  explicit PreferenceStore(Reporter reporter = {});
  // Saves what is unsaved and waits for it (the end of the process).
  ~PreferenceStore();
  PreferenceStore(PreferenceStore&&) = delete;

  // Called once at start-up (again only to start over): reads `directory`/prefs.txt, creating
  // the directory if it is missing. What an earlier open left unsaved is saved there first;
  // then every value is replaced by what the new place holds.
  OpenStatus open(const std::filesystem::path& directory, Saving saving = Saving::in_frame);
  // The same with any backend (the browser's storage, memory in the simulator and in tests).
  OpenStatus open(std::unique_ptr<Backend> backend, Saving saving = Saving::in_frame);

  // The value under `key`, or `default_value` if the key was never written. Any key text is
  // valid. Never allocates.
  std::int32_t get_int(std::string_view key, std::int32_t default_value) const;

  // Stores `value` under `key`; later reads return it at once, and the next flush() saves it. Any
  // key text is valid (newlines, '=', bytes of any kind are escaped in the file). Before open()
  // values are held in memory only.
  void set_int(std::string_view key, std::int32_t value);

  // Whether `key` was ever written (for tools; the game reads with defaults instead).
  bool has(std::string_view key) const;

  // Whether the saved data showed `key` was there but no copy of its value could be restored:
  // its reads give the default, which must not be taken for a fresh start. Cleared when the
  // key is written again or the store is opened anew.
  bool lost(std::string_view key) const;

  // How `key` merges when another copy of the game changed it too since this one last read it
  // (prefs_commit.h); every key not named merges as MergeKind::later. Kept across open().
  void set_merge_kind(std::string_view key, MergeKind kind);

  // Every value, sorted by key (for tools and tests).
  const PreferenceMap& values() const { return values_; }

  // Called at the end of every frame: takes in the saves that finished (values another copy of
  // the game saved become this store's, except keys changed here since), then hands this frame's
  // changes to the place. A save that failed is reported once until one works again and is
  // retried after a short wait with everything changed since.
  void flush();

  // flush(), without the wait after a failure, then waits until every change has had its turn at
  // the place. Returns saved(). Called at quit; tests call it to see the files.
  bool flush_and_wait();

  // Whether the place holds every change made here.
  bool saved() const;

  // A plain sentence for the player about their saved progress (restored, lost, not kept, cannot
  // be saved), each said once: the caller shows it; empty when there is nothing new to say.
  std::string take_notice();
  // Adds a sentence for the player (the host's, such as "progress will not be kept").
  void add_notice(std::string_view sentence);

  // The backend given to or made by open(); null before it. While saves run in the background it
  // belongs to the saving thread: call flush_and_wait() before touching it.
  Backend* backend() const { return backend_.get(); }

  // Flushes to wait after a failed save before the next try.
  static constexpr int k_retry_flushes = 120;

 private:
  void report(std::string_view message) const;
  void hand_over(bool force);
  void take_in(std::uint64_t last_job, CommitOutcome& outcome);
  void collect_finished();
  void keep_in_memory();

  Reporter reporter_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<BackgroundSaver> saver_;
  PreferenceMap values_;
  ChangeMap changes_;                             // this frame's, not handed over yet
  ChangeMap unsaved_;                             // of turns that failed, tried again
  std::map<std::uint64_t, ChangeMap> in_flight_;  // handed over, not finished, by job
  MergeKinds kinds_;
  std::set<std::string, std::less<>> lost_;
  std::uint64_t next_job_ = 1;
  bool writable_ = false;
  bool kept_in_memory_ = false;  // a change was made while the place could not be used
  bool failure_reported_ = false;
  int retry_wait_ = 0;
  std::string notice_;
};

}  // namespace platform::storage
