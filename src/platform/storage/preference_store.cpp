// The preference store: values in memory, the whole map saved through a backend at every change.
#include "platform/storage/preference_store.h"

#include "platform/storage/file_backend.h"

namespace platform::storage {

PreferenceStore::PreferenceStore(Reporter reporter) : reporter_(std::move(reporter)) {}

void PreferenceStore::report(std::string_view message) const {
  if (reporter_ && !message.empty()) reporter_(message);
}

OpenStatus PreferenceStore::open(const std::filesystem::path& directory) {
  return open(std::make_unique<FileBackend>(directory));
}

OpenStatus PreferenceStore::open(std::unique_ptr<Backend> backend) {
  backend_ = std::move(backend);
  values_.clear();
  writable_ = false;
  unsaved_ = false;
  failure_reported_ = false;

  OpenStatus status;
  const std::string where = backend_->describe();
  const auto finish = [&](OpenStatus::Kind kind, const std::string& message) {
    status.kind = kind;
    if (!status.message.empty() && !message.empty()) status.message += "; ";
    status.message += message;
    report(status.message);
    return status;
  };

  const PrepareResult prepared = backend_->prepare();
  status.message = prepared.note;
  if (!prepared.ok) {
    return finish(OpenStatus::Kind::unusable, "preferences are kept in memory only for this run");
  }

  LoadResult loaded = backend_->load();
  std::string problem;
  if (loaded.status == LoadResult::Status::missing) {
    writable_ = true;
    return finish(OpenStatus::Kind::fresh, "");
  }
  if (loaded.status == LoadResult::Status::unreadable) {
    problem = "cannot read " + where + " (" + loaded.error + ")";
  } else {
    ParseResult parsed = parse_preferences(loaded.text);
    if (parsed.ok) {
      values_ = std::move(parsed.values);
      writable_ = true;
      return finish(OpenStatus::Kind::loaded, "");
    }
    problem = where + " is damaged (" + parsed.error + ")";
  }

  const SetAsideResult aside = backend_->set_aside();
  if (!aside.ok) {
    // Saving now would replace the only copy of the old data; better to lose this run's changes.
    return finish(OpenStatus::Kind::unusable, problem + "; it could not be kept aside (" + aside.error +
                                                  "), so preferences are kept in memory only for this run");
  }
  writable_ = true;
  return finish(OpenStatus::Kind::recovered, problem + "; kept it as " + aside.name + " and started from the defaults");
}

std::int32_t PreferenceStore::get_int(std::string_view key, std::int32_t default_value) const {
  const auto it = values_.find(key);
  return it == values_.end() ? default_value : it->second;
}

bool PreferenceStore::has(std::string_view key) const { return values_.find(key) != values_.end(); }

bool PreferenceStore::set_int(std::string_view key, std::int32_t value) {
  const auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), value);
  } else if (it->second != value) {
    it->second = value;
  } else if (!unsaved_) {
    return true;  // nothing changed and everything is saved: no need to touch the disk
  }
  unsaved_ = true;
  return save();
}

bool PreferenceStore::save() {
  if (!backend_ || !writable_) return false;
  format_preferences(values_, text_);
  const SaveResult result = backend_->save(text_);
  if (result.ok) {
    unsaved_ = false;
    if (failure_reported_) {
      failure_reported_ = false;
      report("saving preferences to " + backend_->describe() + " works again; every value is saved");
    }
    return true;
  }
  // A store that cannot save would otherwise log at every change; once until it recovers is enough.
  if (!failure_reported_) {
    failure_reported_ = true;
    report("cannot save preferences to " + backend_->describe() + " (" + result.error +
           "); values are kept in memory and saving is retried at the next change");
  }
  return false;
}

}  // namespace platform::storage
