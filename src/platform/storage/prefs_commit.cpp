// One turn of the preference store at its place: lock, read and mend, merge, write, unlock.
#include "platform/storage/prefs_commit.h"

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

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// Fills `out` from the last good generation, then from what this copy holds, for what the damaged
// text lost; returns the keys it restored, and leaves in `lost` the damaged keys it could not.
std::vector<std::string> restore_from_previous(Backend& backend, const ParseResult& current, const PreferenceMap& known,
                                               PreferenceMap& out, std::vector<std::string>& lost,
                                               std::vector<std::string>& log) {
  std::vector<std::string> restored;
  const LoadResult previous = backend.load_previous();
  ParseResult parsed;
  if (previous.status != LoadResult::Status::ok && known.empty()) {
    // Without it, a lost line whose key is unknown (a file of the first release, cut short) is
    // lost for good: say so, even though it cannot be named.
    for (const DroppedLine& d : current.dropped) {
      if (d.held_entry && d.key.empty()) {
        lost.push_back("an entry on line " + std::to_string(d.line));
        break;
      }
    }
  } else {
    parsed = parse_preferences(previous.text);
    if (!parsed.ok)
      log.push_back("the previous generation is damaged too (" + parsed.error + "); its sound lines are used");
  }
  for (const auto& [key, value] : parsed.values) {
    if (out.emplace(key, value).second) restored.push_back("\"" + escape_key(key) + "\"");
  }
  for (const auto& [key, value] : known) {
    if (out.emplace(key, value).second) restored.push_back("\"" + escape_key(key) + "\" (from memory)");
  }
  for (const auto& key : current.damaged_keys)
    if (!out.count(key)) lost.push_back("\"" + escape_key(key) + "\"");
  return restored;
}

}  // namespace

CommitOutcome commit_preferences(Backend& backend, const PreferenceMap& changes, const PreferenceMap& known) {
  CommitOutcome outcome;
  const std::string where = backend.describe();
  const Locked lock(backend);
  if (!lock.error().empty()) outcome.log.push_back(lock.error() + "; going on without the lock");

  LoadResult loaded = backend.load();
  bool mended = false;
  std::string problem;
  ParseResult parsed;
  switch (loaded.status) {
    case LoadResult::Status::missing:
      outcome.kind = CommitOutcome::Kind::fresh;
      break;
    case LoadResult::Status::refused:
      outcome.kind = CommitOutcome::Kind::unusable;
      outcome.log.push_back(where + " cannot be used: " + loaded.error + "; preferences are kept in memory only");
      outcome.notice = "Progress cannot be saved: something that is not a save file is in its place.";
      outcome.values = changes;
      return outcome;
    case LoadResult::Status::unreadable:
      problem = "cannot read " + where + " (" + loaded.error + ")";
      mended = true;
      break;
    case LoadResult::Status::ok:
      parsed = parse_preferences(loaded.text);
      if (parsed.ok) {
        outcome.values = std::move(parsed.values);
      } else {
        problem = where + " is damaged (" + parsed.error + ")";
        outcome.values = parsed.values;
        mended = true;
      }
      break;
  }

  if (mended) {
    for (const DroppedLine& d : parsed.dropped) {
      outcome.log.push_back("dropped line " + std::to_string(d.line) +
                            (d.key.empty() ? "" : " (\"" + escape_key(d.key) + "\")") + ": " + d.reason);
    }
    std::vector<std::string> lost;
    const std::vector<std::string> restored =
        restore_from_previous(backend, parsed, known, outcome.values, lost, outcome.log);
    const SetAsideResult aside = backend.set_aside();
    if (!aside.ok) {
      // Saving now would replace the only copy of the old data; better to lose this run's changes.
      outcome.kind = CommitOutcome::Kind::unusable;
      outcome.log.insert(outcome.log.begin(), problem + "; it could not be kept aside (" + aside.error +
                                                  "), so preferences are kept in memory only for this run");
      outcome.notice = "Your saved progress could not be read and cannot be saved this time.";
      for (const auto& [key, value] : changes) outcome.values[key] = value;
      return outcome;
    }
    outcome.kind = CommitOutcome::Kind::recovered;
    std::string summary =
        problem + "; kept it as " + aside.name + ", kept " + std::to_string(parsed.values.size()) + " sound entries";
    if (!restored.empty()) summary += ", restored " + join(restored);
    if (!lost.empty()) summary += ", lost " + join(lost);
    outcome.log.insert(outcome.log.begin(), summary);
    outcome.notice = lost.empty() ? "Your saved progress was damaged and has been restored."
                                  : "Part of your saved progress was damaged and could not be restored.";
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
  for (const auto& [key, value] : changes) outcome.values[key] = value;
  if (changes.empty() && !mended && filled == 0) return outcome;

  std::string text;
  format_preferences(outcome.values, text);
  outcome.wrote = true;
  const SaveResult saved = backend.save(text);
  outcome.saved = saved.ok;
  outcome.save_error = saved.error;
  return outcome;
}

}  // namespace platform::storage
