// Dressing the head ball as the chosen character: where each character's model sits on the ball,
// how it is turned and sized, and which of its parts the live player takes over so the run can
// play its animations. The routine itself (Menu_Ui::InstallCharactor) is defined in the source
// beside this header.
#pragma once

#include <array>
#include <glm/glm.hpp>

#include "menu/character_catalogue.h"

namespace menu {

// What the player takes from a new model once the old model is gone.
enum class ModelParts {
  none,
  // The animators of the model's first two children (body, jet) and its `droid` behaviour.
  droid,
  // The model's own animator.
  animator,
  // The model's own animator and its `space_body_rotate` behaviour.
  spaceship,
};

// Where a character's model goes. `rotation` is the world rotation the copy is made with (Euler
// degrees); `position` is relative to the ball and `scale` is uniform, both applied after the
// copy is attached to the ball.
struct Placement {
  glm::vec3 rotation;
  glm::vec3 position;
  float scale;
  ModelParts parts;
};

// By character index; index 0 (the plain ball) has no model and its entry is unused.
inline constexpr std::array<Placement, k_character_count> k_placements = {{
    {{0, 0, 0}, {0, 0, 0}, 1.0f, ModelParts::none},
    {{0, 0, 0}, {0, 0, 0}, 0.55f, ModelParts::none},
    {{0, 0, 0}, {0, -0.17f, 0.67f}, 0.55f, ModelParts::droid},
    {{0, 0, 0}, {0, 0, 0}, 0.55f, ModelParts::none},
    {{0, 0, 0}, {0, 0.1f, 0}, 0.3f, ModelParts::animator},
    {{0, 0, 0}, {0, 0, 0}, 0.5f, ModelParts::none},
    {{0, 0, 0}, {0, 0, 0}, 1.0f, ModelParts::none},
    {{0, 0, 0}, {0, 0.1f, 0}, 65.0f, ModelParts::none},
    {{0, 0, 0}, {0, 0.1f, 0}, 65.0f, ModelParts::animator},
    {{0, 0, 0}, {0, 0, 0}, 0.55f, ModelParts::none},
    {{0, 0, 180}, {0, 0.2f, 0}, 100.0f, ModelParts::none},
    {{-90, 0, 0}, {0, 0.2f, 0}, 1.0f, ModelParts::animator},
    {{-90, 0, 0}, {0, 0, 0}, 120.0f, ModelParts::animator},
    {{0, 0, 0}, {0, 0, 0}, 0.6f, ModelParts::spaceship},
    {{0, -90, 0}, {0, 0.3f, 1.5f}, 0.2f, ModelParts::animator},
}};

// Class names of the two cosmetic behaviours the player takes from the droid and UFO models.
inline constexpr const char* k_droid_behaviour = "droid";
inline constexpr const char* k_spaceship_behaviour = "space_body_rotate";

}  // namespace menu
