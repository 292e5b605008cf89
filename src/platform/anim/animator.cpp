// The animator: state playback, property bindings and the rest pose.
#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/reflect.h"
#include "platform/core/renderer.h"
#include "platform/core/world.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"
#include "platform/ui/text_mesh.h"

namespace platform::anim {

using core::Color;

namespace {

glm::vec4 to_vec(Color c) { return {c.r, c.g, c.b, c.a}; }
Color to_color(glm::vec4 v) { return {v.x, v.y, v.z, v.w}; }

// Returns the base type so that bind() can hold whichever component it finds in one variable;
// read() and write() cast it back according to the target's property.
template <class C>
core::Component* first_of(core::Object& o) {
  return o.get_component<C>();
}

// A component of a derived class matches too, and the first match in the object's list wins. An
// unknown class name gives null, as a missing component does.
core::Component* first_of_class(core::Object& o, const std::string& class_name) {
  const core::ClassInfo* info = core::ClassRegistry::instance().find(class_name);
  if (!info) return nullptr;
  for (auto& c : o.components())
    if (c->class_info().derives_from(*info)) return c.get();
  return nullptr;
}

// Packs a field's value into the four floats that curves work on, filling from x; a bool becomes 1
// or 0. A value of a type not tested here reads as zeros. to_value() goes the other way.
glm::vec4 from_value(const core::Value& v) {
  if (v.is<double>()) return {static_cast<float>(v.as<double>()), 0, 0, 0};
  if (v.is<bool>()) return {v.as<bool>() ? 1.0f : 0.0f, 0, 0, 0};
  if (v.is<glm::vec2>()) return {v.as<glm::vec2>(), 0, 0};
  if (v.is<glm::vec3>()) return {v.as<glm::vec3>(), 0};
  if (v.is<glm::vec4>()) return v.as<glm::vec4>();
  if (v.is<Color>()) return to_vec(v.as<Color>());
  return glm::vec4(0.0f);
}

// The target decides the type, since four floats alone can't tell a colour from a vector. A
// boolean turns true from 0.5 up.
core::Value to_value(const Target& t, glm::vec4 v) {
  if (t.boolean) return core::Value(v.x >= 0.5f);
  switch (t.dims) {
    case 1:
      return core::Value(static_cast<double>(v.x));
    case 2:
      return core::Value(glm::vec2(v));
    case 3:
      return core::Value(glm::vec3(v));
    default:
      return t.color ? core::Value(to_color(v)) : core::Value(v);
  }
}

}  // namespace

// The controller is shared, not cloned, which works because it is const. Bindings, time and
// current state keep their defaults, so the copy binds to its own objects when it first runs.
Animator::Animator(const Animator& o)
    : core::Behaviour(o), default_state(o.default_state), speed(o.speed), controller_(o.controller_) {}

void Animator::set_controller(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  bindings_.clear();
  bound_ = false;
  // The current state is an index into the old controller's list, so it must not outlive the swap.
  // With -1 here, state(), apply() and on_update() never index the new list, or a null controller,
  // with it.
  stop();
}

const std::string& Animator::state() const {
  // The function returns a reference, so the empty name has to outlive the call.
  static const std::string none;
  return current_ >= 0 ? controller_->states[static_cast<std::size_t>(current_)].name : none;
}

bool Animator::has_state(std::string_view name) const { return controller_ && controller_->find(name) >= 0; }

float Animator::normalized_time() const {
  if (current_ < 0) return 0.0f;
  const float len = controller_->states[static_cast<std::size_t>(current_)].length;
  // A state without length is at its end from the start, so it reports 1 and the division by zero
  // is avoided.
  return len > 0.0f ? time_ / len : 1.0f;
}

// Binds once per controller. A target whose object is absent now stays unresolved and is skipped
// by apply(); only rebind() looks for it again.
void Animator::ensure_bound() {
  if (bound_ || !controller_) return;
  bound_ = true;
  // Bindings run parallel to the controller's targets, so a curve's target index serves for both
  // lists.
  bindings_.assign(controller_->targets.size(), Binding{});
  for (std::size_t i = 0; i < bindings_.size(); ++i) bind(i);
}

// Starts from an empty binding, so an early return leaves it unresolved and live() rejects it. An
// empty path means the animator's own object.
bool Animator::bind(std::size_t index) {
  const Target& t = controller_->targets[index];
  Binding& b = bindings_[index];
  b = Binding{};
  core::Object* o = t.path.empty() ? &object() : object().find_child(t.path);
  if (!o) return false;
  core::Component* c = nullptr;
  switch (t.property) {
    case Property::local_position:
    case Property::local_rotation:
    case Property::local_scale:
    case Property::active:
      break;
    case Property::enabled:
      c = first_of_class(*o, t.name);
      break;
    case Property::canvas_alpha:
      c = first_of<ui::CanvasGroup>(*o);
      break;
    case Property::image_color:
      c = first_of<ui::Image>(*o);
      break;
    case Property::text_color:
      c = first_of<ui::Text>(*o);
      break;
    case Property::text_mesh_color:
      c = first_of<ui::TextMesh>(*o);
      break;
    case Property::material_color:
      c = first_of<core::MeshRenderer>(*o);
      break;
    case Property::rect_size:
    case Property::rect_position:
      c = first_of<ui::RectTransform>(*o);
      break;
    case Property::field:
      c = first_of_class(*o, t.name);
      if (c) b.field = c->class_info().find_field(t.field);
      // The field pointer is still null when the component was not found, so this one test covers
      // a missing component and a missing field.
      if (!b.field) return false;
      break;
  }
  const bool needs_component = t.property != Property::local_position && t.property != Property::local_rotation &&
                               t.property != Property::local_scale && t.property != Property::active;
  if (needs_component && !c) return false;
  b.object = o->handle();
  if (c) b.component = c->handle();
  b.resolved = true;
  // The rest value is read last because read() goes through the object and component handles set
  // just above.
  b.rest = read(b, t);
  return true;
}

// A null component handle is normal for transform properties and "active". A handle that was set
// but no longer leads to a component means the component is gone, and the binding is dead.
bool Animator::live(const Binding& b) const {
  return b.resolved && b.object.get() && (b.component.is_null() || b.component.get());
}

// Dereferences the handles unchecked, so callers pass a binding that live() accepted or that
// bind() has just filled.
glm::vec4 Animator::read(const Binding& b, const Target& t) const {
  core::Object& o = *b.object.get();
  core::Component* c = b.component.get();
  switch (t.property) {
    case Property::local_position:
      return {o.transform().local_position(), 0.0f};
    case Property::local_rotation:
      return {o.transform().local_euler_angles(), 0.0f};
    case Property::local_scale:
      return {o.transform().local_scale(), 0.0f};
    case Property::active:
      return {o.active_self() ? 1.0f : 0.0f, 0, 0, 0};
    case Property::enabled:
      return {c->enabled() ? 1.0f : 0.0f, 0, 0, 0};
    case Property::canvas_alpha:
      return {static_cast<ui::CanvasGroup*>(c)->alpha, 0, 0, 0};
    case Property::image_color:
      return to_vec(static_cast<ui::Image*>(c)->color);
    case Property::text_color:
      return to_vec(static_cast<ui::Text*>(c)->color);
    case Property::text_mesh_color:
      return to_vec(static_cast<ui::TextMesh*>(c)->color);
    case Property::material_color: {
      const auto& m = static_cast<core::MeshRenderer*>(c)->shared_material(0);
      // Without a material in the first slot the colour reads as white.
      return m ? to_vec(m->get_color(t.name)) : glm::vec4(1.0f);
    }
    case Property::rect_size:
      return {static_cast<ui::RectTransform*>(c)->size_delta, 0, 0};
    case Property::rect_position:
      return {static_cast<ui::RectTransform*>(c)->anchored_position, 0, 0};
    case Property::field:
      return from_value(b.field->get(c));
  }
  return glm::vec4(0.0f);
}

// `first` and `count` say which channels the value covers; a single channel arrives in value.x,
// whatever its place in the property.
void Animator::write(Binding& b, const Target& t, glm::vec4 value, int first, int count) {
  glm::vec4 v = value;
  // With localPosition at (5, 0, 7), a curve on its y has first 1 and count 1; a sample of 2 gives
  // (5, 2, 7).
  if (count != t.dims) {
    // One channel of a vector: the others keep their present values.
    v = read(b, t);
    v[first] = value.x;
  }
  core::Object& o = *b.object.get();
  core::Component* c = b.component.get();
  switch (t.property) {
    case Property::local_position:
      o.transform().set_local_position(glm::vec3(v));
      break;
    case Property::local_rotation:
      o.transform().set_local_euler_angles(glm::vec3(v));
      break;
    case Property::local_scale:
      o.transform().set_local_scale(glm::vec3(v));
      break;
    case Property::active:
      o.set_active(v.x >= 0.5f);
      break;
    case Property::enabled:
      c->set_enabled(v.x >= 0.5f);
      break;
    case Property::canvas_alpha:
      static_cast<ui::CanvasGroup*>(c)->alpha = v.x;
      break;
    case Property::image_color:
      static_cast<ui::Image*>(c)->color = to_color(v);
      break;
    case Property::text_color:
      static_cast<ui::Text*>(c)->color = to_color(v);
      break;
    case Property::text_mesh_color:
      static_cast<ui::TextMesh*>(c)->color = to_color(v);
      break;
    case Property::material_color:
      // The object's own copy, so the animation never recolours the objects that share its material.
      static_cast<core::MeshRenderer*>(c)->material()->set_color(t.name, to_color(v));
      break;
    case Property::rect_size:
      static_cast<ui::RectTransform*>(c)->size_delta = glm::vec2(v);
      break;
    case Property::rect_position:
      static_cast<ui::RectTransform*>(c)->anchored_position = glm::vec2(v);
      break;
    case Property::field:
      b.field->set(c, to_value(t, v));
      break;
  }
}

// Writes the pose for the current time. It also clears the pending mark, so a pose held back while
// the animator was disabled is written once.
void Animator::apply() {
  pending_ = false;
  if (current_ < 0) return;
  const Clip& clip = controller_->states[static_cast<std::size_t>(current_)];
  for (const Curve& curve : clip.curves) {
    Binding& b = bindings_[static_cast<std::size_t>(curve.target)];
    // A write may remove or switch objects (an "active" key); each binding is checked afresh.
    if (!live(b)) continue;
    write(b, controller_->targets[static_cast<std::size_t>(curve.target)], curve.sample(time_), curve.first,
          curve.count);
  }
}

void Animator::log_missing(std::string_view state) {
  // Games play states every frame: say it once, not sixty times a second.
  if (last_missing_ == state) return;
  last_missing_ = std::string(state);
  world().log("Animator on \"" + object().name() + "\" has no state \"" + last_missing_ + "\"");
}

void Animator::play(std::string_view name, float normalized_time) {
  const int index = controller_ ? controller_->find(name) : -1;
  if (index < 0) {
    log_missing(name);
    return;
  }
  // A state that has played to its end is still the current one, so playing it again without a
  // time leaves it there. Pass 0 to replay it.
  if (normalized_time == k_keep && index == current_) return;
  start(index, normalized_time);
}

// `index` must be a valid state of the current controller; play() and on_update() check that
// before calling.
void Animator::start(int index, float normalized_time) {
  ensure_bound();
  const Clip& clip = controller_->states[static_cast<std::size_t>(index)];
  current_ = index;
  // The time is a fraction of the clip, held within 0 to 1: 0.25 of a 2 second clip starts at 0.5
  // seconds.
  time_ = normalized_time == k_keep ? 0.0f : std::clamp(normalized_time, 0.0f, 1.0f) * clip.length;
  // A clip of no length, or a one-shot started at its end, has nothing to advance. Its pose is
  // still written below, and on_update() can still hand over to its next state.
  playing_ = clip.length > 0.0f && (clip.loop || time_ < clip.length);
  // The end of a loop is its beginning, so starting a looping state at 1 shows the pose of time 0.
  if (clip.loop && time_ >= clip.length) time_ = 0.0f;
  if (is_active_and_enabled())
    apply();
  else
    pending_ = true;
}

// Live bindings get their rest value back; the others are looked up again and take the value found
// now as their rest pose.
void Animator::rebind() {
  ensure_bound();
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    Binding& b = bindings_[i];
    const Target& t = controller_->targets[i];
    if (live(b))
      write(b, t, b.rest, 0, t.dims);
    else
      bind(i);
  }
  // Stopping first matters: if the default state were still current, play() without a time would
  // return early and not restart it.
  stop();
  if (!default_state.empty() && has_state(default_state)) play(default_state);
}

