// The preference store: the game's saved state, a map from text key to 32-bit signed integer.
// Reads come from memory; every write that changes a value saves the whole map at once through a
// backend, which replaces the saved text atomically. Saved data that is damaged or cannot be read
// is kept aside and reported, and the store starts empty, so the game starts from its defaults.
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/storage/prefs_format.h"
#include "platform/storage/storage_backend.h"

namespace platform::storage {

struct OpenStatus {
  enum class Kind {
    loaded,     // the saved values were read
    fresh,      // nothing was saved yet; the store is empty
    recovered,  // the saved data was damaged or unreadable, was kept aside, and the store is empty
    unusable,   // the place cannot be used (or damaged data could not be moved aside, and saving
                // over it would destroy it): the store is empty and keeps values in memory only
  };
  Kind kind = Kind::fresh;
  // What the host should log; empty when there is nothing to say. The same text goes to the
  // store's reporter.
  std::string message;
};

class PreferenceStore {
 public:
  // Receives one line of text for each problem worth logging: damaged data set aside, a save that
  // failed, saving that works again. Called from inside open() and set_int().
  using Reporter = std::function<void(std::string_view message)>;

  explicit PreferenceStore(Reporter reporter = {});

  // Called once at start-up (again only to start over): reads `directory`/prefs.txt, creating
  // the directory if it is missing. Replaces every value held so far.
  OpenStatus open(const std::filesystem::path& directory);
  // The same with any backend (the browser's storage, memory in the simulator and in tests).
  OpenStatus open(std::unique_ptr<Backend> backend);

  // The value saved under `key`, or `default_value` if the key was never written. Any key text is
  // valid. Never allocates.
  std::int32_t get_int(std::string_view key, std::int32_t default_value) const;

  // Stores `value` under `key` and saves the whole map before returning. Any key text is valid
  // (newlines, '=', bytes of any kind are escaped in the file). Returns whether the saved copy now
  // holds every value; when saving fails the value still holds in memory, later reads return it,
  // the failure is reported (once, until a save works again) and the next write retries.
  // Before open() values are held in memory only.
  bool set_int(std::string_view key, std::int32_t value);

  // Whether `key` was ever written (for tools; the game reads with defaults instead).
  bool has(std::string_view key) const;

  // Every value, sorted by key (for tools and tests).
  const PreferenceMap& values() const { return values_; }

  // Whether the saved copy holds every value in memory.
  bool saved() const { return !unsaved_; }

  // The backend given to or made by open(); null before it.
  Backend* backend() const { return backend_.get(); }

 private:
  void report(std::string_view message) const;
  bool save();

  Reporter reporter_;
  std::unique_ptr<Backend> backend_;
  PreferenceMap values_;
  std::string text_;  // reused for every save
  bool writable_ = false;
  bool unsaved_ = false;
  bool failure_reported_ = false;
};

}  // namespace platform::storage
