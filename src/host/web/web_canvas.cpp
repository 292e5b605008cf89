// The canvas host. Touches and clicks are queued by the page's event handlers (which run between
// frames, on the same thread) and latched by poll_input().
#include "host/web/web_canvas.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::app::web {
namespace {

// The browser's back gesture (Android's back button, a swipe) cannot be read as a key: it walks
// back through the page's history. One extra history entry, pushed at the first touch (browsers
// skip entries pushed before the user did anything), turns the first back into a `popstate` that
// stays on the page; each back counts and is pushed again. When the game itself leaves
// (Module['tapdriftLeaving']), the back goes through.
// clang-format off
EM_JS(void, watch_back_gesture, (), {
  Module['tapdriftBacks'] = 0;
  var armed = false;
  function arm() {
    if (armed || Module['tapdriftLeaving']) return;
    armed = true;
    history.pushState({'tapdrift': 1}, "");
  }
  ['touchend', 'mousedown', 'keydown'].forEach(function(type) { window.addEventListener(type, arm, true); });
  window.addEventListener('popstate', function() {
    if (!armed || Module['tapdriftLeaving']) return;
    Module['tapdriftBacks']++;
    history.pushState({'tapdrift': 1}, "");
  });
});
// clang-format on

// clang-format off
EM_JS(int, take_back_gestures, (), {
  var n = Module['tapdriftBacks'] | 0;
  Module['tapdriftBacks'] = 0;
  return n;
});
// clang-format on

// The safe area's insets in CSS pixels, as far as each reaches into the canvas (the canvas is a
// portrait strip in the middle of a wider screen): left, top, right, bottom into `out`. A hidden
// probe of the page holds the browser's env(safe-area-inset-*) as its padding.
// clang-format off
EM_JS(void, read_safe_insets, (const char* selector, double* out), {
  var probe = Module['tapdriftSafeProbe'];
  if (!probe) {
    probe = document.createElement('div');
    probe.setAttribute('aria-hidden', 'true');
    probe.style.cssText = 'position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;pointer-events:none;' +
      'padding:env(safe-area-inset-top,0px) env(safe-area-inset-right,0px) env(safe-area-inset-bottom,0px) ' +
      'env(safe-area-inset-left,0px)';
    document.body.appendChild(probe);
    Module['tapdriftSafeProbe'] = probe;
  }
  var s = window.getComputedStyle(probe);
  var canvas = document.querySelector(UTF8ToString(selector));
  var r = canvas ? canvas.getBoundingClientRect() : {left: 0, top: 0, right: 0, bottom: 0};
  var vw = window.innerWidth, vh = window.innerHeight;
  var at = out >> 3;
  HEAPF64[at] = Math.max(0, (parseFloat(s.paddingLeft) || 0) - r.left);
  HEAPF64[at + 1] = Math.max(0, (parseFloat(s.paddingTop) || 0) - r.top);
  HEAPF64[at + 2] = Math.max(0, r.right - (vw - (parseFloat(s.paddingRight) || 0)));
  HEAPF64[at + 3] = Math.max(0, r.bottom - (vh - (parseFloat(s.paddingBottom) || 0)));
});
// clang-format on

EM_BOOL on_touch_start(int, const EmscriptenTouchEvent* e, void* user) {
  auto* canvas = static_cast<WebCanvas*>(user);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (t.isChanged) canvas->queue_point(static_cast<double>(t.targetX), static_cast<double>(t.targetY));
  }
  // Handled: no scrolling, no zoom, and no mouse events made up from the touch (a second tap).
  return EM_TRUE;
}

EM_BOOL on_mouse_down(int, const EmscriptenMouseEvent* e, void* user) {
  if (e->button != 0) return EM_FALSE;
  static_cast<WebCanvas*>(user)->queue_point(static_cast<double>(e->targetX), static_cast<double>(e->targetY));
  return EM_TRUE;
}

// Space, Return, the Up arrow and W tap at the middle of the canvas, as in the desktop window.
bool is_tap_key(const char* key) {
  for (const char* k : {" ", "Enter", "ArrowUp", "w", "W"})
    if (std::strcmp(key, k) == 0) return true;
  return false;
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void* user) {
  auto* canvas = static_cast<WebCanvas*>(user);
  const bool back = std::strcmp(e->key, "Escape") == 0;
  if (!back && !is_tap_key(e->key)) return EM_FALSE;  // every other key stays the browser's
  // A key held down taps once: the browser's repeats are taken (no page scrolling) and dropped.
  const bool confirm = std::strcmp(e->key, " ") == 0 || std::strcmp(e->key, "Enter") == 0;
  if (!e->repeat) back ? canvas->queue_back() : canvas->queue_centre(confirm);
  return EM_TRUE;
}

