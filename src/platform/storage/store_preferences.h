// The preference store as the world's preference service: what a host hands to
// World::set_prefs so that the game's reads and writes reach the saved file.
#pragma once

#include "platform/core/services.h"
#include "platform/storage/preference_store.h"

namespace platform::storage {

class StorePreferences final : public core::Preferences {
 public:
  // `store` must outlive this object; it is normally opened before the first scene loads.
  explicit StorePreferences(PreferenceStore& store) : store_(store) {}

  int get_int(const std::string& key, int fallback) override { return store_.get_int(key, fallback); }
  void set_int(const std::string& key, int value) override { store_.set_int(key, value); }
  bool has(const std::string& key) override { return store_.has(key); }

 private:
  PreferenceStore& store_;
};

}  // namespace platform::storage
