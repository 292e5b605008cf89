// The preference store as the world's preference service, for every host: what a host hands to
// World::set_prefs so that the game's reads and writes reach the saved file. Reads come from the
// store's memory; the world's end of frame saves the frame's writes.
#pragma once

#include "platform/core/services.h"
#include "platform/storage/preference_store.h"

namespace platform::storage {

class StorePreferences final : public core::Preferences {
 public:
  // `store` must outlive this; it may be opened (or reopened) at any time.
  explicit StorePreferences(PreferenceStore& store) : store_(store) {}

  int get_int(const std::string& key, int fallback) override { return store_.get_int(key, fallback); }
  void set_int(const std::string& key, int value) override { store_.set_int(key, value); }
  bool has(const std::string& key) override { return store_.has(key); }
  void end_frame() override { store_.flush(); }
  std::string take_notice() override { return store_.take_notice(); }
  bool lost(const std::string& key) override { return store_.lost(key); }
  void set_merge(const std::string& key, Merge kind) override {
    store_.set_merge_kind(key, kind == Merge::added    ? MergeKind::added
                               : kind == Merge::higher ? MergeKind::higher
                                                       : MergeKind::later);
  }

 private:
  PreferenceStore& store_;
};

}  // namespace platform::storage
