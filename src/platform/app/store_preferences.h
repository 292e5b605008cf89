// The preference store (platform::storage) as the world's Preferences service, for every host:
// reads come from the store's memory, each write is saved at once.
#pragma once

#include "platform/core/services.h"
#include "platform/storage/preference_store.h"

namespace platform::app {

class StorePreferences final : public core::Preferences {
 public:
  // `store` must outlive this; it may be opened (or reopened) at any time.
  explicit StorePreferences(storage::PreferenceStore& store) : store_(store) {}

  int get_int(const std::string& key, int fallback) override { return store_.get_int(key, fallback); }
  void set_int(const std::string& key, int value) override { store_.set_int(key, value); }
  bool has(const std::string& key) override { return store_.has(key); }

 private:
  storage::PreferenceStore& store_;
};

}  // namespace platform::app
