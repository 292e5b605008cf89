// The order of engine moments over a behaviour's life, as one table.
#include <gtest/gtest.h>

#include "recorder.h"

using namespace platform::core;
using coretest::journal;
using coretest::Recorder;

namespace {

class FrameOrder : public ::testing::Test {
 protected:
  void SetUp() override { journal().clear(); }
  World world;
};

// A physics system that raises one contact per step between two named objects.
class FakePhysics : public PhysicsSystem {
 public:
  Object* a = nullptr;
  Object* b = nullptr;
  void step(World& w, float) override {
    journal().push_back("physics");
    if (a && b) w.dispatch_contact_begin(*a, *b);
  }
};

}  // namespace

TEST_F(FrameOrder, LifeOfABehaviourInOneTable) {
  FakePhysics physics;
  world.set_physics(&physics);
  Object* o = world.create_object("ball");
  auto* r = o->add_component<Recorder>();
  Object* other = world.create_object("wall");
  physics.a = o;
  physics.b = other;
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:create", "r:enable"}));
  journal().clear();

  r->invoke("Poke", 0.0f);
  world.frame(0.02f);  // exactly one physics step
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:start", "r:fixed", "physics", "r:contact_begin wall", "r:update",
                                                 "r:poke", "r:late"}));
  journal().clear();

  r->set_enabled(false);
  world.frame(0.02f);
  // A disabled behaviour gets no frame moments, but physics events still reach it.
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:disable", "physics", "r:contact_begin wall"}));
  journal().clear();

  r->set_enabled(true);
  o->set_active(false);
  physics.a = nullptr;
  world.frame(0.02f);
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:enable", "r:disable", "physics"}));
  journal().clear();

  o->set_active(true);
  world.destroy(o);
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:enable"}));
  world.frame(0.02f);
  // Removal waits for the end of the frame: the object still gets this frame's moments.
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:enable", "r:fixed", "physics", "r:update", "r:late", "r:disable",
                                                 "r:destroy"}));
}

TEST_F(FrameOrder, PhysicsStepsFollowAccumulatedTimeWithABound) {
  struct Case {
    float dt;
    int frames;
    int expected_steps;
  };
  for (Case c : {Case{1.0f / 60, 60, 50}, Case{1.0f / 30, 30, 50}, Case{0.02f, 10, 10}, Case{0.3f, 1, 8}}) {
    World w;
    FakePhysics p;
    w.set_physics(&p);
    journal().clear();
    for (int i = 0; i < c.frames; ++i) w.frame(c.dt);
    EXPECT_NEAR(static_cast<int>(journal().size()), c.expected_steps, 1) << "dt " << c.dt;
  }
}

TEST_F(FrameOrder, OnlyOverriddenMomentsAreCalledAndNewObjectsStartNextFrame) {
  Object* o = world.create_object("a");
  auto* u = o->add_component<coretest::UpdateOnly>();
  world.frame(0.016f);
  world.frame(0.016f);
  EXPECT_EQ(u->updates, 2);

  // An object made during a frame moment gets its first moments in the next frame.
  struct Spawner : Behaviour {
    bool done = false;
    void on_update() override {
      if (done) return;
      done = true;
      auto r = std::make_unique<Recorder>();
      r->label = "s";
      world().create_object("spawned")->add_component(std::move(r));
    }
  };
  o->add_component(std::make_unique<Spawner>());
  journal().clear();
  world.frame(0.016f);
  EXPECT_EQ(journal(), (std::vector<std::string>{"s:create", "s:enable"}));
  journal().clear();
  world.frame(0.02f);
  EXPECT_EQ(journal(), (std::vector<std::string>{"s:start", "s:fixed", "s:update", "s:late"}));
}

TEST_F(FrameOrder, TimeAndTimeScale) {
  world.time().time_scale = 0.5f;
  world.frame(0.1f);
  EXPECT_FLOAT_EQ(world.time().delta_time, 0.05f);
  EXPECT_FLOAT_EQ(world.time().time, 0.05f);
  EXPECT_FLOAT_EQ(world.time().unscaled_time, 0.1f);
  EXPECT_EQ(world.time().frame_count, 1);
  world.frame(5.0f);  // a long stall is clamped
  EXPECT_FLOAT_EQ(world.time().unscaled_delta_time, world.time().max_frame_time);
}

TEST_F(FrameOrder, ObjectsMadeDuringPhysicsStepsStartBeforeThatFramesUpdates) {
  // A contact handler makes an object in the first of two steps; a step moment makes another.
  struct Spawner : Behaviour {
    int made = 0;
    void make(const char* label) {
      auto r = std::make_unique<Recorder>();
      r->label = label;
      world().create_object(label)->add_component(std::move(r));
    }
    void on_fixed_update() override {
      if (made++ == 1) make("f");
    }
    void on_contact_begin(Object&) override {
      if (made == 1) make("c");
    }
  };
  FakePhysics physics;
  world.set_physics(&physics);
  Object* o = world.create_object("ball");
  o->add_component(std::make_unique<Spawner>());
  physics.a = o;
  physics.b = world.create_object("wall");
  journal().clear();

  world.frame(0.04f);  // two physics steps
  // Neither gets a step moment in the step after its creation (it has not started), both start
  // once the steps are over and then get this frame's moments, in the order they were made.
  EXPECT_EQ(journal(), (std::vector<std::string>{"physics", "c:create", "c:enable", "f:create", "f:enable", "physics",
                                                 "c:start", "f:start", "c:update", "f:update", "c:late", "f:late"}));
}
