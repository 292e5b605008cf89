// One turn of the preference store at its place: lock, read and mend, merge, write, unlock.
#include "platform/storage/prefs_commit.h"

#include <algorithm>

namespace platform::storage {
namespace {

// Holds the backend's lock for one turn.
class Locked {
 public:
  explicit Locked(Backend& backend) : backend_(backend), error_(backend.lock()) {}
  ~Locked() {
    if (error_.empty()) backend_.unlock();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  const std::string& error() const { return error_; }

 private:
  Backend& backend_;
  std::string error_;
};

// The first few items by name, the rest counted: a whole file restored is one short line.
std::string join(const std::vector<std::string>& items) {
  constexpr std::size_t k_named = 10;
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < k_named; ++i) {
    if (!out.empty()) out += ", ";
    out += items[i];
  }
  if (items.size() > k_named) out += " and " + std::to_string(items.size() - k_named) + " more";
  return out;
}

std::string quoted(const std::string& key) { return "\"" + escape_key(key) + "\""; }

// A text that a backend handed back, parsed; empty values when there was none.
struct Spare {
  const char* name;  // for the log: "its copy", "the previous generation"
  LoadResult loaded;
  ParseResult parsed;
  bool present() const { return loaded.status == LoadResult::Status::ok; }
};

Spare read_spare(const char* name, LoadResult loaded) {
  Spare s{name, std::move(loaded), {}};
  if (s.present()) s.parsed = parse_preferences(s.loaded.text);
  return s;
}

// Fills `out` from the spares (the second copy of the text, then the last good generation), then
// from what this copy holds, for what the damaged text lost; returns the keys it restored, and
// leaves in `lost` the damaged keys it could not.
std::vector<std::string> restore(const std::vector<Spare>& spares, const ParseResult& current,
                                 const PreferenceMap& known, PreferenceMap& out, std::vector<std::string>& lost,
                                 std::vector<std::string>& log) {
  std::vector<std::string> restored;
  const bool any_spare = std::any_of(spares.begin(), spares.end(), [](const Spare& s) { return s.present(); });
  if (!any_spare && known.empty()) {
    // Without them, a lost line whose key is unknown (a file of the first release, cut short) is
    // lost for good: say so, even though it cannot be named.
    for (const DroppedLine& d : current.dropped) {
      if (d.held_entry && d.key.empty()) {
        lost.push_back("an entry on line " + std::to_string(d.line));
        break;
      }
    }
  }
  for (const Spare& s : spares) {
    if (!s.present()) continue;
    if (!s.parsed.ok)
      log.push_back(std::string(s.name) + " is damaged too (" + s.parsed.error + "); its sound lines are used");
    for (const auto& [key, value] : s.parsed.values)
      if (out.emplace(key, value).second) restored.push_back(quoted(key) + " (from " + s.name + ")");
  }
  for (const auto& [key, value] : known) {
    if (out.emplace(key, value).second) restored.push_back(quoted(key) + " (from memory)");
  }
  return restored;
}

std::int32_t merged(MergeKind kind, const std::optional<std::int32_t>& saved, const Change& change) {
  // Nobody else changed it (or the place lost it): this copy's value stands.
  if (!saved || saved == change.base) return change.value;
  // Not changed here after all (a value read and written back): what is saved stands.
  if (change.base == change.value) return *saved;
  switch (kind) {
    case MergeKind::later:
      return change.value;
    case MergeKind::higher:
      return std::max(*saved, change.value);
    case MergeKind::added: {
      // Wrapping, as the game's own additions of points wrap.
      const auto gain = static_cast<std::uint32_t>(change.value) - static_cast<std::uint32_t>(change.base.value_or(0));
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(*saved) + gain);
    }
  }
  return change.value;
}

void log_dropped(const ParseResult& parsed, std::vector<std::string>& log) {
  std::size_t shown = 0;
  for (const DroppedLine& d : parsed.dropped) {
    if (shown == k_logged_dropped_lines) break;
    log.push_back("dropped line " + std::to_string(d.line) + (d.key.empty() ? "" : " (" + quoted(d.key) + ")") +
                  ": " + d.reason);
    ++shown;
  }
  if (parsed.dropped.size() > shown)
    log.push_back("and " + std::to_string(parsed.dropped.size() - shown) + " more dropped lines");
}

}  // namespace

void add_change(ChangeMap& into, const std::string& key, const Change& later) {
  const auto it = into.find(key);
  if (it == into.end()) {
    into.emplace(key, later);
  } else {
    it->second.value = later.value;
  }
}

