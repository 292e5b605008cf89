// The preference store opened on browser storage whose entries hold any text: the input is the
// entries, split at each NUL byte, in the order "tapdrift.prefs", "tapdrift.prefs.damaged-1",
// "tapdrift.prefs.damaged-2", ... The store opens (reading, or setting damage aside), takes one
// write, and the entry it saved then reads back as exactly the values it holds.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/storage/preference_store.h"
#include "platform/storage/prefs_format.h"
#include "platform/storage/web_storage_backend.h"

using namespace platform::storage;

namespace {

using Entries = std::map<std::string, std::string, std::less<>>;

// A page's local storage in memory.
class Area final : public WebStorageArea {
 public:
  explicit Area(Entries& entries) : entries_(entries) {}
  std::string probe() override { return ""; }
  Item get_item(std::string_view key) override {
    Item item;
    if (auto it = entries_.find(key); it != entries_.end()) {
      item.status = Item::Status::ok;
      item.text = it->second;
    }
    return item;
  }
  std::string set_item(std::string_view key, std::string_view value) override {
    entries_[std::string(key)] = std::string(value);
    return "";
  }
  void remove_item(std::string_view key) override {
    if (auto it = entries_.find(key); it != entries_.end()) entries_.erase(it);
  }
  std::string describe() const override { return "localStorage"; }

 private:
  Entries& entries_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Entries entries;
  std::size_t start = 0;
  for (int n = 0; start <= input.size(); ++n) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    const std::string key =
        n == 0 ? std::string(k_web_prefs_key) : std::string(k_web_prefs_key) + ".damaged-" + std::to_string(n);
    entries[key] = std::string(input.substr(start, end - start));
    start = end + 1;
  }
  PreferenceStore store;
  store.open(std::make_unique<WebStorageBackend>(std::make_unique<Area>(entries)));
  // A change to save: the stored figure moved on (one at the top of the range wraps to 0).
  const int fuzz = store.get_int("fuzz", 0);
  store.set_int("fuzz", fuzz == std::numeric_limits<int>::max() ? 0 : fuzz + 1);
  const bool saved = store.flush_and_wait();
  if (saved) {
    const auto it = entries.find(k_web_prefs_key);
    if (it == entries.end()) __builtin_trap();
    const ParseResult back = parse_preferences(it->second);
    if (!back.ok || back.values != store.values()) __builtin_trap();
  }
  return 0;
}
