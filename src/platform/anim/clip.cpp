// Curve sampling and reading animator states from the scene file.
#include "platform/anim/clip.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/reflect.h"
#include "platform/core/renderer.h"

namespace platform::anim {

// Times before the first key or after the last hold that key's value, and a curve without keys
// gives zeros. In between, the two neighbouring keys are blended, or the earlier one is held for a
// step curve.
glm::vec4 Curve::sample(float t) const {
  if (times.empty()) return glm::vec4(0.0f);
  // The ends return the keys themselves, so a clip that ends on 0 leaves exactly 0.
  if (t <= times.front()) return values.front();
  if (t >= times.back()) return values.back();
  // Finds the first key later than t. The two returns above guarantee a key on either side, and
  // times[i] is strictly later than times[i - 1], so the division below never meets zero, even
  // with two keys at one time. With keys at 0, 1 and 3 and t = 2, i is 2 and f is 0.5.
  const auto i = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
  if (step) return values[i - 1];
  const float f = (t - times[i - 1]) / (times[i] - times[i - 1]);
  return values[i - 1] + (values[i] - values[i - 1]) * f;
}

// The index is what Animator keeps as its current state and what a clip's `next` holds. Names are
// compared exactly, and -1 means there is no such state.
int AnimatorController::find(std::string_view name) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

namespace {

// A whole property by its exact name; false when the name is not one.
bool parse_whole(std::string_view text, Target& t) {
  struct Fixed {
    std::string_view name;
    Property property;
    int dims;
    bool boolean;
  };
  // Both rotation names lead to the same property, in Euler angles. The entries with four channels
  // are all colours, which is why the loop below can derive the colour flag from dims.
  static constexpr Fixed fixed[] = {
      {"localPosition", Property::local_position, 3, false},
      {"localRotation", Property::local_rotation, 3, false},
      {"localEulerAngles", Property::local_rotation, 3, false},
      {"localScale", Property::local_scale, 3, false},
      {"active", Property::active, 1, true},
      {"CanvasGroup.alpha", Property::canvas_alpha, 1, false},
      {"Image.color", Property::image_color, 4, false},
      {"Text.color", Property::text_color, 4, false},
      {"TextMesh.color", Property::text_mesh_color, 4, false},
      {"RectTransform.sizeDelta", Property::rect_size, 2, false},
      {"RectTransform.anchoredPosition", Property::rect_position, 2, false},
  };
  for (auto& f : fixed)
    if (text == f.name) {
      t.property = f.property;
      t.dims = f.dims;
      t.boolean = f.boolean;
      t.color = t.dims == 4;
      return true;
    }
  // A shorthand: the rewritten text goes on into the material branch below.
  if (text == "MeshRenderer.color") text = "material._Color";
  if (text.starts_with("material.")) {
    const std::string_view prop = text.substr(9);
    // The name must start with an underscore and hold no dot. "material._Color.r" is therefore
    // refused here, and parse_property() splits off the channel and asks again.
    if (prop.size() < 2 || prop[0] != '_' || prop.find('.') != std::string_view::npos) return false;
    t.property = Property::material_color;
    t.name = std::string(prop);
    t.dims = 4;
    t.color = true;
    return true;
  }
  const auto dot = text.find('.');
  // Exactly one dot is accepted, as in Class.field. A second dot can only be a channel, which
  // parse_property() takes off.
  if (dot == std::string_view::npos || text.find('.', dot + 1) != std::string_view::npos) return false;
  const std::string_view cls = text.substr(0, dot), field = text.substr(dot + 1);
  const core::ClassInfo* info = core::ClassRegistry::instance().find(cls);
  if (!info) return false;
  // Tested before the field lookup, so it needs no declared field of that name.
  if (field == "enabled") {
    t.property = Property::enabled;
    t.name = std::string(cls);
    t.dims = 1;
    t.boolean = true;
    return true;
  }
  const core::FieldInfo* f = info->find_field(field);
  // Only plain fields that can be written at run time qualify; static, read-only and JSON-set ones
  // are refused.
  if (!f || f->is_static || f->read_only || f->set_json || !f->type_name) return false;
  const std::string type = f->type_name();
  int dims = 0;
  if (type == "float" || type == "bool")
    dims = 1;
  else if (type == "vector2")
    dims = 2;
  else if (type == "vector3")
    dims = 3;
  else if (type == "vector4" || type == "colour")
    dims = 4;
  // Fields of other types, such as texts, have no channels to blend and can't be animated.
  if (dims == 0) return false;
  t.property = Property::field;
  t.name = std::string(cls);
  t.field = std::string(field);
  t.dims = dims;
  t.boolean = type == "bool";
  t.color = type == "colour";
  return true;
}

// Both spellings are accepted for any property, so "Image.color.y" means green just as
// "Image.color.g" does.
int channel_of(std::string_view c) {
  if (c == "x" || c == "r") return 0;
  if (c == "y" || c == "g") return 1;
  if (c == "z" || c == "b") return 2;
  if (c == "w" || c == "a") return 3;
  return -1;
}

// Returns an empty text on success, else what is wrong. The returns with a comma store the value
// first and then give back the empty text.
std::string key_value(const nlohmann::json& v, const Target& t, int count, glm::vec4& out) {
  out = glm::vec4(0.0f);
  if (t.boolean) {
    if (v.is_boolean()) return out.x = v.get<bool>() ? 1.0f : 0.0f, "";
    // Any number but 0 counts as true, so 0.2 is stored as 1.
    if (v.is_number()) return out.x = v.get<float>() != 0.0f ? 1.0f : 0.0f, "";
    return "expected true or false, got " + v.dump();
  }
  // A single channel's number goes into x, whichever channel it is for; Animator::write() puts it
  // in its place.
  if (count == 1) {
    if (!v.is_number()) return "expected a number, got " + v.dump();
    return out.x = v.get<float>(), "";
  }
  if (t.color && count == 4) {
    core::Color c;
    auto err = core::color_from_json(v, c);
    if (err.empty()) out = {c.r, c.g, c.b, c.a};
    return err;
  }
  if (!v.is_array() || v.size() != static_cast<std::size_t>(count))
    return "expected " + std::to_string(count) + " numbers, got " + v.dump();
  for (int i = 0; i < count; ++i) {
    if (!v[i].is_number()) return "expected numbers, got " + v.dump();
    out[i] = v[i].get<float>();
  }
  return "";
}

// Reads one curve, adds its target to the controller's list if it is new, and raises last_time to
// the curve's last key if that is later. Unknown keys are errors, so a misspelt one is reported
// instead of ignored.
std::string curve_from_json(const nlohmann::json& j, AnimatorController& ctl, Curve& curve, float& last_time) {
  if (!j.is_object()) return "a curve must be an object";
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "path" && it.key() != "property" && it.key() != "keys")
      return "unknown curve key \"" + it.key() + "\"";
  Target t;
  if (j.contains("path")) {
    if (!j["path"].is_string()) return "\"path\" must be a text";
    t.path = j["path"].get<std::string>();
  }
  if (!j.contains("property") || !j["property"].is_string()) return "a curve needs a \"property\"";
  const std::string prop = j["property"].get<std::string>();
  auto err = parse_property(prop, t, curve.first, curve.count);
  if (!err.empty()) return err;
  if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty())
    return "curve of \"" + prop + "\" needs a non-empty \"keys\" list";
  for (auto& k : j["keys"]) {
    if (!k.is_array() || k.size() != 2 || !k[0].is_number())
      return "curve of \"" + prop + "\": a key is [time, value], got " + k.dump();
    const float time = k[0].get<float>();
    // sample() searches the times by halves and relies on this order. Equal times are allowed and
    // make the value jump at that moment.
    if (!curve.times.empty() && time < curve.times.back())
      return "curve of \"" + prop + "\": key times must not decrease";
    glm::vec4 v;
    err = key_value(k[1], t, curve.count, v);
    if (!err.empty()) return "curve of \"" + prop + "\" at " + k[0].dump() + ": " + err;
    curve.times.push_back(time);
    curve.values.push_back(v);
  }
  // Switches hold each key until the next one instead of passing through values in between.
  curve.step = t.boolean;
  last_time = std::max(last_time, curve.times.back());
  // Curves of all states share one target list. The channel is kept in the curve and not in the
  // target, so localPosition.x and localPosition.y of one path use the same entry, and its rest
  // value is recorded once.
  auto found = std::find(ctl.targets.begin(), ctl.targets.end(), t);
  curve.target = static_cast<int>(found - ctl.targets.begin());
  if (found == ctl.targets.end()) ctl.targets.push_back(std::move(t));
  return "";
}

}  // namespace