CommitOutcome commit_preferences(Backend& backend, const ChangeMap& changes, const PreferenceMap& known,
                                 const MergeKinds& kinds) {
  CommitOutcome outcome;
  const std::string where = backend.describe();
  const Locked lock(backend);
  if (!lock.error().empty()) outcome.log.push_back(lock.error() + "; going on without the lock");

  LoadResult loaded = backend.load();
  bool mended = false;
  bool gone = false;            // the text itself is not there, but a copy of it is
  bool copy_behind = false;     // the text is sound, its second copy is not the same
  std::string problem;
  ParseResult parsed;
  std::vector<Spare> spares;
  const auto read_spares = [&] {
    spares.push_back(read_spare("its copy", backend.load_copy()));
    spares.push_back(read_spare("the previous generation", backend.load_previous()));
  };
  switch (loaded.status) {
    case LoadResult::Status::missing:
      // Gone (deleted, or a link to nowhere) while its copies are still there: they are restored,
      // not taken for a fresh start.
      read_spares();
      if (std::any_of(spares.begin(), spares.end(), [](const Spare& s) { return s.present(); })) {
        problem = where + " is missing";
        mended = gone = true;
      } else {
        outcome.kind = CommitOutcome::Kind::fresh;
      }
      break;
    case LoadResult::Status::refused:
      outcome.kind = CommitOutcome::Kind::unusable;
      outcome.log.push_back(where + " cannot be used: " + loaded.error + "; preferences are kept in memory only");
      outcome.notice = "Progress cannot be saved: something that is not a save file is in its place.";
      for (const auto& [key, change] : changes) outcome.values[key] = change.value;
      return outcome;
    case LoadResult::Status::unreadable:
      problem = "cannot read " + where + " (" + loaded.error + ")";
      mended = true;
      read_spares();
      break;
    case LoadResult::Status::ok:
      parsed = parse_preferences(loaded.text);
      if (parsed.ok) {
        outcome.values = std::move(parsed.values);
        if (backend.keeps_copy()) {
          const LoadResult copy = backend.load_copy();
          copy_behind = copy.status != LoadResult::Status::ok || copy.text != loaded.text;
          // A file of the first release has none yet; one that differs was damaged, or a save
          // ended before it.
          if (copy_behind && copy.status != LoadResult::Status::missing)
            outcome.log.push_back("the copy of " + where + " is not the same; it is written again");
        }
      } else {
        problem = where + " is damaged (" + parsed.error + ")";
        outcome.values = parsed.values;
        mended = true;
        read_spares();
      }
      break;
  }

  if (mended) {
    log_dropped(parsed, outcome.log);
    std::vector<std::string> lost;
    const std::vector<std::string> restored = restore(spares, parsed, known, outcome.values, lost, outcome.log);
    for (const auto& key : parsed.damaged_keys) {
      if (outcome.values.count(key)) continue;
      lost.push_back(quoted(key));
      outcome.lost_keys.push_back(key);
    }
    std::string kept_as;
    if (!gone) {
      const SetAsideResult aside = backend.set_aside();
      if (!aside.ok) {
        // Saving now would replace the only copy of the old data; better to lose this run's changes.
        outcome.kind = CommitOutcome::Kind::unusable;
        outcome.log.insert(outcome.log.begin(), problem + "; it could not be kept aside (" + aside.error +
                                                    "), so preferences are kept in memory only for this run");
        outcome.notice = "Your saved progress could not be read and cannot be saved this time.";
        for (const auto& [key, change] : changes) outcome.values[key] = change.value;
        return outcome;
      }
      kept_as = "; kept it as " + aside.name + ", kept " + std::to_string(parsed.values.size()) + " sound entries";
    }
    outcome.kind = CommitOutcome::Kind::recovered;
    std::string summary = problem + kept_as;
    if (!restored.empty()) summary += ", restored " + join(restored);
    if (!lost.empty()) summary += ", lost " + join(lost);
    outcome.log.insert(outcome.log.begin(), summary);
    outcome.notice = !lost.empty() ? "Part of your saved progress was damaged and could not be restored."
                     : gone        ? "Your saved progress was missing and has been restored."
                                   : "Your saved progress was damaged and has been restored.";
  }

  // No key is ever deleted, so a key this copy holds that the place lacks was lost there (the
  // file removed, or replaced by something else meanwhile): it is written back.
  std::size_t filled = 0;
  for (const auto& [key, value] : known)
    if (!changes.count(key)) filled += outcome.values.emplace(key, value).second ? 1 : 0;
  if (filled > 0 && !mended) {
    outcome.log.push_back(where + " lacked " + std::to_string(filled) +
                          " of the values this copy holds; they are written back");
  }
  // Keys lost here or in an earlier turn stay marked in the text until they are written again.
  for (const auto& key : parsed.lost) outcome.lost_keys.push_back(key);
  for (const Spare& spare : spares)
    for (const auto& key : spare.parsed.lost) outcome.lost_keys.push_back(key);
  std::sort(outcome.lost_keys.begin(), outcome.lost_keys.end());
  outcome.lost_keys.erase(std::unique(outcome.lost_keys.begin(), outcome.lost_keys.end()), outcome.lost_keys.end());
  std::erase_if(outcome.lost_keys, [&](const std::string& key) {
    return changes.count(key) != 0 || outcome.values.count(key) != 0;
  });
  for (const auto& [key, change] : changes) {
    const auto saved = outcome.values.find(key);
    const auto kind = kinds.find(key);
    outcome.values[key] = merged(kind == kinds.end() ? MergeKind::later : kind->second,
                                 saved == outcome.values.end() ? std::nullopt : std::optional(saved->second), change);
  }
  if (changes.empty() && !mended && filled == 0) {
    if (copy_behind) {
      // The copy alone: the text in force stays, and so does the previous generation.
      const SaveResult copied = backend.save_copy(loaded.text);
      if (!copied.ok) outcome.log.push_back("cannot write the copy of " + where + ": " + copied.error);
    }
    return outcome;
  }

  std::string text;
  format_preferences(outcome.values, text, outcome.lost_keys);
  outcome.wrote = true;
  const SaveResult saved = backend.save(text);
  outcome.saved = saved.ok;
  outcome.save_error = saved.error;
  return outcome;
}

}  // namespace platform::storage
