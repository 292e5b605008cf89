// Typing the player's name for the leaderboard in the window's own user interface: a card over the
// game with the name as typed, the rules, what keeps the server from taking it (said plainly), and
// OK and CANCEL. While it is open the window's characters and keys come to it (Backspace deletes,
// Return takes the name, Escape gives up) and no click or key reaches the game, so a recorded run
// sees nothing of it: its frames go on with no input.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/render/draw_list.h"

namespace platform::render {
class SpriteAtlas;
}

namespace platform::app::desktop {

class NameEntry {
 public:
  // What keeps a name from being taken, in a sentence; empty when it is taken.
  using Check = std::function<std::string(std::string_view name)>;

  // Opens with `current` typed; `answer` gets the name once the player takes one that `check`
  // finds nothing wrong with (trimmed of spaces at either end). Opening again starts over.
  void open(std::string current, Check check, std::function<void(std::string)> answer);
  bool is_open() const { return open_; }
  // Gives up: closes with no answer.
  void cancel();

  // A character typed (a Unicode code point); what cannot go in a name is refused with a reason.
  void type(char32_t c);
  // A key that went down (a GLFW key code): Backspace, Return or the keypad's Enter; others do nothing.
  void key(int glfw_key);
  // A click at a point of the canvas (units of the last draw): OK takes the name, CANCEL gives
  // up, anything else does nothing.
  void click(float x, float y);

  const std::string& text() const { return text_; }
  const std::string& problem() const { return problem_; }

  // Draws the card over everything appended before, on `canvas`, and remembers its buttons.
  void draw(render::DrawList& list, const render::SpriteAtlas& sprites, const render::CanvasMetrics& canvas);

 private:
  void take();

  bool open_ = false;
  std::string text_, problem_;
  Check check_;
  std::function<void(std::string)> answer_;
  render::CanvasRect ok_{}, cancel_{};
};

}  // namespace platform::app::desktop
