// The pause over a run on hold: the game dimmed, "PAUSED", and a button to go on. The player goes
// on by tapping anywhere on it (the button says so), or by Space or Return; the back key goes on
// to the game's own "Leave the game?" question.
#pragma once

#include "platform/render/draw_list.h"

namespace platform::render {

class SpriteAtlas;

// Where the pause's button is, in canvas units.
struct PauseCardLayout {
  CanvasRect go_on_button;
};

// Appends the pause to the UI list, covering a canvas of canvas_width x canvas_height units, on top
// of everything appended before.
PauseCardLayout append_pause_card(DrawList& list, const SpriteAtlas& sprites, float canvas_width, float canvas_height);

}  // namespace platform::render
