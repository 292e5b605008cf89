// One turn of the preference store at its place: lock it, read what is there and mend it, lay
// this copy's changes over it, write the result, unlock. The same turn opens the store (with no
// changes) and saves it, on the main thread or on the saving thread, so that two copies of the
// game on one place merge key by key instead of rolling each other back.
#pragma once

#include <string>
#include <vector>

#include "platform/storage/prefs_format.h"
#include "platform/storage/storage_backend.h"

namespace platform::storage {

struct CommitOutcome {
  enum class Kind {
    loaded,     // the place held a sound text (or nothing: see `fresh`)
    fresh,      // nothing was saved there yet
    recovered,  // the text was damaged or unreadable: it was kept aside and mended
    unusable,   // the place cannot be used: nothing was written
  };
  Kind kind = Kind::loaded;
  // Every value the place holds after this turn (the changes included, whether or not the
  // write succeeded), to be adopted by the caller for keys it has not changed since.
  PreferenceMap values;
  bool wrote = false;      // a save was attempted
  bool saved = false;      // the place now holds `values`
  std::string save_error;  // why the save failed, when wrote && !saved
  // Lines for the log: what was found damaged, what was dropped, restored or lost.
  std::vector<std::string> log;
  // One plain sentence for the player when progress was restored or lost; else empty.
  std::string notice;
};

// Runs one turn against `backend` (already prepared). With no `changes` the text is only written
// when it had to be mended. `known` is what this copy of the game holds (empty at start-up): when
// the text is damaged it mends what the previous generation cannot.
CommitOutcome commit_preferences(Backend& backend, const PreferenceMap& changes, const PreferenceMap& known = {});

}  // namespace platform::storage
