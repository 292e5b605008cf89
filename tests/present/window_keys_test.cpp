// Keys through the real window under Xvfb, pressed with xdotool as a player presses them: Space,
// Return, Up and W tap at the middle of the window (Space and Return marked as such), a key held
// down taps once, Escape is the back key, and the keyboard going to another window interrupts;
// and in the game, Space starts a run from the menu, Escape opens the exit panel, a second Escape
// answers no, and once the run is lost Return presses RETRY.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop/desktop_window.h"
#include "host/desktop/name_entry.h"
#include "play_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool has_xdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// Runs an xdotool command line; true when it succeeded.
bool xdotool(const std::string& words) { return std::system(("xdotool " + words + " >/dev/null 2>&1").c_str()) == 0; }

// Gives the keyboard to this process's window named `title` (waiting until it is shown).
bool focus_window(const std::string& title) {
  return xdotool("search --sync --all --onlyvisible --pid " + std::to_string(::getpid()) + " --name '" + title +
                 "' windowfocus --sync");
}

bool wait_for_file(const fs::path& file, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

}  // namespace

// Both checks give a window the keyboard, so they run one after the other in one test: two at
// once on one X server would take the keyboard from each other.
class WindowAndGameKeys : public present_test::PlayTest {
 protected:
  void window_alone();
  void in_the_game();
  void typing_a_name();
};

