// Animation clips: curves of keyframes, linearly interpolated, that write properties of an
// animator's object or of its descendants; and the controller, the named states of one animator.
// A controller is read once from the scene file and never changes afterwards, so copies of an
// object share it.
//
// JSON shape of an Animator's "states" field (read by controller_from_json):
//   [{"name": "Emoji_emotion", "loop": false, "speed": 1, "length": 2.0,
//     "curves": [{"path": "", "property": "CanvasGroup.alpha", "keys": [[0, 0], [0.3, 1], [2.0, 0]]},
//                {"path": "Word", "property": "localScale", "keys": [[0, [0.5, 0.5, 1]], [0.3, [1, 1, 1]]]},
//                {"path": "Word", "property": "Text.color.a", "keys": [[0, 0], [0.3, 1]]},
//                {"path": "Spark", "property": "active", "keys": [[0, false], [0.5, true]]}]}]
//   "loop" (default false), "speed" (default 1), "length" (default: the last key's time) and
//   "next" are optional. "next" names the state a non-looping state hands over to when it has
//   played to its end (an idle state, so that playing the first one again starts it afresh). A key is [time in seconds,
//   value]; times must not decrease. "path" is "" for the animator's own object or a child name or "/"-separated path
//   below it. Properties and their values:
//     "localPosition", "localRotation" (Euler degrees; also "localEulerAngles"), "localScale":
//         [x, y, z]
//     "active": true/false (the target object's own active flag)
//     "CLASS.enabled": true/false (the first component of that registered class on the target)
//     "CanvasGroup.alpha": a number
//     "Image.color", "Text.color", "TextMesh.color": a colour [r, g, b(, a)] or "#RRGGBB(AA)"
//     "material._Color", "material._TintColor" (any "material._Name"): a colour written to the
//         target MeshRenderer's own copy of its first material (sharers are not touched)
//     "RectTransform.sizeDelta", "RectTransform.anchoredPosition": [x, y]
//     "CLASS.FIELD": any other writable registered field of type float, bool, vector or colour
//   Any vector or colour property takes one channel with a suffix ".x" ".y" ".z" ".w" or
//   ".r" ".g" ".b" ".a" and then a number per key: "localPosition.y", "Image.color.a".
//   Booleans hold each key's value until the next key; everything else is interpolated.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace platform::anim {

// What a curve's target property is.
enum class Property : std::uint8_t {
  local_position,
  local_rotation,  // as Euler degrees
  local_scale,
  active,
  enabled,
  canvas_alpha,
  image_color,
  text_color,
  text_mesh_color,
  material_color,
  rect_size,
  rect_position,
  field,  // through the reflection table
};

// One animated property of one object, shared by every curve (of any state) that writes it.
struct Target {
  std::string path;
  Property property = Property::local_position;
  std::string name;   // enabled, field: the class name; material_color: the colour property
  std::string field;  // field: the field name
  int dims = 1;       // channels of the property (1 to 4)
  bool boolean = false;
  bool color = false;  // a field written as a colour (rather than a vector)
  bool operator==(const Target&) const = default;
};

struct Curve {
  int target = 0;  // index into AnimatorController::targets
  int first = 0;   // first channel written
  int count = 1;   // channels written
  std::vector<float> times;
  std::vector<glm::vec4> values;
  bool step = false;
  // The value at time t: the first key before the first key's time, the last key after the
  // last key's time (exactly), linear in between (or the earlier key for a step curve).
  glm::vec4 sample(float t) const;
};

struct Clip {
  std::string name;
  float length = 0.0f;
  bool loop = false;
  float speed = 1.0f;
  std::vector<Curve> curves;
  std::string next_name;  // "" for none
  int next = -1;          // index of next_name in AnimatorController::states, or -1
};

struct AnimatorController {
  std::vector<Target> targets;
  std::vector<Clip> states;
  // Index of the named state, or -1.
  int find(std::string_view name) const;
};

// Reads the "states" list (the shape above); returns "" or what is wrong (and where).
std::string controller_from_json(const nlohmann::json& states, AnimatorController& out);

// Reads a property name ("localPosition.y", "CanvasGroup.alpha") into a target and the channels a
// curve writes; returns "" or what is wrong.
std::string parse_property(std::string_view text, Target& target, int& first, int& count);

}  // namespace platform::anim