void Animator::stop() {
  current_ = -1;
  time_ = 0.0f;
  playing_ = false;
  pending_ = false;
}

// A state that was playing needs nothing here, since on_update() carries it on from its kept time.
// With no current state, also after stop(), the default state plays.
void Animator::on_enable() {
  ensure_bound();
  if (current_ < 0 && !default_state.empty() && has_state(default_state))
    play(default_state);
  else if (pending_)
    apply();
}

void Animator::on_update() {
  if (current_ < 0) return;
  if (playing_)
    advance();
  else if (pending_)
    apply();
  // A state that has played to its end hands over to the one that follows it, in the same frame
  // and after its own last keys are written; that state starts from its beginning.
  const Clip& clip = controller_->states[static_cast<std::size_t>(current_)];
  // The time test keeps out a state that ran backwards and stopped at its start. There is one
  // handover per update, so a chain of states without length moves on by one state a frame.
  if (!playing_ && clip.next >= 0 && time_ >= clip.length) start(clip.next, 0.0f);
}

void Animator::advance() {
  const Clip& clip = controller_->states[static_cast<std::size_t>(current_)];
  // The step is negative when exactly one of the two speeds is, and the state then plays
  // backwards.
  const float step = time().delta_time * speed * clip.speed;
  time_ += step;
  if (clip.loop) {
    // In a 2 second loop, 2.2 wraps to 0.2. Running backwards, fmod keeps the sign, so -0.2 needs
    // the length added to become 1.8. The length is above zero here, because start() sets playing_
    // only for such clips.
    time_ = std::fmod(time_, clip.length);
    if (time_ < 0.0f) time_ += clip.length;
  } else if (time_ >= clip.length) {
    time_ = clip.length;
    playing_ = false;
  } else if (time_ <= 0.0f && step < 0.0f) {
    time_ = 0.0f;
    playing_ = false;
  }
  // Written after the clamping above, so the last pose is sampled at exactly the start or end
  // time.
  apply();
}

}  // namespace platform::anim

