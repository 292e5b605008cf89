// One turn of the preference store at its place: lock it, read what is there and mend it, lay
// this copy's changes over it, write the result, unlock. The same turn opens the store (with no
// changes) and saves it, on the main thread or on the saving thread, so that two copies of the
// game on one place merge key by key instead of rolling each other back: a key that both copies
// changed since this one last read it is merged by its kind (points add both gains, levels and
// unlocks keep the higher value, settings the later one).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/prefs_format.h"
#include "platform/storage/storage_backend.h"

namespace platform::storage {

// How a key that two copies of the game changed at once is merged.
enum class MergeKind {
  later,   // the value saved last wins (settings, the chosen character)
  added,   // both changes count: the saved value moves by this copy's change (points)
  higher,  // the higher value wins (levels reached, characters unlocked)
};
using MergeKinds = std::map<std::string, MergeKind, std::less<>>;

// One key this copy changed: its new value, and the value it had when this copy last read it
// (empty when the key was not there), from which the change is told apart from another copy's.
struct Change {
  std::int32_t value = 0;
  std::optional<std::int32_t> base;
};
using ChangeMap = std::map<std::string, Change, std::less<>>;

// Lays a later change of a key over an earlier one not saved yet: the later value, measured
// from the earlier base.
void add_change(ChangeMap& into, const std::string& key, const Change& later);

struct CommitOutcome {
  enum class Kind {
    loaded,     // the place held a sound text (or nothing: see `fresh`)
    fresh,      // nothing was saved there yet
    recovered,  // the text was damaged, unreadable or gone: it was kept aside and mended
    unusable,   // the place cannot be used: nothing was written
  };
  Kind kind = Kind::loaded;
  // Every value the place holds after this turn (the changes included, whether or not the
  // write succeeded), to be adopted by the caller for keys it has not changed since.
  PreferenceMap values;
  // Keys the saved text shows were there but whose value nothing could restore.
  std::vector<std::string> lost_keys;
  bool wrote = false;      // a save was attempted
  bool saved = false;      // the place now holds `values`
  std::string save_error;  // why the save failed, when wrote && !saved
  // Lines for the log: what was found damaged, what was dropped, restored or lost.
  std::vector<std::string> log;
  // One plain sentence for the player when progress was restored or lost; else empty.
  std::string notice;
};

// Dropped lines named one by one in the log, per turn; the rest are counted.
inline constexpr std::size_t k_logged_dropped_lines = 20;

// Runs one turn against `backend` (already prepared). With no `changes` the text is only written
// when it had to be mended. `known` is what this copy of the game holds (empty at start-up): when
// the text is damaged it mends what the copies and the previous generation cannot. `kinds` says
// how keys merge; a key not named there merges as `later`.
CommitOutcome commit_preferences(Backend& backend, const ChangeMap& changes, const PreferenceMap& known = {},
                                 const MergeKinds& kinds = {});

}  // namespace platform::storage
