// Where the user interface lies on the screen, for the page's tests: every element drawn now (an
// active image or text with some opacity), by name, with its rectangle in CSS pixels of the
// canvas. A text's rectangle is the block its lines fill (as the renderer sets it: shrunk until
// its widest word fits), not its box, since the box may be wider than what shows. Tests check
// that controls do not overlap at a phone's sizes, which pixels alone cannot tell.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/rect.h"

namespace platform::core {
class World;
}
namespace platform::render {
class Font;
}

namespace platform::app::web {

// Something the host draws over the game's canvases (the ad card), in drawing-buffer pixels.
struct HostElement {
  std::string name;
  ui::CanvasRect rect;
  bool button = false;
};

// A JSON array of {"name", "kind" ("image", "text" or "host"), "text", "button" (the name of the
// active button it belongs to, or null), "x", "y", "w", "h"} for a screen of screen_w x screen_h
// drawing-buffer pixels, `css_per_pixel` CSS pixels each; elements in drawing order, the host's
// after the game's.
std::string ui_report(core::World& world, const render::Font& font, int screen_w, int screen_h, double css_per_pixel,
                      const std::vector<HostElement>& host_elements = {});

}  // namespace platform::app::web
