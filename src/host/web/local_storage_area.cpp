// localStorage through a few lines of JavaScript, and the storage event by which another tab's
// saves become known. Texts cross as UTF-8: what the page stored comes back byte for byte, and the
// preference text is plain ASCII anyway.
#include "host/web/local_storage_area.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>

namespace platform::app::web {
namespace {

// Copies a JavaScript string into memory the caller frees; its byte length goes to *length.
// clang-format off
EM_JS(char*, js_local_storage_call,
      (int op, const char* key, const char* value, int value_length, int* status, int* length), {
  // op 0: probe, 1: getItem, 2: setItem, 3: removeItem. *status: 0 missing or done, 1 text, 2 refused.
  function give(text, code) {
    var bytes = lengthBytesUTF8(text);
    var out = _malloc(bytes + 1);
    stringToUTF8(text, out, bytes + 1);
    HEAP32[status >> 2] = code;
    HEAP32[length >> 2] = bytes;
    return out;
  }
  HEAP32[status >> 2] = 0;
  HEAP32[length >> 2] = 0;
  try {
    var area = window.localStorage;
    if (!area) return give('this page has no localStorage', 2);
    var k = op == 0 ? 'tapdrift.probe' : UTF8ToString(key);
    if (op == 0) { area.getItem(k); return 0; }
    if (op == 1) { var v = area.getItem(k); return v === null ? 0 : give(v, 1); }
    if (op == 2) { area.setItem(k, UTF8ToString(value, value_length)); return 0; }
    area.removeItem(k);
    return 0;
  } catch (e) {
    return give(String(e && e.name ? e.name + ': ' + e.message : e), 2);
  }
});

// The storage event reaches every other tab of the page's origin when one of them changes an
// entry: remembered by key (null: the whole area was cleared) until asked for.
EM_JS(void, js_local_storage_listen, (), {
  if (Module['tapdriftStorageChanged']) return;
  Module['tapdriftStorageChanged'] = {};
  window.addEventListener('storage', function(e) {
    if (e.storageArea && e.storageArea !== window.localStorage) return;
    Module['tapdriftStorageChanged'][e.key === null ? "" : e.key] = true;
  });
});

EM_JS(int, js_local_storage_changed, (const char* key), {
  var seen = Module['tapdriftStorageChanged'];
  if (!seen) return 0;
  var k = UTF8ToString(key);
  var changed = seen[k] || seen[""];
  delete seen[k];
  delete seen[""];
  return changed ? 1 : 0;
});
// clang-format on

struct Reply {
  int status = 0;
  std::string text;
};

Reply call(int op, std::string_view key, std::string_view value = {}) {
  const std::string k(key);
  const std::string v(value);
  Reply reply;
  int length = 0;
  char* text = js_local_storage_call(op, k.c_str(), v.c_str(), static_cast<int>(v.size()), &reply.status, &length);
  if (text != nullptr) {
    reply.text.assign(text, static_cast<std::size_t>(length));
    std::free(text);
  }
  return reply;
}

class LocalStorageArea final : public storage::WebStorageArea {
 public:
  LocalStorageArea() { js_local_storage_listen(); }
  std::string probe() override {
    Reply r = call(0, {});
    return r.status == 2 ? r.text : "";
  }
  Item get_item(std::string_view key) override {
    Reply r = call(1, key);
    Item item;
    if (r.status == 1) {
      item.status = Item::Status::ok;
      item.text = std::move(r.text);
    } else if (r.status == 2) {
      item.status = Item::Status::refused;
      item.error = std::move(r.text);
    }
    return item;
  }
  std::string set_item(std::string_view key, std::string_view value) override {
    Reply r = call(2, key, value);
    return r.status == 2 ? r.text : "";
  }
  void remove_item(std::string_view key) override { call(3, key); }
  std::string describe() const override { return "localStorage"; }
  bool changed_elsewhere(std::string_view key) override {
    const std::string k(key);
    return js_local_storage_changed(k.c_str()) != 0;
  }
};

}  // namespace

std::unique_ptr<storage::WebStorageArea> make_local_storage_area() { return std::make_unique<LocalStorageArea>(); }

}  // namespace platform::app::web
