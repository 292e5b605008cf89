// Animators: a set of named states, each a clip whose curves move properties of the animator's
// object and its descendants over time (positions, rotations, scales, opacity, colours, rect
// sizes, switches). The game plays states by name, rewinds the animator to its rest pose
// ("rebind"), changes its speed and switches it on and off.
//
// Timing: each frame moment the current state advances by the frame's game time times `speed`
// times the state's own speed, then its curves are written. A looping state wraps around; any
// other state stops at its end with its last keys written exactly (a popup whose clip ends on
// alpha 0 leaves alpha 0) and is then left alone, so the game may change those properties
// afterwards. A state with a "next" state (clip.h) hands over to it in the frame it reaches its
// end: a popup's state that hands over to an idle one starts afresh when it is played again. Properties that the
// current state does not animate are not touched. A disabled animator (or one on an inactive object) keeps its place
// and goes on from there when enabled.
//
// The rest pose: the first time the animator is enabled (or played, or rebound, if that comes
// first) it records the current value of every property any of its states animates.
//
// Configuration (copied with the object): the states (the "states" JSON field, shape in
// clip.h), "defaultState" (played when the animator is first enabled and after each rebind;
// empty for none) and "speed". Runtime state (current state, time, bindings) is not copied: a
// copy starts afresh and binds to its own objects.
#pragma once

#include <glm/glm.hpp>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/clip.h"
#include "platform/core/component.h"

namespace platform::core {
struct FieldInfo;
}

namespace platform::anim {

class Animator : public core::Behaviour {
 public:
  // play()'s default time: go on with the state if it is the current one, else start it.
  static constexpr float k_keep = -std::numeric_limits<float>::infinity();

  Animator() = default;
  Animator(const Animator& other);

  std::string default_state;
  float speed = 1.0f;

  const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }
  // Replaces the states; the animator stops and forgets its bindings (and rest pose).
  void set_controller(std::shared_ptr<const AnimatorController> controller);

  // Plays a state. Without a time, a state that is already the current one goes on as it is
  // (calling this every frame keeps it running); any other state starts from its beginning.
  // With a normalised time (0 start, 1 end) the state starts there, even if it was current.
  // The start pose is written at once when the animator is active and enabled. An unknown
  // name is logged and changes nothing.
  void play(std::string_view state, float normalized_time = k_keep);
  // Writes the rest pose back to every animated property, stops (no current state), binds
  // properties whose objects appeared since, then plays the default state if there is one.
  void rebind();
  // Stops where it is: the properties keep their values and there is no current state.
  void stop();

  // The current state's name, or "" when none.
  const std::string& state() const;
  // True while the current state advances (always for a looping one).
  bool playing() const { return playing_; }
  bool has_state(std::string_view name) const;
  // Position in the current state: 0 at its start, 1 at its end (within the loop for a looping
  // state); 0 when there is no state.
  float normalized_time() const;

  void on_enable() override;
  void on_update() override;

 private:
  struct Binding {
    core::ObjectRef object;
    core::ComponentRef component;
    const core::FieldInfo* field = nullptr;
    glm::vec4 rest{0.0f};
    bool resolved = false;
  };

  // Makes `index` the current state at `normalized_time` (k_keep: its start) and writes its pose.
  void start(int index, float normalized_time);
  // Moves the playing state on by one frame's time and writes its curves.
  void advance();
  void ensure_bound();
  // Finds the target's object and component; records the rest value. False when absent.
  bool bind(std::size_t index);
  bool live(const Binding& b) const;
  glm::vec4 read(const Binding& b, const Target& t) const;
  void write(Binding& b, const Target& t, glm::vec4 value, int first, int count);
  void apply();
  void log_missing(std::string_view state);

  std::shared_ptr<const AnimatorController> controller_;
  std::vector<Binding> bindings_;
  bool bound_ = false;
  int current_ = -1;
  float time_ = 0.0f;
  bool playing_ = false;
  bool pending_ = false;  // played while inactive or disabled: the pose is written once it runs
  std::string last_missing_;
};

}  // namespace platform::anim
