// The GLFW window host. Input arrives through GLFW callbacks between frames and is latched by
// poll_input(), so the game sees each click exactly once, in the frame after it happened.
#include "host/desktop/desktop_window.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace platform::app::desktop {
namespace {

std::string g_last_glfw_error;

void on_glfw_error(int code, const char* description) {
  g_last_glfw_error = std::string(description ? description : "unknown") + " (" + std::to_string(code) + ")";
}

// A portrait window taller than the screen's work area (a laptop's) would open cut off: shrink it,
// keeping its shape, to nine tenths of the area's height. Sizes are in screen coordinates, which is
// what the work area reports too.
void fit_to_screen(int& width, int& height) {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (monitor == nullptr || width <= 0 || height <= 0) return;
  int x = 0, y = 0, w = 0, h = 0;
  glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
  if (w <= 0 || h <= 0) return;
  float sx = 1.0f, sy = 1.0f;
  glfwGetMonitorContentScale(monitor, &sx, &sy);
  // With scale-to-monitor the window grows by the content scale once made.
  const double limit = 0.9 * h / std::max(sy, 1.0f);
  if (height <= limit) return;
  const double k = limit / height;
  width = std::max(1, static_cast<int>(width * k));
  height = std::max(1, static_cast<int>(height * k));
}

// The monitor that holds the middle of the window (the primary one when none does): the one
// whose refresh rate paces the frames.
GLFWmonitor* monitor_of(GLFWwindow* window) {
  int wx = 0, wy = 0, ww = 0, wh = 0;
  glfwGetWindowPos(window, &wx, &wy);
  glfwGetWindowSize(window, &ww, &wh);
  const int cx = wx + ww / 2, cy = wy + wh / 2;
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
    if (mode == nullptr) continue;
    int mx = 0, my = 0;
    glfwGetMonitorPos(monitors[i], &mx, &my);
    if (cx >= mx && cx < mx + mode->width && cy >= my && cy < my + mode->height) return monitors[i];
  }
  return glfwGetPrimaryMonitor();
}

}  // namespace

KeyMeaning key_meaning(int key, int action) {
  if (action != GLFW_PRESS) return KeyMeaning::none;
  switch (key) {
    case GLFW_KEY_SPACE:
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
      return KeyMeaning::confirm;
    case GLFW_KEY_UP:
    case GLFW_KEY_W:
      return KeyMeaning::tap;
    case GLFW_KEY_ESCAPE:
      return KeyMeaning::back;
    default:
      return KeyMeaning::none;
  }
}

DesktopWindow::~DesktopWindow() { close(); }

void DesktopWindow::prepare_environment() {
  // The game reads keys, and text only for a name of plain letters and digits, so it has no use
  // for the dead-key table that Xlib's input method parses from the locale's Compose file at
  // every launch (10 to 15 ms of the window's start). A player's own choice of file is kept (and
  // then nothing changes).
  setenv("XCOMPOSEFILE", "/dev/null", 0);
}

bool DesktopWindow::open(const WindowOptions& options, std::string* error) {
  close();
  options_ = options;
  glfwSetErrorCallback(on_glfw_error);
  prepare_environment();
  if (!glfwInit()) {
    if (error) *error = "cannot start GLFW: " + g_last_glfw_error;
    return false;
  }
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  // The renderer antialiases through its own multisampled target, which every GL ES 3 driver
  // honours; a multisampled window would only cost memory on top.
  glfwWindowHint(GLFW_SAMPLES, 0);
  int width = options.width, height = options.height;
  fit_to_screen(width, height);
  window_ = glfwCreateWindow(width, height, options.title.c_str(), nullptr, nullptr);
  if (window_ == nullptr) {
    if (error) *error = "cannot create a GL ES 3.0 window: " + g_last_glfw_error;
    close();
    return false;
  }
  glfwSetWindowUserPointer(window_, this);
  glfwSetMouseButtonCallback(window_, on_mouse_button);
  glfwSetKeyCallback(window_, on_key);
  glfwSetCharCallback(window_, on_char);
  glfwSetFramebufferSizeCallback(window_, on_framebuffer_size);
  glfwSetWindowPosCallback(window_, on_window_pos);
  glfwSetWindowFocusCallback(window_, on_focus);
  glfwSetWindowIconifyCallback(window_, on_iconify);
  glfwMakeContextCurrent(window_);
  glfwSwapInterval(options.vsync ? 1 : 0);
  pacer_ = FramePacer{};
  update_frame_rate_cap();
  glfwGetFramebufferSize(window_, &fb_width_, &fb_height_);
  pending_ = InputFrame{};
  latched_ = InputFrame{};
  first_frame_ = true;
  return true;
}

