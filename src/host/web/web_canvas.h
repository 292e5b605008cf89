// The page's canvas as the browser host's window: a WebGL 2 context on it, a drawing buffer kept
// at the canvas's CSS size times the device pixel ratio (sharp on high-DPI phones, following every
// resize and rotation), and input turned into what the game reads: a touch that starts on the
// canvas, or a left mouse button press, is a touch that began, and so is a press of Space, Return,
// the Up arrow or W (at the middle of the canvas; a key held down taps once; a tap of Space or
// Return is marked as one, so the host can let it press RETRY on the lose panel); Escape, and the
// browser's back gesture, are the back key.
//
// The browser may take the WebGL context away (a phone short of memory, a GPU reset) and give it
// back later, empty: context_lost() says so meanwhile, and take_restored() once it is back.
//
// The page covers the whole screen (viewport-fit=cover): fit() also reads the screen's safe area
// (the browser's env(safe-area-inset-*), as far as each strip reaches into the canvas) in
// drawing-buffer pixels, for the user interface's layout.
//
// Input arrives through the page's event handlers between frames and is latched by poll_input(),
// so the game sees each touch once, in the frame after it happened. Driven by the main loop once
// per frame: fit(), draw, poll_input().
#pragma once

#include <array>
#include <string>

#include "platform/render/draw_list.h"

namespace platform::app::web {

struct CanvasTouch {
  float pixel_x = 0.0f, pixel_y = 0.0f;  // drawing-buffer pixels, origin top-left
  bool confirm_key = false;              // the tap of Space or Return
};

// Input latched for one frame.
struct CanvasInput {
  static constexpr int k_max_touches = 8;
  std::array<CanvasTouch, k_max_touches> touches{};
  int touch_count = 0;  // touches that began this frame (those beyond the array are dropped)
  bool back_pressed = false;
};

class WebCanvas {
 public:
  WebCanvas() = default;
  WebCanvas(const WebCanvas&) = delete;
  WebCanvas& operator=(const WebCanvas&) = delete;

  // Makes a WebGL 2 context on the canvas `selector` ("#canvas") current and starts listening to
  // its input. Returns false and fills error when the browser has no WebGL 2. Once per page.
  bool open(const std::string& selector, std::string* error = nullptr);

  // Resizes the drawing buffer to the canvas's CSS size times the device pixel ratio (at most
  // k_max_pixel_ratio drawing-buffer pixels per CSS pixel, or the cap set below), when either
  // changed. Called at the start of each frame.
  void fit();
  static constexpr double k_max_pixel_ratio = 8.0;
  // At most this many drawing-buffer pixels per CSS pixel from the next fit() on.
  void set_pixel_ratio_cap(double cap) { ratio_cap_ = cap; }
  // Drawing-buffer pixels per CSS pixel now.
  double pixel_ratio() const { return pixel_ratio_; }
  // How far in from each edge of the canvas the screen's safe area begins, in drawing-buffer
  // pixels, as the last fit() read it (none on a screen without a notch).
  const render::SafeInsets& safe_insets() const { return safe_; }

  // Whether the context is lost now; take_restored() is true once after it came back.
  bool context_lost() const { return lost_; }
  bool take_restored() {
    const bool r = restored_;
    restored_ = false;
    return r;
  }
  // Called by the context's event handlers.
  void set_context_lost(bool lost) {
    restored_ = lost_ && !lost;
    lost_ = lost;
  }
  int width() const { return width_; }
  int height() const { return height_; }

  // The input gathered since the last call, in pixels of the current drawing buffer; valid until
  // the next call.
  const CanvasInput& poll_input();

  // Input as the page's handlers queue it: a point of the canvas in CSS pixels from its top-left
  // corner, the back key.
  void queue_point(double css_x, double css_y);
  void queue_back() { pending_back_ = true; }
  // A tap key: a touch at the middle of the canvas (`confirm` for Space and Return).
  void queue_centre(bool confirm = false);

 private:
  // A point of the canvas as fractions of its CSS box, so that a resize between the event and
  // the frame still puts it at the same place of the picture.
  struct Point {
    double x = 0.0, y = 0.0;
    bool confirm = false;
  };

  std::string selector_;
  int width_ = 0, height_ = 0;
  double pixel_ratio_ = 1.0;
  double ratio_cap_ = k_max_pixel_ratio;
  render::SafeInsets safe_{};
  bool lost_ = false, restored_ = false;
  std::array<Point, CanvasInput::k_max_touches> pending_{};
  int pending_count_ = 0;
  bool pending_back_ = false;
  CanvasInput latched_;
};

}  // namespace platform::app::web
