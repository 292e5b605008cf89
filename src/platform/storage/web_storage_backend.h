// The preference text in the browser: one entry of the page's local storage (the Web Storage
// API) holds the whole text, under the key "tapdrift.prefs". One setItem replaces the entry as a
// whole, so a reader (or the next visit, after the tab was killed at any moment) sees either the
// old text or the new one. The text it replaced stays under "tapdrift.prefs.prev", the last good
// generation. Damaged data is kept under "tapdrift.prefs.damaged-N".
//
// Two tabs of the game share the entry: each save re-reads it and writes back only what this tab
// changed, all in one turn of the tab's event loop, and a tab re-reads the entry when the browser
// tells it (the storage event) that another tab saved.
//
// The backend talks to a WebStorageArea, the shape of the browser's Storage object; the web host
// hands it the page's localStorage, tests a map in memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/storage/storage_backend.h"

namespace platform::storage {

// getItem, setItem and removeItem of a Web Storage area. Browsers refuse access with an error
// (storage turned off, a private window that allows none, a full quota): each call says so.
class WebStorageArea {
 public:
  struct Item {
    enum class Status { missing, ok, refused };
    Status status = Status::missing;
    std::string text;   // when ok
    std::string error;  // when refused
  };

  virtual ~WebStorageArea() = default;
  // Whether the area can be reached at all; "" or why not.
  virtual std::string probe() = 0;
  virtual Item get_item(std::string_view key) = 0;
  // "" once the entry holds `value`, else why not (the entry then keeps what it held).
  virtual std::string set_item(std::string_view key, std::string_view value) = 0;
  virtual void remove_item(std::string_view key) = 0;
  // The area's name for log lines ("localStorage").
  virtual std::string describe() const = 0;
  // Whether another page saved `key` since the last call (the storage event, which the browser
  // raises in every other tab of the same origin).
  virtual bool changed_elsewhere(std::string_view key) { return false; }
};

inline constexpr std::string_view k_web_prefs_key = "tapdrift.prefs";

class WebStorageBackend final : public Backend {
 public:
  explicit WebStorageBackend(std::unique_ptr<WebStorageArea> area, std::string key = std::string(k_web_prefs_key));

  PrepareResult prepare() override;
  LoadResult load() override;
  LoadResult load_previous() override;
  SaveResult save(std::string_view text) override;
  bool changed_elsewhere() override { return area_->changed_elsewhere(key_); }
  SetAsideResult set_aside() override;
  std::string describe() const override;

  // Entries a set-aside may take before it gives up looking for a free name.
  static constexpr int k_max_set_aside = 1000;

 private:
  LoadResult load_item(const std::string& key);

  std::unique_ptr<WebStorageArea> area_;
  std::string key_;
};

}  // namespace platform::storage
