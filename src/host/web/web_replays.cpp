// The page's replay storage.
#include "host/web/web_replays.h"

#include <emscripten.h>

#include <cstdlib>

#include "host/web/local_storage_area.h"
#include "host/desktop/replays.h"

namespace platform::app::web {
namespace {

// Stores each item in the browser's localStorage under a prefixed key, encoding replays to
// base64url on the way in and decoding them on the way out. The item named "index" is the
// exception and passes through unchanged both ways.
constexpr std::string_view k_prefix = "tapdrift.replay.";

// localStorage holds text: each replay goes in as base64url.
class LocalStorageReplays final : public ReplayShelf::Area {
 public:
  LocalStorageReplays() : area_(make_local_storage_area()) {}
  std::optional<std::string> read(const std::string& name) override {
    auto item = area_->get_item(key(name));
    if (item.status != storage::WebStorageArea::Item::Status::ok) return std::nullopt;
    if (name == "index") return item.text;
    std::string bytes;
    // Text that does not decode reads as absent, so a damaged replay looks like a missing one.
    if (!replay_from_link_text(item.text, bytes)) return std::nullopt;
    return bytes;
  }
  bool write(const std::string& name, const std::string& bytes) override {
    // The "index" exception has to match the one in read(), or one side would decode what the
    // other never encoded.
    return area_->set_item(key(name), name == "index" ? bytes : replay_link_text(bytes)).empty();
  }
  void remove(const std::string& name) override { area_->remove_item(key(name)); }

 private:
  static std::string key(const std::string& name) { return std::string(k_prefix) + name; }
  std::unique_ptr<storage::WebStorageArea> area_;
};

}  // namespace

std::unique_ptr<ReplayShelf::Area> make_local_storage_replays() { return std::make_unique<LocalStorageReplays>(); }

}  // namespace platform::app::web
