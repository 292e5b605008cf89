// The desktop window host: a portrait, resizable GLFW window with an OpenGL ES 3.0 context made
// through EGL, vsync plus a frame-rate cap (the refresh rate of the monitor the window is on,
// unless told otherwise; frame_pacer.h), high-DPI framebuffers, and input turned into what the
// game reads: a left click is a touch that began (at a canvas position); Space, Return, the Up
// arrow and W are a tap too, at the middle of the window (a key held down taps once), and a tap
// of Space or Return is marked as one, so the host can let it press RETRY on the lose panel;
// Escape is the back key. The window losing focus or being minimised is an interruption. The
// characters typed come too, for the one place that takes text (the player's name).
//
// Driven by the main loop once per frame: poll_input(), begin_frame(), draw, present().
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "host/desktop/frame_pacer.h"
#include "platform/render/draw_list.h"

struct GLFWwindow;

namespace platform::app::desktop {

struct WindowOptions {
  // Logical size (screen coordinates), portrait; shrunk to fit a screen too short for it.
  int width = 450;
  int height = 800;
  std::string title = "Tapdrift";
  bool visible = true;
  bool vsync = true;
  // Cap on top of vsync (which a virtual display does not enforce): k_display_refresh_rate for
  // the refresh rate of the window's monitor, 0 for none, else frames a second.
  int max_fps = k_display_refresh_rate;
  platform::render::CanvasSettings canvas;  // for turning click positions into canvas units
};

struct Touch {
  float canvas_x = 0.0f, canvas_y = 0.0f;  // reference units, origin top-left
  float pixel_x = 0.0f, pixel_y = 0.0f;    // framebuffer pixels, origin top-left
  bool confirm_key = false;                // the tap of Space or Return
  bool from_key = false;                   // a tap key's, not a click
};

// Input latched for one frame.
struct InputFrame {
  static constexpr int k_max_touches = 8;
  std::array<Touch, k_max_touches> touches{};
  int touch_count = 0;  // touches that began this frame (clicks beyond the array are dropped)
  bool back_pressed = false;
  bool close_requested = false;
  // Puts `text` on the desktop's clipboard (the share button's link).
  void set_clipboard(const std::string& text);
  // The window lost focus or was minimised since the last frame.
  bool interrupted = false;
  // Keys that went down this frame besides Escape, as GLFW key codes (ASCII for letters, digits
  // and space): a replay's time controls read them.
  static constexpr int k_max_keys = 8;
  std::array<int, k_max_keys> keys{};
  int key_count = 0;
  // The characters typed this frame (Unicode code points, as the keyboard layout makes them).
  static constexpr int k_max_chars = 32;
  std::array<char32_t, k_max_chars> chars{};
  int char_count = 0;
};

struct FrameInfo {
  int framebuffer_width = 0;
  int framebuffer_height = 0;
  double frame_seconds = 0.0;  // measured time since the previous begin_frame (0 on the first)
};

// What a key event means to the game.
enum class KeyMeaning : std::uint8_t { none, tap, confirm, back };
// `key` and `action` as GLFW reports them: a press of a tap key (confirm for Space and Return) or
// of Escape; repeats of a held key and releases mean nothing.
KeyMeaning key_meaning(int key, int action);

class DesktopWindow {
 public:
  DesktopWindow() = default;
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;
  ~DesktopWindow();

  // Creates the window and makes its GL ES 3 context current. Returns false and fills error when
  // there is no display or no GL ES 3 context; nothing else may be called then but close().
  bool open(const WindowOptions& options, std::string* error = nullptr);
  // The process environment the window wants, set by open() too: a host that starts threads
  // before the window calls it first, since changing the environment races their reading it.
  static void prepare_environment();
  void close();
  bool is_open() const { return window_ != nullptr; }

  // Makes this window's GL context current on the calling thread (open() already does; needed
  // again only after another window took over).
  void make_current();

  // Processes window events and latches the input gathered since the last call; valid until the
  // next call.
  const InputFrame& poll_input();

  // Starts a frame: returns the current framebuffer size and the measured frame time.
  FrameInfo begin_frame();

  // Shows the drawn frame and waits as long as the frame-rate cap asks.
  void present();

  // True once the user asked to close the window (also reported in poll_input()).
  bool should_close() const;

  // Framebuffer size in pixels (larger than the logical size on high-DPI screens).
  int framebuffer_width() const { return fb_width_; }
  int framebuffer_height() const { return fb_height_; }

  // Sets the window's logical size (tests use it to check resizing).
  void set_size(int width, int height);
  // The window's logical size (screen coordinates); 0 x 0 when closed.
  void window_size(int& width, int& height) const;

  // Queue input as if the user had clicked at a window position (screen coordinates) or pressed
  // Escape; it is latched by the next poll_input(). Scripts and tests drive the window this way.
  void queue_touch(double x, double y);
  void queue_back();
  // A tap key: a touch at the middle of the window (`confirm` for Space and Return).
  void queue_key_tap(bool confirm = false);
  // Puts `text` on the desktop's clipboard (the share button's link).
  void set_clipboard(const std::string& text);
  // The window lost focus or was minimised (what the window system's events call; tests too).
  void queue_interruption() { pending_.interrupted = true; }
  // Asks the window system to minimise the window and waits (up to `timeout_seconds`, asking
  // again now and then: a window manager that has just started may have missed the first ask)
  // until it reports the window minimised, which queues an interruption as a player's minimising
  // does; then shows the window again. False when the window system never minimised it (no window
  // manager). Tests use it.
  bool minimise(double timeout_seconds);

  // The frame-rate cap in use (frames a second, 0 for none).
  double frame_rate_cap() const { return pacer_.rate(); }

  // The canvas position of a window position in screen coordinates (exposed for tests of the click mapping).
  Touch touch_at_window_position(double x, double y) const;

 private:
  static void on_mouse_button(GLFWwindow* window, int button, int action, int mods);
  static void on_key(GLFWwindow* window, int key, int scancode, int action, int mods);
  static void on_char(GLFWwindow* window, unsigned int codepoint);
  static void on_framebuffer_size(GLFWwindow* window, int width, int height);
  static void on_window_pos(GLFWwindow* window, int x, int y);
  static void on_focus(GLFWwindow* window, int focused);
  static void on_iconify(GLFWwindow* window, int iconified);
  // Sets the cap from the options and, when it follows the display, the window's monitor.
  void update_frame_rate_cap();

  GLFWwindow* window_ = nullptr;
  WindowOptions options_;
  InputFrame pending_, latched_;
  int fb_width_ = 0, fb_height_ = 0;
  std::chrono::steady_clock::time_point last_frame_{};
  FramePacer pacer_;
  bool cap_stale_ = false;  // the window moved: its monitor may be another
  bool first_frame_ = true;
  bool minimised_seen_ = false;  // the window system reported the window minimised (minimise())
};

}  // namespace platform::app::desktop