void DesktopWindow::close() {
  if (window_ != nullptr) {
    glfwDestroyWindow(window_);
    window_ = nullptr;
  }
  // GLFW stays initialised until the process ends: terminating it unloads the GL driver, and
  // Mesa's drivers leave a few blocks behind when unloaded that the leak checker then reports
  // without a module to attribute them to. A later open() reuses the initialised library.
}

void DesktopWindow::make_current() {
  if (window_ != nullptr) glfwMakeContextCurrent(window_);
}

const InputFrame& DesktopWindow::poll_input() {
  if (window_ == nullptr) {
    latched_ = InputFrame{};
    latched_.close_requested = true;
    return latched_;
  }
  glfwPollEvents();
  latched_ = pending_;
  latched_.close_requested = glfwWindowShouldClose(window_) != 0;
  pending_ = InputFrame{};
  return latched_;
}

FrameInfo DesktopWindow::begin_frame() {
  FrameInfo info;
  if (window_ != nullptr) glfwGetFramebufferSize(window_, &fb_width_, &fb_height_);
  info.framebuffer_width = fb_width_;
  info.framebuffer_height = fb_height_;
  const auto now = std::chrono::steady_clock::now();
  if (!first_frame_) info.frame_seconds = std::chrono::duration<double>(now - last_frame_).count();
  first_frame_ = false;
  last_frame_ = now;
  return info;
}

void DesktopWindow::update_frame_rate_cap() {
  cap_stale_ = false;
  double fps = options_.max_fps;
  if (options_.max_fps == k_display_refresh_rate) {
    const GLFWvidmode* mode = nullptr;
    if (GLFWmonitor* monitor = monitor_of(window_)) mode = glfwGetVideoMode(monitor);
    fps = cap_for_refresh_rate(mode ? mode->refreshRate : 0);
  }
  pacer_.set_rate(fps, options_.vsync);
}

void DesktopWindow::present() {
  if (window_ == nullptr) return;
  if (cap_stale_) update_frame_rate_cap();
  // The wait comes before the swap, so that under vsync the swap itself meets the refresh.
  const auto now = std::chrono::steady_clock::now();
  const auto wake = pacer_.wake_time(now);
  if (wake > now) std::this_thread::sleep_until(wake);
  glfwSwapBuffers(window_);
  pacer_.presented(std::chrono::steady_clock::now());
}

bool DesktopWindow::should_close() const { return window_ == nullptr || glfwWindowShouldClose(window_) != 0; }

