// The host's input queue: clicks wait for the next frame and are routed there in the order they
// came among pauses and resumes; the router a host starts with hands a click on nothing of the
// user interface to the game and keeps a click the user interface takes from it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/core/object.h"
#include "platform/core/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/hit_test.h"
#include "platform/ui/rect.h"

namespace {

const glm::vec2 k_screen{host::k_headless_screen_width, host::k_headless_screen_height};

TEST(HostQueue, ClicksAreRoutedAtTheNextFrameInTheOrderTheyCameAmongPausesAndResumes) {
  std::ostringstream out;
  host::Host host({}, out);
  ASSERT_EQ(host.open(), "");
  ASSERT_EQ(host.launch(), "");
  std::vector<std::string> seen;
  host.set_click_router([&](host::Host& h, glm::vec2 at, glm::vec2) {
    seen.push_back(std::to_string(static_cast<int>(at.x)) + (h.paused() ? " paused" : ""));
    // What a router queues waits for the frame after.
    if (at.x == 3.0f) h.queue_click({4.0f, 0.0f}, k_screen);
  });
  host.queue_click({1.0f, 0.0f}, k_screen);
  host.queue(host::HostInput::pause);
  host.queue_click({2.0f, 0.0f}, k_screen);
  host.queue(host::HostInput::resume);
  host.queue_click({3.0f, 0.0f}, k_screen);
  EXPECT_TRUE(seen.empty()) << "nothing is routed before a frame takes the queue";
  host.frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2 paused", "3"}));
  host.frame();
  EXPECT_EQ(seen.back(), "4");
}

TEST(HostQueue, TheFirstRouterHandsTheGameOnlyWhatTheUserInterfaceLeaves) {
  std::ostringstream out;
  host::Host host({}, out);
  ASSERT_EQ(host.open(), "");
  ASSERT_EQ(host.launch(), "");
  for (int i = 0; i < 30; ++i) host.frame();
  auto& w = host.world();

  // The retry button's place: on the menu the start button lies there and takes the click.
  platform::core::Object* control = w.find("RunCanvas/Retry_menu/Retry_btn");
  ASSERT_NE(control, nullptr);
  auto* canvas = platform::ui::canvas_of(*control);
  ASSERT_NE(canvas, nullptr);
  const glm::vec2 on_ui =
      platform::ui::canvas_rect(*control, canvas->size_for_screen(k_screen)).center() * canvas->scale_factor(k_screen);
  ASSERT_NE(platform::ui::element_at(w, on_ui, k_screen), nullptr);
  host.queue_click(on_ui, k_screen);
  host.frame();
  EXPECT_EQ(host.world().input().touch_count(), 0) << "the start button took the click";

  // Under way, the middle of the screen is the game's.
  for (int i = 0; i < 30; ++i) host.frame();
  const glm::vec2 on_nothing = k_screen * 0.5f;
  ASSERT_EQ(platform::ui::element_at(host.world(), on_nothing, k_screen), nullptr);
  host.queue_click(on_nothing, k_screen);
  EXPECT_EQ(host.world().input().touch_count(), 0) << "the click waits for the next frame";
  host.frame();
  EXPECT_EQ(host.world().input().touch_count(), 1);
}

}  // namespace