TAPDRIFT_CLASS(platform::anim::Animator, "Animator", platform::core::Behaviour) {
  using namespace platform::anim;
  using platform::core::Value;
  using platform::core::ValueList;
  // The new states are read into a separate controller and installed only when all of them are
  // valid; on an error the animator keeps its old ones. Reading the field back gives only the
  // state names.
  c.json_field(
      "states",
      [](Animator& a, const nlohmann::json& j) -> std::string {
        auto ctl = std::make_shared<AnimatorController>();
        auto err = controller_from_json(j, *ctl);
        if (err.empty()) a.set_controller(std::move(ctl));
        return err;
      },
      [](const Animator& a) {
        ValueList names;
        if (a.controller())
          for (auto& s : a.controller()->states) names.emplace_back(s.name);
        return Value(std::move(names));
      });
  c.field("defaultState", &Animator::default_state);
  c.field("speed", &Animator::speed);
  // Setting the state from the console plays it; an empty name stops.
  c.property<std::string>(
      "state", [](const Animator& a) { return a.state(); },
      [](Animator& a, const std::string& s) { s.empty() ? a.stop() : a.play(s); });
  c.property<bool>("playing", [](const Animator& a) { return a.playing(); });
  c.property<float>("normalizedTime", [](const Animator& a) { return a.normalized_time(); });
  c.method("rebind", &Animator::rebind);
  c.method("stop", &Animator::stop);
}