// Tries the text as a whole property first, then as a property with a channel at its end.
// "Image.color.a" has one dot too many for a whole property; split at the last dot, it gives
// Image.color with first 3 and count 1. A failed parse_whole() leaves the target untouched, so the
// second try starts clean.
std::string parse_property(std::string_view text, Target& target, int& first, int& count) {
  if (parse_whole(text, target)) {
    first = 0;
    count = target.dims;
    return "";
  }
  const auto dot = text.rfind('.');
  if (dot != std::string_view::npos) {
    const int ch = channel_of(text.substr(dot + 1));
    // A channel needs a property with several of them, and one that reaches that far:
    // "CanvasGroup.alpha.x" and "localPosition.w" are both refused.
    if (ch >= 0 && parse_whole(text.substr(0, dot), target) && target.dims > 1 && ch < target.dims) {
      first = ch;
      count = 1;
      return "";
    }
  }
  return "cannot animate \"" + std::string(text) + "\"";
}

// Returns an empty text on success, else the first error. After an error `out` may hold some of
// the states, so the caller should discard it.
std::string controller_from_json(const nlohmann::json& states, AnimatorController& out) {
  out = {};
  if (!states.is_array()) return "the states must be a list";
  for (auto& s : states) {
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) return "each state needs a \"name\"";
    Clip clip;
    clip.name = s["name"].get<std::string>();
    const std::string where = "state \"" + clip.name + "\": ";
    // The clip is not in the list yet, so a match is an earlier state.
    if (out.find(clip.name) >= 0) return where + "the name is used twice";
    bool has_length = false;
    for (auto it = s.begin(); it != s.end(); ++it) {
      const std::string& key = it.key();
      if (key == "name") continue;
      if (key == "loop") {
        if (!it->is_boolean()) return where + "\"loop\" expects true or false";
        clip.loop = it->get<bool>();
      } else if (key == "speed" || key == "length") {
        if (!it->is_number()) return where + "\"" + key + "\" expects a number";
        (key == "speed" ? clip.speed : clip.length) = it->get<float>();
        if (key == "length") has_length = true;
      } else if (key == "next") {
        if (!it->is_string()) return where + "\"next\" expects a state name";
        clip.next_name = it->get<std::string>();
      } else if (key != "curves") {
        return where + "unknown key \"" + key + "\"";
      }
    }
    if (clip.loop && !clip.next_name.empty()) return where + "a looping state never ends, so it has no \"next\"";
    if (has_length && clip.length < 0.0f) return where + "\"length\" must not be negative";
    // Starts at 0, so a state with neither curves nor a length gets length 0.
    float last = 0.0f;
    if (s.contains("curves")) {
      if (!s["curves"].is_array()) return where + "\"curves\" must be a list";
      for (auto& cj : s["curves"]) {
        Curve c;
        auto err = curve_from_json(cj, out, c, last);
        if (!err.empty()) return where + err;
        clip.curves.push_back(std::move(c));
      }
    }
    // A given length wins over the keys. If it is longer, the curves hold their last values until
    // the end; if it is shorter, playback stops or wraps before the later keys.
    if (!has_length) clip.length = last;
    out.states.push_back(std::move(clip));
  }
  // The states that follow others may come later in the list: names are resolved once all are read.
  for (Clip& clip : out.states) {
    if (clip.next_name.empty()) continue;
    clip.next = out.find(clip.next_name);
    if (clip.next < 0) return "state \"" + clip.name + "\": \"next\" names no state \"" + clip.next_name + "\"";
  }
  return "";
}

}  // namespace platform::anim