EM_BOOL on_context_lost(int, const void*, void* user) {
  static_cast<WebCanvas*>(user)->set_context_lost(true);
  // Handled, so the browser may give the context back (a phone reclaims it in the background).
  return EM_TRUE;
}

EM_BOOL on_context_restored(int, const void*, void* user) {
  // The context is back, empty: the game rebuilds what it had on it at its next frame.
  static_cast<WebCanvas*>(user)->set_context_lost(false);
  return EM_TRUE;
}

}  // namespace

bool WebCanvas::open(const std::string& selector, std::string* error) {
  selector_ = selector;
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  // An opaque canvas: the shaders write coverage into alpha, which must not show the page through.
  attrs.alpha = EM_FALSE;
  // No depth buffer either: the renderer draws the world into targets of its own (smaller than the
  // canvas, or multisampled, or both), which have theirs; one at the canvas's full size would cost
  // memory and a clear each frame for nothing.
  attrs.depth = EM_FALSE;
  attrs.stencil = EM_FALSE;
  // No multisampled drawing buffer from the browser: the renderer multisamples itself, as the
  // graphics quality asks, and a low preset then costs no more than its pixels.
  attrs.antialias = EM_FALSE;
  attrs.preserveDrawingBuffer = EM_FALSE;
  attrs.enableExtensionsByDefault = EM_TRUE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(selector.c_str(), &attrs);
  if (context <= 0) {
    if (error) *error = "this browser cannot draw WebGL 2 on " + selector + " (error " + std::to_string(context) + ")";
    return false;
  }
  if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
    if (error) *error = "cannot make the WebGL 2 context current";
    return false;
  }
  const char* target = selector_.c_str();
  emscripten_set_touchstart_callback(target, this, EM_TRUE, on_touch_start);
  emscripten_set_mousedown_callback(target, this, EM_TRUE, on_mouse_down);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, on_key_down);
  emscripten_set_webglcontextlost_callback(target, this, EM_TRUE, on_context_lost);
  emscripten_set_webglcontextrestored_callback(target, this, EM_TRUE, on_context_restored);
  watch_back_gesture();
  fit();
  return true;
}

void WebCanvas::fit() {
  double css_w = 0.0, css_h = 0.0;
  emscripten_get_element_css_size(selector_.c_str(), &css_w, &css_h);
  const double ratio =
      std::clamp(emscripten_get_device_pixel_ratio(), 0.25, std::clamp(ratio_cap_, 0.25, k_max_pixel_ratio));
  pixel_ratio_ = ratio;
  const int w = std::max(1, static_cast<int>(std::lround(css_w * ratio)));
  const int h = std::max(1, static_cast<int>(std::lround(css_h * ratio)));
  // Read at every frame, as the canvas's size is: a rotation moves the notch to another edge.
  double insets[4] = {0, 0, 0, 0};
  read_safe_insets(selector_.c_str(), insets);
  const double k = css_w > 0.0 ? w / css_w : ratio;
  safe_ = {static_cast<float>(insets[0] * k), static_cast<float>(insets[1] * k), static_cast<float>(insets[2] * k),
           static_cast<float>(insets[3] * k)};
  if (w == width_ && h == height_) return;
  emscripten_set_canvas_element_size(selector_.c_str(), w, h);
  width_ = w;
  height_ = h;
}

void WebCanvas::queue_point(double css_x, double css_y) {
  if (pending_count_ >= CanvasInput::k_max_touches) return;
  double css_w = 0.0, css_h = 0.0;
  emscripten_get_element_css_size(selector_.c_str(), &css_w, &css_h);
  if (css_w <= 0.0 || css_h <= 0.0) return;
  pending_[static_cast<std::size_t>(pending_count_++)] = Point{css_x / css_w, css_y / css_h};
}

void WebCanvas::queue_centre(bool confirm) {
  if (pending_count_ >= CanvasInput::k_max_touches) return;
  pending_[static_cast<std::size_t>(pending_count_++)] = Point{0.5, 0.5, confirm};
}

const CanvasInput& WebCanvas::poll_input() {
  latched_ = CanvasInput{};
  for (int i = 0; i < pending_count_; ++i) {
    const Point& p = pending_[static_cast<std::size_t>(i)];
    latched_.touches[static_cast<std::size_t>(i)] =
        CanvasTouch{static_cast<float>(p.x * width_), static_cast<float>(p.y * height_), p.confirm};
  }
  latched_.touch_count = pending_count_;
  latched_.back_pressed = pending_back_ || take_back_gestures() > 0;
  pending_count_ = 0;
  pending_back_ = false;
  return latched_;
}

}  // namespace platform::app::web
