// The preference store: values in memory, the changes of a frame merged into the place at its end.
#include "platform/storage/preference_store.h"

#include "platform/storage/background_saver.h"
#include "platform/storage/file_backend.h"

namespace platform::storage {

// Keeps every value in memory and moves changes through three maps until the place holds them.
// set_int() records into values_ and changes_; hand_over() joins changes_ with the failed
// leftovers in unsaved_ into a numbered job, remembered in in_flight_. The job is committed at
// once or by the saver, and take_in() folds the outcome back, returning failed keys to unsaved_.
// For one key, changes_ is newer than in_flight_, where a higher id is newer.
PreferenceStore::PreferenceStore(Reporter reporter) : reporter_(std::move(reporter)) {}

PreferenceStore::~PreferenceStore() {
  flush_and_wait();
  saver_.reset();
}

void PreferenceStore::report(std::string_view message) const {
  if (reporter_ && !message.empty()) reporter_(message);
}

void PreferenceStore::add_notice(std::string_view sentence) {
  // Only the pending text is searched, so a sentence can be queued again once taken;
  // failure_reported_ is what stops a lasting failure from repeating its own.
  if (sentence.empty() || notice_.find(sentence) != std::string::npos) return;
  if (!notice_.empty()) notice_ += ' ';
  notice_ += sentence;
}

std::string PreferenceStore::take_notice() {
  std::string out;
  out.swap(notice_);
  return out;
}

OpenStatus PreferenceStore::open(const std::filesystem::path& directory, Saving saving) {
  return open(std::make_unique<FileBackend>(directory), saving);
}

OpenStatus PreferenceStore::open(std::unique_ptr<Backend> backend, Saving saving) {
  flush_and_wait();
  saver_.reset();
  backend_ = std::move(backend);
  values_.clear();
  changes_.clear();
  unsaved_.clear();
  in_flight_.clear();
  lost_.clear();
  writable_ = false;
  kept_in_memory_ = false;
  failure_reported_ = false;
  retry_wait_ = 0;

  OpenStatus status;
  const PrepareResult prepared = backend_->prepare();
  status.message = prepared.note;
  const auto add = [&](const std::string& line) {
    if (line.empty()) return;
    if (!status.message.empty()) status.message += "; ";
    status.message += line;
  };
  if (!prepared.ok) {
    status.kind = OpenStatus::Kind::unusable;
    add("preferences are kept in memory only for this run");
    add_notice("Progress cannot be saved: the save folder cannot be used.");
    report(status.message);
    return status;
  }

  CommitOutcome outcome = commit_preferences(*backend_, {}, {}, kinds_);
  values_ = outcome.values;
  lost_.insert(outcome.lost_keys.begin(), outcome.lost_keys.end());
  for (const auto& line : outcome.log) add(line);
  add_notice(outcome.notice);
  switch (outcome.kind) {
    case CommitOutcome::Kind::loaded:
      status.kind = OpenStatus::Kind::loaded;
      break;
    case CommitOutcome::Kind::fresh:
      status.kind = OpenStatus::Kind::fresh;
      break;
    case CommitOutcome::Kind::recovered:
      status.kind = OpenStatus::Kind::recovered;
      break;
    case CommitOutcome::Kind::unusable:
      status.kind = OpenStatus::Kind::unusable;
      break;
  }
  writable_ = status.kind != OpenStatus::Kind::unusable;
  if (outcome.wrote && !outcome.saved) {
    // The mended values could not be written back: they are saved with the next changes.
    // Values read, not changes: another copy's change of one since wins, and adds nothing.
    for (const auto& [key, value] : values_) unsaved_[key] = Change{value, value};
    failure_reported_ = true;
    add("cannot save the mended preferences to " + backend_->describe() + " (" + outcome.save_error +
        "); they are kept in memory and saved when that works again");
    add_notice("Progress cannot be saved right now; the game keeps trying.");
  }
  report(status.message);
#ifndef __EMSCRIPTEN__
  // The page has no threads of its own; its saves are a few small setItem calls anyway.
  if (writable_ && saving == Saving::background) saver_ = std::make_unique<BackgroundSaver>(*backend_);
#else
  (void)saving;
#endif
  return status;
}

std::int32_t PreferenceStore::get_int(std::string_view key, std::int32_t default_value) const {
  const auto it = values_.find(key);
  return it == values_.end() ? default_value : it->second;
}

bool PreferenceStore::has(std::string_view key) const { return values_.find(key) != values_.end(); }

bool PreferenceStore::lost(std::string_view key) const { return lost_.find(key) != lost_.end(); }

void PreferenceStore::set_merge_kind(std::string_view key, MergeKind kind) {
  const auto it = kinds_.find(key);
  if (it == kinds_.end()) {
    kinds_.emplace(std::string(key), kind);
  } else {
    it->second = kind;
  }
}

void PreferenceStore::set_int(std::string_view key, std::int32_t value) {
  const auto it = values_.find(key);
  std::optional<std::int32_t> before;
  if (it == values_.end()) {
    values_.emplace(std::string(key), value);
  } else if (it->second != value) {
    before = it->second;
    it->second = value;
  } else {
    return;  // unchanged: nothing to save
  }
  if (!lost_.empty()) {
    if (const auto l = lost_.find(key); l != lost_.end()) lost_.erase(l);
  }
  if (const auto c = changes_.find(key); c != changes_.end()) {
    c->second.value = value;
  } else {
    changes_.emplace(std::string(key), Change{value, before});
  }
}

bool PreferenceStore::saved() const {
  return !kept_in_memory_ && changes_.empty() && unsaved_.empty() && in_flight_.empty();
}

void PreferenceStore::keep_in_memory() {
  if (changes_.empty()) return;
  // Stays set until the next open(), so saved() remains false although changes_ is emptied here.
  kept_in_memory_ = true;
  changes_.clear();  // the values hold; there is nowhere to save them
}

void PreferenceStore::collect_finished() {
  if (!saver_) return;
  // One outcome may settle several jobs: take_in() treats each id up to last_job as finished.
  for (auto& finished : saver_->take_finished()) take_in(finished.last_job, finished.outcome);
}

void PreferenceStore::flush() {
  // Comes first so that a failed job is back in unsaved_, with the retry wait set, before
  // hand_over() decides what to send.
  collect_finished();
  if (!backend_ || !writable_) return keep_in_memory();
  hand_over(false);
}

bool PreferenceStore::flush_and_wait() {
  collect_finished();
  // Forcing skips the retry wait but gives one try only; if it fails, the values return to
  // unsaved_ and the result is false.
  if (backend_ && writable_) hand_over(true);
  if (saver_) {
    saver_->wait_idle();
    collect_finished();
  }
  if (!writable_) keep_in_memory();
  return saved();
}

void PreferenceStore::hand_over(bool force) {
  if (retry_wait_ > 0 && !force) {
    --retry_wait_;
    return;  // changes wait with the failed ones
  }
  // Another copy's save (a second tab) is taken in by a turn with nothing to write.
  const bool elsewhere = !saver_ && backend_->changed_elsewhere();
  if (changes_.empty() && unsaved_.empty() && !elsewhere) return;

  ChangeMap job = std::move(unsaved_);
  unsaved_.clear();
  for (auto& [key, change] : changes_) add_change(job, key, change);
  changes_.clear();
  const std::uint64_t id = next_job_++;
  in_flight_.emplace(id, job);
  if (saver_) {
    saver_->submit(id, std::move(job), values_, kinds_);
    return;
  }
  CommitOutcome outcome = commit_preferences(*backend_, job, values_, kinds_);
  take_in(id, outcome);
}

void PreferenceStore::take_in(std::uint64_t last_job, CommitOutcome& outcome) {
  const bool failed = outcome.kind == CommitOutcome::Kind::unusable || (outcome.wrote && !outcome.saved);
  // A failure goes on being tried; it is told once, until a save works again.
  if (!(failed && failure_reported_)) {
    std::string lines;
    for (const auto& line : outcome.log) lines += (lines.empty() ? "" : "; ") + line;
    report(lines);
    add_notice(outcome.notice);
  }

  // Keys changed here after these jobs keep their newer value, in memory and in the later jobs.
  const auto handed_later = [&](const std::string& key) {
    if (changes_.count(key)) return true;
    for (auto it = in_flight_.upper_bound(last_job); it != in_flight_.end(); ++it)
      if (it->second.count(key)) return true;
    return false;
  };
  const auto changed_later = [&](const std::string& key) { return unsaved_.count(key) || handed_later(key); };

  if (failed) {
    // A later job's change of an added key (points) was measured from this one's value, which
    // never reached the place: this change is tried again too, so both gains count. For the
    // other kinds the later value is all that matters.
    const auto added = [&](const std::string& key) {
      const auto k = kinds_.find(key);
      return k != kinds_.end() && k->second == MergeKind::added;
    };
    for (auto it = in_flight_.begin(); it != in_flight_.end() && it->first <= last_job; ++it)
      for (const auto& [key, change] : it->second)
        if (!handed_later(key) || added(key)) add_change(unsaved_, key, change);
    retry_wait_ = k_retry_flushes;
    if (!failure_reported_) {
      failure_reported_ = true;
      const std::string why =
          outcome.kind == CommitOutcome::Kind::unusable ? "the place cannot be used" : outcome.save_error;
      report("cannot save preferences to " + backend_->describe() + " (" + why +
             "); values are kept in memory and saving is tried again shortly");
      if (outcome.notice.empty()) add_notice("Progress cannot be saved right now; the game keeps trying.");
    }
  } else if (outcome.saved && failure_reported_) {
    failure_reported_ = false;
    report("saving preferences to " + backend_->describe() + " works again; every value is saved");
  }

  for (const auto& [key, value] : outcome.values)
    if (!changed_later(key)) values_[key] = value;
  // What the place says is lost, less what this copy has written since.
  lost_.clear();
  for (const auto& key : outcome.lost_keys)
    if (!changed_later(key)) lost_.insert(key);
  in_flight_.erase(in_flight_.begin(), in_flight_.upper_bound(last_job));
}

}  // namespace platform::storage