void DesktopWindow::set_size(int width, int height) {
  if (window_ == nullptr) return;
  glfwSetWindowSize(window_, width, height);
  // Let the window system apply it before the next frame reads the framebuffer size.
  for (int i = 0; i < 20; ++i) {
    glfwPollEvents();
    int w = 0, h = 0;
    glfwGetWindowSize(window_, &w, &h);
    if (w == width && h == height) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  glfwGetFramebufferSize(window_, &fb_width_, &fb_height_);
}

bool DesktopWindow::minimise(double timeout_seconds) {
  if (window_ == nullptr) return false;
  using clock = std::chrono::steady_clock;
  const auto give_up = clock::now() + std::chrono::duration<double>(timeout_seconds);
  auto ask_again = clock::now();
  // The window system's report, not the window's state: a state read back before the report was
  // handled would restore the window before the report is seen.
  minimised_seen_ = false;
  while (!minimised_seen_ && clock::now() < give_up) {
    if (clock::now() >= ask_again) {
      glfwIconifyWindow(window_);
      ask_again = clock::now() + std::chrono::milliseconds(500);
    }
    glfwWaitEventsTimeout(0.05);
  }
  if (!minimised_seen_) return false;
  // Shown again, so that what follows is drawn; the interruption stays queued.
  glfwRestoreWindow(window_);
  for (int i = 0; i < 100 && glfwGetWindowAttrib(window_, GLFW_ICONIFIED) == GLFW_TRUE; ++i) glfwWaitEventsTimeout(0.05);
  return true;
}

void DesktopWindow::window_size(int& width, int& height) const {
  width = height = 0;
  if (window_ != nullptr) glfwGetWindowSize(window_, &width, &height);
}

Touch DesktopWindow::touch_at_window_position(double x, double y) const {
  Touch t;
  int win_w = 1, win_h = 1;
  if (window_ != nullptr) glfwGetWindowSize(window_, &win_w, &win_h);
  if (win_w <= 0 || win_h <= 0) return t;
  // Cursor positions are in screen coordinates; on high-DPI screens the framebuffer has more pixels.
  t.pixel_x = static_cast<float>(x * fb_width_ / win_w);
  t.pixel_y = static_cast<float>(y * fb_height_ / win_h);
  if (fb_width_ > 0 && fb_height_ > 0) {
    const float scale = platform::render::canvas_metrics(options_.canvas, fb_width_, fb_height_).scale;
    t.canvas_x = t.pixel_x / scale;
    t.canvas_y = t.pixel_y / scale;
  }
  return t;
}

void DesktopWindow::queue_touch(double x, double y) {
  if (pending_.touch_count >= InputFrame::k_max_touches) return;
  pending_.touches[static_cast<std::size_t>(pending_.touch_count++)] = touch_at_window_position(x, y);
}

void DesktopWindow::queue_back() { pending_.back_pressed = true; }

void DesktopWindow::set_clipboard(const std::string& text) {
  if (window_ != nullptr) glfwSetClipboardString(window_, text.c_str());
}

void DesktopWindow::queue_key_tap(bool confirm) {
  int w = 0, h = 0;
  window_size(w, h);
  if (pending_.touch_count >= InputFrame::k_max_touches) return;
  queue_touch(w * 0.5, h * 0.5);
  pending_.touches[static_cast<std::size_t>(pending_.touch_count - 1)].confirm_key = confirm;
  pending_.touches[static_cast<std::size_t>(pending_.touch_count - 1)].from_key = true;
}

void DesktopWindow::on_char(GLFWwindow* window, unsigned int codepoint) {
  auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(window));
  if (self == nullptr || self->pending_.char_count >= InputFrame::k_max_chars) return;
  self->pending_.chars[static_cast<std::size_t>(self->pending_.char_count++)] = static_cast<char32_t>(codepoint);
}

void DesktopWindow::on_mouse_button(GLFWwindow* window, int button, int action, int mods) {
  auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(window));
  if (self == nullptr || button != GLFW_MOUSE_BUTTON_LEFT || action != GLFW_PRESS) return;
  double x = 0.0, y = 0.0;
  glfwGetCursorPos(window, &x, &y);
  self->queue_touch(x, y);
}

void DesktopWindow::on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
  auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(window));
  if (self == nullptr) return;
  // Every key pressed is kept for the frame too: a watched replay's controls read them.
  if (action == GLFW_PRESS && key != GLFW_KEY_ESCAPE && self->pending_.key_count < InputFrame::k_max_keys) {
    self->pending_.keys[static_cast<std::size_t>(self->pending_.key_count++)] = key;
  }
  switch (key_meaning(key, action)) {
    case KeyMeaning::tap:
      self->queue_key_tap();
      break;
    case KeyMeaning::confirm:
      self->queue_key_tap(true);
      break;
    case KeyMeaning::back:
      self->queue_back();
      break;
    case KeyMeaning::none:
      break;
  }
}

void DesktopWindow::on_window_pos(GLFWwindow* window, int, int) {
  if (auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(window))) self->cap_stale_ = true;
}

void DesktopWindow::on_focus(GLFWwindow* window, int focused) {
  auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(window));
  if (self != nullptr && focused == GLFW_FALSE) self->queue_interruption();
}

void DesktopWindow::on_iconify(GLFWwindow* window, int iconified) {
  auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(window));
  if (self == nullptr || iconified != GLFW_TRUE) return;
  self->minimised_seen_ = true;
  self->queue_interruption();
}

void DesktopWindow::on_framebuffer_size(GLFWwindow* window, int width, int height) {
  auto* self = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(window));
  if (self == nullptr) return;
  self->fb_width_ = width;
  self->fb_height_ = height;
}

}  // namespace platform::app::desktop
