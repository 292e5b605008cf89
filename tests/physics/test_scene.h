// A small test bench for the physics world: named balls and boxes, a step counter, and a log of
// every event as "step type a b" with the colliders' names, so tests compare whole sequences.
#pragma once

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "platform/physics/physics_world.h"

namespace platform::physics::testing {

inline glm::mat4 trs(glm::vec3 t, glm::quat r = {1, 0, 0, 0}, glm::vec3 s = glm::vec3(1.0f)) {
  return glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
}

inline const char* event_name(EventType t) {
  switch (t) {
    case EventType::contact_begin:
      return "begin";
    case EventType::contact_end:
      return "end";
    case EventType::trigger_enter:
      return "enter";
    case EventType::trigger_exit:
      return "exit";
  }
  return "?";
}

struct Ball {
  BodyId body;
  ColliderId collider;
};

class TestScene {
 public:
  explicit TestScene(const WorldSettings& s = {}) : world(s) {}

  // A box collider with no body, of world size `size` at `centre` (or placed by `pose`).
  ColliderId box(const std::string& name, glm::vec3 centre, glm::vec3 size, bool trigger = false) {
    return box_at(name, trs(centre), size, trigger);
  }
  ColliderId box_at(const std::string& name, const glm::mat4& pose, glm::vec3 size, bool trigger = false) {
    ColliderDesc d;
    d.type = ShapeType::box;
    d.size = size;
    d.pose = pose;
    d.trigger = trigger;
    d.user = name_id(name);
    return world.create_collider(d);
  }
  // A sphere collider with no body.
  ColliderId sphere(const std::string& name, glm::vec3 centre, float radius, bool trigger = false) {
    ColliderDesc d;
    d.type = ShapeType::sphere;
    d.radius = radius;
    d.pose = trs(centre);
    d.trigger = trigger;
    d.user = name_id(name);
    return world.create_collider(d);
  }
  // A dynamic ball: a body with one sphere collider.
  Ball ball(const std::string& name, glm::vec3 centre, float radius, BodyDesc body = {}) {
    body.position = centre;
    body.user = name_id(name);
    Ball b;
    b.body = world.create_body(body);
    ColliderDesc d;
    d.type = ShapeType::sphere;
    d.radius = radius;
    d.pose = trs(centre);
    d.body = b.body;
    d.user = name_id(name);
    b.collider = world.create_collider(d);
    return b;
  }

  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      world.step(k_fixed_step);
      ++steps;
      for (const PhysicsEvent& e : world.events())
        log.push_back(std::to_string(steps) + " " + event_name(e.type) + " " + names[e.user_a] + " " + names[e.user_b]);
    }
  }
  // The log without step numbers.
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const std::string& line : log) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }

  PhysicsWorld world;
  int steps = 0;
  std::vector<std::string> log;

 private:
  std::uint64_t name_id(const std::string& name) {
    names.push_back(name);
    return names.size() - 1;
  }
  std::vector<std::string> names;
};

}  // namespace platform::physics::testing
