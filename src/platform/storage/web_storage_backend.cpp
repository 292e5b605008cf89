// The preference text in one Web Storage entry.
#include "platform/storage/web_storage_backend.h"

namespace platform::storage {

WebStorageBackend::WebStorageBackend(std::unique_ptr<WebStorageArea> area, std::string key)
    : area_(std::move(area)), key_(std::move(key)) {}

PrepareResult WebStorageBackend::prepare() {
  PrepareResult result;
  if (std::string error = area_->probe(); !error.empty()) {
    result.ok = false;
    result.note = "the page's " + area_->describe() + " cannot be used (" + error + ")";
  }
  return result;
}

LoadResult WebStorageBackend::load() { return load_item(key_); }

LoadResult WebStorageBackend::load_previous() {
  LoadResult result = load_item(key_ + ".prev");
  if (result.status != LoadResult::Status::ok) return LoadResult{};
  return result;
}

LoadResult WebStorageBackend::load_item(const std::string& key) {
  LoadResult result;
  WebStorageArea::Item item = area_->get_item(key);
  switch (item.status) {
    case WebStorageArea::Item::Status::missing:
      break;
    case WebStorageArea::Item::Status::refused:
      result.status = LoadResult::Status::unreadable;
      result.error = item.error;
      break;
    case WebStorageArea::Item::Status::ok:
      result.status = LoadResult::Status::ok;
      result.text = std::move(item.text);
      break;
  }
  return result;
}

SaveResult WebStorageBackend::save(std::string_view text) {
  SaveResult result;
  // The entry in force becomes the previous generation. Without room for it the older previous
  // one stays (a failed setItem changes nothing) and the save still goes on.
  if (WebStorageArea::Item current = area_->get_item(key_); current.status == WebStorageArea::Item::Status::ok) {
    (void)area_->set_item(key_ + ".prev", current.text);
  }
  result.error = area_->set_item(key_, text);
  result.ok = result.error.empty();
  return result;
}

SetAsideResult WebStorageBackend::set_aside() {
  SetAsideResult result;
  WebStorageArea::Item damaged = area_->get_item(key_);
  if (damaged.status == WebStorageArea::Item::Status::refused) {
    // What cannot be read cannot be copied; removing it would lose it.
    result.error = damaged.error;
    return result;
  }
  if (damaged.status == WebStorageArea::Item::Status::missing) {
    result.ok = true;
    result.name = key_ + " (already gone)";
    return result;
  }
  for (int n = 1; n <= k_max_set_aside; ++n) {
    const std::string name = key_ + ".damaged-" + std::to_string(n);
    const WebStorageArea::Item taken = area_->get_item(name);
    if (taken.status == WebStorageArea::Item::Status::refused) {
      result.error = taken.error;
      return result;
    }
    if (taken.status == WebStorageArea::Item::Status::ok) continue;
    // Copy first, remove after: a failure in between leaves two copies, never none.
    if (std::string error = area_->set_item(name, damaged.text); !error.empty()) {
      result.error = "cannot copy it to " + name + ": " + error;
      return result;
    }
    area_->remove_item(key_);
    result.ok = true;
    result.name = area_->describe() + " \"" + name + "\"";
    return result;
  }
  result.error = "every name up to " + key_ + ".damaged-" + std::to_string(k_max_set_aside) + " is taken";
  return result;
}

std::string WebStorageBackend::describe() const { return area_->describe() + " \"" + key_ + "\""; }

}  // namespace platform::storage