TEST_F(WindowAndGameKeys, TapKeysAndEscapeThroughTheWindowAndInTheGame) {
  if (IsSkipped()) return;
  if (!has_xdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
  {
    SCOPED_TRACE("the window alone");
    window_alone();
  }
  {
    SCOPED_TRACE("the game");
    in_the_game();
  }
  SCOPED_TRACE("typing a name");
  typing_a_name();
}

// The characters typed reach the name card through the window (a space is a character there, not
// a tap), Backspace and Return too, and Escape is the back key that gives up.
void WindowAndGameKeys::typing_a_name() {
  platform::app::desktop::DesktopWindow window;
  platform::app::desktop::WindowOptions options;
  options.title = "tapdrift name " + std::to_string(::getpid());
  options.vsync = false;
  options.max_fps = 0;
  std::string error;
  ASSERT_TRUE(window.open(options, &error)) << error;
  platform::app::desktop::NameEntry entry;
  std::vector<std::string> taken;
  const auto check = [](std::string_view n) { return n.find("  ") != std::string_view::npos ? "two spaces" : ""; };
  entry.open("", check, [&](std::string name) { taken.push_back(std::move(name)); });
  std::atomic<bool> done{false}, focused{false};
  std::vector<std::string> problems;
  std::thread player([&] {
    focused = focus_window(options.title);
    if (focused) {
      xdotool("type --delay 40 'Ann  B'");
      std::this_thread::sleep_for(300ms);
      xdotool("key BackSpace BackSpace");
      xdotool("type --delay 40 'B.'");
      xdotool("key Return");
      std::this_thread::sleep_for(300ms);
      xdotool("key Escape");
      std::this_thread::sleep_for(300ms);
    }
    done = true;
  });
  bool gave_up = false;
  for (int after = 0; after < 40; after += done ? 1 : 0) {
    const auto& input = window.poll_input();
    for (int i = 0; i < input.char_count; ++i) entry.type(input.chars[static_cast<std::size_t>(i)]);
    for (int i = 0; i < input.key_count; ++i) entry.key(input.keys[static_cast<std::size_t>(i)]);
    if (!entry.problem().empty() && (problems.empty() || problems.back() != entry.problem()))
      problems.push_back(entry.problem());
    if (input.back_pressed) {
      gave_up = entry.is_open();
      entry.cancel();
    }
    if (!entry.is_open() && taken.size() == 1 && !gave_up) entry.open("Ann B.", check, [](std::string) {});
    window.begin_frame();
    window.present();
    std::this_thread::sleep_for(5ms);
  }
  player.join();
  ASSERT_TRUE(focused) << "xdotool could not give the window the keyboard";
  EXPECT_EQ(problems, (std::vector<std::string>{"two spaces"}));
  EXPECT_EQ(taken, (std::vector<std::string>{"Ann B."}));
  EXPECT_TRUE(gave_up) << "Escape gives up the card opened again";
}

// Space, Return, Up and W tap at the middle once each, a held Space taps once, Escape is back.
void WindowAndGameKeys::window_alone() {
  platform::app::desktop::DesktopWindow window;
  platform::app::desktop::WindowOptions options;
  options.title = "tapdrift keys " + std::to_string(::getpid());
  options.vsync = false;
  options.max_fps = 0;
  std::string error;
  ASSERT_TRUE(window.open(options, &error)) << error;

  std::atomic<bool> done{false}, focused{false};
  std::thread player([&] {
    focused = focus_window(options.title);
    if (focused) {
      for (const char* key : {"space", "Return", "Up", "w", "Escape"}) {
        xdotool(std::string("key ") + key);
        std::this_thread::sleep_for(150ms);
      }
      // Held down long enough for the keyboard to repeat it.
      xdotool("keydown space");
      std::this_thread::sleep_for(800ms);
      xdotool("keyup space");
      std::this_thread::sleep_for(300ms);
    }
    done = true;
  });
  std::vector<std::string> seen;
  std::vector<platform::app::desktop::Touch> taps;
  bool interrupted = false;
  // A busy machine may deliver the last key late: a few frames more after the player is done.
  for (int after = 0; after < 40; after += done ? 1 : 0) {
    const auto& input = window.poll_input();
    for (int i = 0; i < input.touch_count; ++i) {
      seen.push_back("tap");
      taps.push_back(input.touches[static_cast<std::size_t>(i)]);
    }
    if (input.back_pressed) seen.push_back("back");
    interrupted = interrupted || input.interrupted;
    window.begin_frame();
    window.present();
    std::this_thread::sleep_for(5ms);
  }
  player.join();
  ASSERT_TRUE(focused) << "xdotool could not give the window the keyboard";
  EXPECT_EQ(seen, (std::vector<std::string>{"tap", "tap", "tap", "tap", "back", "tap"}));
  std::vector<bool> confirm;
  for (const auto& t : taps) {
    EXPECT_FLOAT_EQ(t.pixel_x, window.framebuffer_width() * 0.5f);
    EXPECT_FLOAT_EQ(t.pixel_y, window.framebuffer_height() * 0.5f);
    confirm.push_back(t.confirm_key);
  }
  EXPECT_EQ(confirm, (std::vector<bool>{true, true, false, false, true}));
  EXPECT_FALSE(interrupted) << "the window kept the keyboard all along";

  // Another window takes the keyboard: this one is interrupted, once.
  platform::app::desktop::DesktopWindow other;
  options.title = "tapdrift other " + std::to_string(::getpid());
  ASSERT_TRUE(other.open(options, &error)) << error;
  std::thread away([&] { focused = focus_window(options.title); });
  for (int i = 0; i < 200 && !interrupted; ++i) {
    interrupted = window.poll_input().interrupted;
    other.poll_input();
    std::this_thread::sleep_for(10ms);
  }
  away.join();
  ASSERT_TRUE(focused) << "xdotool could not give the other window the keyboard";
  EXPECT_TRUE(interrupted) << "losing the keyboard to another window interrupts";
  EXPECT_FALSE(window.poll_input().interrupted) << "once";
}

// Space starts a run from the menu, Escape opens the exit panel, a second Escape answers no; once
// the unsteered run is lost, Return presses RETRY on the lose panel.
void WindowAndGameKeys::in_the_game() {
  // The script shows where it stands through the screenshots it takes; the player waits for each
  // before pressing the next key. The game reads nothing but the window's keys.
  const fs::path menu = folder_ / "menu.png", running = folder_ / "running.png", paused = folder_ / "paused.png",
                 lost = folder_ / "lost.png";
  auto o = options("");
  o.scene_file = TAPDRIFT_SOURCE_DIR "/data/scenes/Game.json";
  o.script_file = write_script("keys.script",
                               // No ad comes over the lose panel.
                               "ads off\nlaunch\nseconds 1.5\n"
                               "screenshot " +
                                   menu.string() +
                                   "\n"
                                   "until Menu_Ui.StartgameBool == true within 3000\n"
                                   "expect pref:frsply == 1\n"
                                   "screenshot " +
                                   running.string() +
                                   "\n"
                                   "until object:ExitPanel.active == true within 3000\n"
                                   "expect timeScale == 0\n"
                                   "screenshot " +
                                   paused.string() +
                                   "\n"
                                   "until object:ExitPanel.active == false within 3000\n"
                                   "expect timeScale == 1\n"
                                   "expect Menu_Ui.StartgameBool == true\n"
                                   "until Player.enabled == false within 3000\n"
                                   "until object:Retry_btn.active == true within 600\n"
                                   "seconds 1\n"
                                   "screenshot " +
                                   lost.string() +
                                   "\n"
                                   "until Menu_Ui.StartgameBool == false within 3000\n");
  std::atomic<bool> focused{false};
  std::thread player([&] {
    if (!wait_for_file(menu, 60s)) return;
    focused = focus_window("Tapdrift");
    xdotool("key space");
    if (!wait_for_file(running, 60s)) return;
    xdotool("key Escape");
    if (!wait_for_file(paused, 60s)) return;
    xdotool("key Escape");
    if (!wait_for_file(lost, 60s)) return;
    xdotool("key Return");
  });
  const int status = play(o);
  player.join();
  ASSERT_TRUE(focused) << "xdotool could not give the window the keyboard";
  EXPECT_EQ(status, 0) << err_ << out_;
  keep(running.string(), "keys_running");
  keep(paused.string(), "keys_paused");
}
