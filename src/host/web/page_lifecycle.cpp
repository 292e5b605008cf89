// The page's events, in JavaScript; the game's side is tapdrift_interrupted() (web_play.cpp).
#include "host/web/page_lifecycle.h"

#include <emscripten.h>

namespace platform::app::web {
namespace {

// The media query of index.html's "turn your phone upright" notice: they must agree.
// clang-format off
EM_JS(void, js_watch_page, (), {
  function interrupted() {
    if (Module['_tapdrift_interrupted']) Module['_tapdrift_interrupted']();
  }
  document.addEventListener('visibilitychange', function() { if (document.hidden) interrupted(); });
  // A page the browser freezes (a phone saving power) gets no visibilitychange first.
  document.addEventListener('freeze', interrupted);
  window.addEventListener('pagehide', interrupted);
  var sideways = window.matchMedia('(orientation: landscape) and (pointer: coarse) and (max-height: 540px)');
  var changed = function() { if (sideways.matches) interrupted(); };
  if (sideways.addEventListener) sideways.addEventListener('change', changed);
  else sideways.addListener(changed);
});
// clang-format on

// clang-format off
EM_JS(void, js_show_notice, (const char* text), {
  if (Module['tapdriftNotice']) Module['tapdriftNotice'](UTF8ToString(text));
});
// clang-format on

// clang-format off
EM_JS(int, js_device_memory_mb, (), {
  var gb = navigator['deviceMemory'];
  return typeof gb === 'number' && gb > 0 ? Math.round(gb * 1024) : 0;
});
// clang-format on

}  // namespace

void watch_page() { js_watch_page(); }
void show_page_notice(const char* text) { js_show_notice(text ? text : ""); }
int device_memory_mb() { return js_device_memory_mb(); }

}  // namespace platform::app::web
