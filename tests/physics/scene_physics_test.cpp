// The physics components on scene objects, driven by the core World's frame loop: contacts and
// trigger entries reaching behaviours, scrolling segments, the take-off hover and landing, each
// way of ending a contact, removal inside handlers, queries, templates and the field table.
#include "platform/physics/scene_physics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/core/reflect.h"
#include "platform/core/scene_loader.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"

namespace platform::physics {
namespace {

using core::Object;
using core::World;
using Log = std::vector<std::string>;

Log& journal() {
  static Log j;
  return j;
}

// Writes down the physics events its object receives, and runs an optional reaction.
class Listener : public core::Behaviour {
 public:
  std::function<void(Listener&, const std::string&, Object&)> react;
  void note(const std::string& what, Object& other) {
    journal().push_back(object().name() + " " + what + " " + other.name());
    if (react) react(*this, what, other);
  }
  void on_contact_begin(Object& o) override { note("begin", o); }
  void on_contact_end(Object& o) override { note("end", o); }
  void on_trigger_enter(Object& o) override { note("enter", o); }
};

// Scrolls its segments toward the ball each frame, as the steering behaviour does.
class Scroller : public core::Behaviour {
 public:
  std::vector<Object*> segments;
  float speed = 22.0f;
  void on_update() override {
    for (Object* s : segments) s->transform().translate({0, 0, -speed * time().delta_time});
  }
};

// The take-off hover: when the contact with segment A ends, the velocity is forced upward every
// frame for one second; a later contact with B is the landing.
class Hover : public core::Behaviour {
 public:
  float left = 0.0f;
  bool airborne = false;
  float landed_y = 0.0f;
  void on_update() override {
    if (left <= 0.0f) return;
    object().get_component<RigidBody>()->set_velocity({0, 0.8f, 0});
    left -= time().delta_time;
  }
  void on_contact_end(Object& o) override {
    if (o.name() == "A") {
      left = 1.0f;
      airborne = true;
    }
  }
  void on_contact_begin(Object& o) override {
    if (airborne && o.name() == "B") landed_y = object().transform().position().y;
  }
};

// The system is declared first: it outlives the world's components.
class PhysicsScene : public ::testing::Test {
 protected:
  void SetUp() override {
    journal().clear();
    world.set_physics(&physics);
  }
  void frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) world.frame(dt);
  }

  Object* box(const std::string& name, glm::vec3 at, glm::vec3 scale, Object* parent = nullptr) {
    Object* o = world.create_object(name, parent);
    o->transform().set_local_position(at);
    o->transform().set_local_scale(scale);
    o->add_component<BoxCollider>();
    o->add_component<Listener>();
    return o;
  }
  Object* ball(const std::string& name, glm::vec3 at, float radius) {
    Object* o = world.create_object(name);
    o->transform().set_position(at);
    o->add_component<RigidBody>();
    o->add_component<SphereCollider>()->set_radius(radius);
    o->add_component<Listener>();
    return o;
  }

  ScenePhysics physics;
  World world;
};

TEST_F(PhysicsScene, BallRestsOnScaledBoxUnderScaledParentAndBothObjectsHearIt) {
  // A segment-like parent (scale 1, 40, 40) with a child box of local scale (0.5, 0.025, 0.5):
  // world size 0.5 x 1 x 20, top at y 0.
  Object* track = world.create_object("track");
  track->transform().set_position({0, -0.5f, 0});
  track->transform().set_local_scale({1, 40, 40});
  box("floor", {0, 0, 0}, {0.5f, 0.025f, 0.5f}, track);
  Object* b = ball("ball", {0, 2, 3}, 0.1f);
  frames(100);
  EXPECT_EQ(journal(), (Log{"floor begin ball", "ball begin floor"}));
  EXPECT_NEAR(b->transform().position().y, 0.1f, 1e-4f);
  EXPECT_NEAR(b->transform().position().z, 3.0f, 1e-6f);
}

TEST_F(PhysicsScene, TakeOffHoverAndLandingDrivenByFrames) {
  // Two segments scrolled toward the ball at jump speed by a per-frame behaviour; the ball's
  // behaviour starts a one-second hover when its contact with a segment ends, forcing its
  // velocity upward every frame, and notes the landing. Frames of 1/60 s, steps of 0.02 s.
  Object* a = box("A", {0, -20, 0}, {1, 40, 40});
  Object* b = box("B", {0, -21, 75}, {1, 40, 40});
  Object* head = ball("head", {0, 0.15f, 0}, 0.15f);
  auto* scroller = world.create_object("scroller")->add_component<Scroller>();
  scroller->segments = {a, b};
  auto* hover = head->add_component<Hover>();
  frames(60 * 4, 1.0f / 60.0f);
  EXPECT_EQ(journal(),
            (Log{"A begin head", "head begin A", "A end head", "head end A", "B begin head", "head begin B"}));
  EXPECT_GE(hover->landed_y, -1.0f + 0.15f - 1e-4f);  // on top of B, not against its near face
  EXPECT_NEAR(head->transform().position().y, -1.0f + 0.15f, 1e-4f);
  EXPECT_NEAR(head->transform().position().z, 0.0f, 1e-3f);
}

