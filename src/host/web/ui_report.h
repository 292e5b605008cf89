// Where the user interface lies on the screen, for the page's tests: every element drawn now (an
// active image or text with some opacity), by name, with its rectangle in CSS pixels of the
// canvas. A text's rectangle is the block its lines fill (as the renderer sets it: shrunk until
// its widest word fits), not its box, since the box may be wider than what shows. Tests check
// that controls do not overlap at a phone's sizes, which pixels alone cannot tell.
#pragma once

#include <string>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/ui/rect.h"

namespace platform::core {
class World;
}
namespace platform::render {
class Font;
}

namespace platform::app::web {

// Something the host draws over the game's canvases (the ad card, the replay's caption), in the
// draw list's canvas units.
struct HostElement {
  std::string name;
  render::CanvasRect rect;
  bool button = false;
  std::string text{};
};

// A JSON array of {"name", "kind" ("image", "text" or "host"), "text", "button" (the name of the
// active button it belongs to, or null), "x", "y", "w", "h"} for the canvas placement `canvas`
// (SceneRenderer::canvas: the safe area of a screen of drawing-buffer pixels), `css_per_pixel`
// CSS pixels each, from the screen's top-left corner; elements in drawing order, the host's after
// the game's. An image is where it is drawn (a backdrop reaches over the whole screen).
std::string ui_report(core::World& world, const render::Font& font, const render::CanvasMetrics& canvas,
                      double css_per_pixel, const std::vector<HostElement>& host_elements = {});

}  // namespace platform::app::web
