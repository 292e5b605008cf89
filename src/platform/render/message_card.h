// What a host says to the player over the game, in the game's own look: a card with one plain
// sentence and one button (a replay link that cannot be shown, and PLAY to play instead), and a
// short notice in a pill that goes by itself (the link to a run was copied).
#pragma once

#include <string_view>

#include "platform/render/draw_list.h"

namespace platform::render {

class SpriteAtlas;

// Where the card's button is, in canvas units.
struct MessageCardLayout {
  CanvasRect button;
};

// Appends the card to the UI list, covering a canvas of canvas_width x canvas_height units, on top
// of everything appended before: the game dimmed, `sentence` wrapped to the card, `button` under it.
MessageCardLayout append_message_card(DrawList& list, const SpriteAtlas& sprites, float canvas_width,
                                      float canvas_height, std::string_view sentence, std::string_view button);

// Appends a notice just below the middle of the canvas, clear of the lose panel's and the
// level-complete card's buttons, faded by `opacity` (0 to 1); where it lies, in canvas units.
CanvasRect append_notice(DrawList& list, const SpriteAtlas& sprites, float canvas_width, float canvas_height,
                         std::string_view text, float opacity);

}  // namespace platform::render