TEST_F(PhysicsScene, EachWayOfEndingAContactRaisesNoEnd) {
  struct Case {
    const char* name;
    std::function<void(World&, Object& ball, Object& floor)> act;
    Log after;
  };
  const Case cases[] = {
      {"ball collider disabled",
       [](World&, Object& b, Object&) { b.get_component<SphereCollider>()->set_enabled(false); },
       {}},
      {"floor collider disabled",
       [](World&, Object&, Object& f) { f.get_component<BoxCollider>()->set_enabled(false); },
       {}},
      {"ball deactivated", [](World&, Object& b, Object&) { b.set_active(false); }, {}},
      {"floor deactivated", [](World&, Object&, Object& f) { f.set_active(false); }, {}},
      {"ball removed", [](World& w, Object& b, Object&) { w.destroy(&b); }, {}},
      {"floor removed", [](World& w, Object&, Object& f) { w.destroy(&f); }, {}},
      // The ball keeps its collider, now with no body: neither side has one.
      {"ball's body removed", [](World& w, Object& b, Object&) { w.destroy(b.get_component<RigidBody>()); }, {}},
      // Back on while still touching: a new begin.
      {"floor collider off and on",
       [](World& w, Object&, Object& f) {
         f.get_component<BoxCollider>()->set_enabled(false);
         w.frame(0.02f);
         f.get_component<BoxCollider>()->set_enabled(true);
       },
       {"floor begin ball", "ball begin floor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScenePhysics sys;  // before the world, which it outlives
    World w;
    w.set_physics(&sys);
    Object* floor = w.create_object("floor");
    floor->transform().set_position({0, -0.5f, 0});
    floor->transform().set_local_scale({4, 1, 4});
    floor->add_component<BoxCollider>();
    floor->add_component<Listener>();
    Object* b = w.create_object("ball");
    b->transform().set_position({0, 0.5f, 0});
    auto* rb = b->add_component<RigidBody>();
    rb->set_kinematic(c.name == std::string("floor collider off and on"));  // held in place meanwhile
    b->add_component<SphereCollider>();
    b->add_component<Listener>();
    journal().clear();
    w.frame(0.02f);
    ASSERT_EQ(journal(), (Log{"floor begin ball", "ball begin floor"}));
    journal().clear();
    c.act(w, *b, *floor);
    for (int i = 0; i < 30; ++i) w.frame(0.02f);
    EXPECT_EQ(journal(), c.after);
  }
}

TEST_F(PhysicsScene, EventsOfOneStepReachObjectsRemovedInEarlierHandlers) {
  // Three pickups entered in the same step. The ball's handler removes every pickup it meets and,
  // at the first one, the last pickup too: the later events of the step still reach all of them.
  Object* b = ball("ball", {0, 1, 0}, 0.2f);
  b->get_component<RigidBody>()->set_use_gravity(false);
  std::vector<Object*> pickups;
  for (int i = 0; i < 3; ++i) {
    Object* p = world.create_object("pickup" + std::to_string(i));
    p->transform().set_position({0.05f * i, 5, 0});
    p->add_component<SphereCollider>()->set_trigger(true);
    p->add_component<Listener>();
    pickups.push_back(p);
  }
  b->get_component<Listener>()->react = [&](Listener& self, const std::string& what, Object& other) {
    if (what != "enter") return;
    self.world().destroy(&other);
    if (other.name() == "pickup0") self.world().destroy(pickups[2]);
  };
  frames(2);
  ASSERT_TRUE(journal().empty());
  for (Object* p : pickups) p->transform().set_position(p->transform().position() - glm::vec3(0, 4, 0));
  world.frame(0.02f);
  EXPECT_EQ(journal(), (Log{"ball enter pickup0", "pickup0 enter ball", "ball enter pickup1", "pickup1 enter ball",
                            "ball enter pickup2", "pickup2 enter ball"}));
  EXPECT_EQ(world.find("pickup0"), nullptr);  // gone at the end of the frame
  EXPECT_EQ(world.find("pickup2"), nullptr);
  EXPECT_EQ(physics.collider_count(), 1u);
}

TEST_F(PhysicsScene, HandlerMayRemoveItsOwnObjectAndSwitchColliders) {
  // Like a lose contact: the handler switches the ball's collider off and removes the obstacle;
  // nothing else arrives and nothing dangles.
  box("floor", {0, -0.5f, 0}, {4, 1, 4});
  Object* wall = box("wall", {0.6f, 0.2f, 0}, {0.2f, 0.4f, 1});
  Object* b = ball("ball", {0, 0.2f, 0}, 0.2f);
  b->get_component<RigidBody>()->set_velocity({3, 0, 0});
  wall->get_component<Listener>()->react = [&](Listener& self, const std::string& what, Object& other) {
    if (what != "begin") return;
    other.get_component<SphereCollider>()->set_enabled(false);
    self.world().destroy(&self.object());
  };
  frames(20);
  EXPECT_EQ(journal(), (Log{"floor begin ball", "ball begin floor", "wall begin ball", "ball begin wall"}));
  EXPECT_EQ(world.find("wall"), nullptr);
}

TEST_F(PhysicsScene, ScrollingSegmentDoesNotDragTheBallAndItsObstacleHitsIt) {
  // A segment with an obstacle child, moved along -z by its transform every frame.
  Object* seg = box("segment", {0, -20, 0}, {1, 40, 40});
  Object* obstacle = world.create_object("obstacle", seg);
  obstacle->transform().set_local_position({0, 0.502f, 0.3f});
  obstacle->transform().set_local_scale({0.35f, 0.006f, 0.05f});
  obstacle->add_component<BoxCollider>();
  obstacle->add_component<Listener>();
  Object* b = ball("ball", {0, 0.15f, 0}, 0.15f);
  frames(3);
  const float x = b->transform().position().x;
  const float z = b->transform().position().z;
  journal().clear();
  for (int i = 0; i < 60; ++i) {
    seg->transform().translate({0, 0, -22.0f * 0.02f});
    world.frame(0.02f);
    if (!journal().empty()) break;
    ASSERT_EQ(b->transform().position().z, z) << "frame " << i;
    ASSERT_EQ(b->transform().position().x, x);
  }
  // The obstacle's near face (z 0.3 * 40 - 1 = 11) reaches the ball after about 25 frames.
  EXPECT_EQ(journal(), (Log{"obstacle begin ball", "ball begin obstacle"}));
}

TEST_F(PhysicsScene, OverlapSphereUsesObjectLayersAndCurrentTransforms) {
  Object* near_box = box("near", {1.2f, 0, 0}, {1, 1, 1});
  near_box->set_layer(13);
  Object* other = box("other", {-1.2f, 0, 0}, {1, 1, 1});
  other->set_layer(4);
  Object* far_box = box("far", {9, 0, 0}, {1, 1, 1});
  far_box->set_layer(13);
  std::vector<Collider*> out;
  overlap_sphere(world, {0, 0, 0}, 1.0f, 1u << 13, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(&out[0]->object(), near_box);
  // Moved this frame, before any step: the query sees it where it is.
  far_box->transform().set_position({-1.0f, 0.5f, 0});
  overlap_sphere(world, {0, 0, 0}, 1.0f, (1u << 13) | (1u << 4), out);
  EXPECT_EQ(out.size(), 3u);
  World no_physics;
  overlap_sphere(no_physics, {0, 0, 0}, 1.0f, ~0u, out);
  EXPECT_TRUE(out.empty());
}

TEST_F(PhysicsScene, BodyComponentForcesImpulsesGravityAndKinematicSwitch) {
  Object* o = world.create_object("body");
  auto* rb = o->add_component<RigidBody>();
  rb->set_use_gravity(false);
  rb->add_impulse({0, 0, 2});  // before the system took it in
  EXPECT_EQ(rb->velocity(), glm::vec3(0, 0, 2));
  frames(1);
  EXPECT_FLOAT_EQ(o->transform().position().z, 2.0f * 0.02f);
  rb->add_force({50, 0, 0});
  frames(1);
  EXPECT_FLOAT_EQ(rb->velocity().x, 1.0f);
  frames(1);
  EXPECT_FLOAT_EQ(rb->velocity().x, 1.0f);  // the force lasted one step
  rb->set_use_gravity(true);
  frames(1);
  EXPECT_FLOAT_EQ(rb->velocity().y, -9.81f * 0.02f);
  rb->set_kinematic(true);
  const glm::vec3 held = o->transform().position();
  frames(5);
  EXPECT_EQ(o->transform().position(), held);
  // A kinematic body follows its transform.
  o->transform().set_position({0, 3, 0});
  frames(1);
  EXPECT_EQ(physics.physics().position(rb->physics_id()), glm::vec3(0, 3, 0));
  rb->set_kinematic(false);
  frames(1);
  EXPECT_LT(o->transform().position().y, 3.0f);
}

TEST_F(PhysicsScene, InactiveObjectsBodyWaitsAndTemplatesNeverCollide) {
  Object* tmpl = world.create_template("ball template");
  tmpl->add_component<RigidBody>();
  tmpl->add_component<SphereCollider>()->set_radius(0.25f);
  tmpl->add_component<Listener>();
  box("floor", {0, -0.5f, 0}, {10, 1, 10});
  frames(50);
  EXPECT_TRUE(journal().empty());  // the template (at the origin, in the floor) takes no part

  Object* copy = world.instantiate(*tmpl, glm::vec3(0, 3, 0), glm::quat(1, 0, 0, 0));
  copy->set_name("copy");
  copy->set_active(false);
  frames(20);
  EXPECT_EQ(copy->transform().position(), glm::vec3(0, 3, 0));  // not simulated while inactive
  copy->set_active(true);
  frames(60);
  EXPECT_EQ(journal(), (Log{"floor begin copy", "copy begin floor"}));
  EXPECT_NEAR(copy->transform().position().y, 0.25f, 1e-4f);
  EXPECT_EQ(tmpl->transform().position(), glm::vec3(0.0f));
}

// A small busy scene run from scratch: scrolling segments with obstacles, pickups, dropped balls.
struct Replay {
  Log log;
  std::vector<glm::vec3> positions;
};
Replay run_scene() {
  journal().clear();
  ScenePhysics sys;
  World w;
  w.set_physics(&sys);
  auto* scroller = w.create_object("scroller")->add_component<Scroller>();
  scroller->speed = 9.0f;
  for (int i = 0; i < 3; ++i) {
    Object* seg = w.create_object("seg" + std::to_string(i));
    seg->transform().set_position({0, -20.0f - i, 20.0f + 75.0f * i});
    seg->transform().set_local_scale({1, 40, 40});
    seg->add_component<BoxCollider>();
    seg->add_component<Listener>();
    for (int k = 0; k < 4; ++k) {
      Object* ob = w.create_object("ob" + std::to_string(i) + std::to_string(k), seg);
      ob->transform().set_local_position({k % 2 ? 0.3f : -0.3f, 0.502f, -0.3f + 0.2f * k});
      ob->transform().set_local_scale({0.35f, 0.006f, 0.05f});
      ob->add_component<BoxCollider>();
      Object* p = w.create_object("pk" + std::to_string(i) + std::to_string(k), seg);
      p->transform().set_local_position({k % 2 ? -0.25f : 0.25f, 0.502f, -0.2f + 0.2f * k});
      p->transform().set_local_scale({0.1f, 0.0025f, 0.0025f});
      p->add_component<SphereCollider>()->set_trigger(true);
    }
    scroller->segments.push_back(seg);
  }
  std::vector<Object*> balls;
  for (int i = 0; i < 6; ++i) {
    Object* b = w.create_object("ball" + std::to_string(i));
    b->transform().set_position({-0.3f + 0.12f * i, 1.0f + 0.3f * i, 2.0f * i});
    b->add_component<RigidBody>()->set_velocity({0.1f * i, 0, -0.2f * i});
    b->add_component<SphereCollider>()->set_radius(i % 2 ? 0.15f : 0.075f);
    b->add_component<Listener>();
    balls.push_back(b);
  }
  for (int f = 0; f < 240; ++f) w.frame(1.0f / 60.0f);
  Replay r{journal(), {}};
  for (Object* b : balls) r.positions.push_back(b->transform().position());
  return r;
}

TEST_F(PhysicsScene, SameSceneAndFramesReplayToTheSameBits) {
  const Replay a = run_scene();
  const Replay b = run_scene();
  EXPECT_GT(a.log.size(), 10u);
  EXPECT_EQ(a.log, b.log);
  ASSERT_EQ(a.positions.size(), b.positions.size());
  for (std::size_t i = 0; i < a.positions.size(); ++i)
    EXPECT_EQ(std::memcmp(&a.positions[i], &b.positions[i], sizeof(glm::vec3)), 0) << "ball " << i;
}

TEST_F(PhysicsScene, SceneFileMakesBodiesAndCollidersAndTunesTheWorld) {
  const char* text = R"({
    "physics": {"gravity": [0, -20, 0], "bounceThreshold": 3},
    "objects": [
      {"name": "floor", "position": [0, -0.5, 0], "scale": [4, 1, 4],
       "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "PhysicsTestListener"}]},
      {"name": "ball", "position": [0, 2, 0],
       "components": [{"type": "SphereCollider", "radius": 0.25},
                      {"type": "RigidBody", "mass": 2, "freezeRotation": true},
                      {"type": "PhysicsTestListener"}]}
    ]})";
  ASSERT_EQ(core::load_scene_text(world, text, "t.json"), "");
  EXPECT_EQ(physics.physics().gravity(), glm::vec3(0, -20, 0));
  EXPECT_EQ(physics.physics().settings().bounce_threshold, 3.0f);
  frames(1);
  EXPECT_FLOAT_EQ(world.find("ball")->get_component<RigidBody>()->velocity().y, -20.0f * 0.02f);
  frames(60);
  EXPECT_EQ(journal(), (Log{"floor begin ball", "ball begin floor"}));
  EXPECT_NEAR(world.find("ball")->transform().position().y, 0.25f, 1e-4f);

  World other;  // no physics system: the section is still checked
  EXPECT_EQ(core::load_scene_text(other, R"({"physics": {"gravity": 3}})", "bad.json"),
            "bad.json: section \"physics\": gravity must be [x, y, z]");
  EXPECT_EQ(core::load_scene_text(other, R"({"physics": {"wind": 3}})", "bad.json"),
            "bad.json: section \"physics\": unknown key \"wind\"");
}

TEST_F(PhysicsScene, FieldTableNamesTheSceneFields) {
  Object* o = world.create_object("o");
  auto* rb = o->add_component<RigidBody>();
  auto* sc = o->add_component<SphereCollider>();
  Object* p = world.create_object("p");
  auto* bc = p->add_component<BoxCollider>();
  auto set = [](core::Component& c, const char* field, core::Value v) {
    const core::FieldInfo* f = c.class_info().find_field(field);
    ASSERT_NE(f, nullptr) << field;
    EXPECT_EQ(f->set(&c, v), "") << field;
  };
  set(*rb, "mass", core::Value(2.5));
  set(*rb, "useGravity", core::Value(false));
  set(*rb, "isKinematic", core::Value(true));
  set(*rb, "velocity", core::Value(glm::vec3(1, 2, 3)));
  set(*sc, "radius", core::Value(0.3));
  set(*sc, "isTrigger", core::Value(true));
  set(*sc, "center", core::Value(glm::vec3(0, 1, 0)));
  set(*sc, "enabled", core::Value(false));
  set(*bc, "size", core::Value(glm::vec3(2, 1, 4)));
  set(*bc, "center", core::Value(glm::vec3(0, 0.5f, 0)));
  EXPECT_FLOAT_EQ(rb->mass(), 2.5f);
  EXPECT_FALSE(rb->use_gravity());
  EXPECT_TRUE(rb->is_kinematic());
  EXPECT_FLOAT_EQ(sc->radius(), 0.3f);
  EXPECT_TRUE(sc->is_trigger());
  EXPECT_FALSE(sc->enabled());
  EXPECT_EQ(bc->size(), glm::vec3(2, 1, 4));
  // Taken in by the system with those values.
  frames(1);
  const PhysicsWorld& w = physics.physics();
  EXPECT_FLOAT_EQ(w.radius(sc->physics_id()), 0.3f);
  EXPECT_TRUE(w.is_trigger(sc->physics_id()));
  EXPECT_FALSE(w.is_enabled(sc->physics_id()));
  EXPECT_EQ(w.size(bc->physics_id()), glm::vec3(2, 1, 4));
  EXPECT_TRUE(w.is_kinematic(rb->physics_id()));
  EXPECT_EQ(w.body(sc->physics_id()), rb->physics_id());
  EXPECT_EQ(sc->attached_rigid_body(), rb);
  EXPECT_EQ(physics.collider_count(), 2u);
  EXPECT_EQ(physics.body_count(), 1u);
}

}  // namespace
}  // namespace platform::physics

TAPDRIFT_CLASS(platform::physics::Listener, "PhysicsTestListener", platform::core::Behaviour) {}
TAPDRIFT_CLASS(platform::physics::Scroller, "PhysicsTestScroller", platform::core::Behaviour) {}
TAPDRIFT_CLASS(platform::physics::Hover, "PhysicsTestHover", platform::core::Behaviour) {}
