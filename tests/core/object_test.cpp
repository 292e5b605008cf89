// Objects: removal at the end of the frame, empty handles, hierarchy, copies of templates,
// transforms and scene reloads.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/reflect.h"
#include "recorder.h"

using namespace platform::core;
using coretest::journal;
using coretest::Recorder;

TEST(Removal, TakesEffectAtTheEndOfTheFrameAndHandlesGoEmpty) {
  World w;
  Object* a = w.create_object("a");
  Object* child = w.create_object("child", a);
  auto* r = child->add_component<Recorder>();
  const ObjectRef ha = a->handle(), hc = child->handle();
  const Handle<Recorder> hr = child->get_component_ref<Recorder>();
  std::vector<ObjectRef> list{ha, hc};

  w.destroy(a);
  w.destroy(a);            // twice is once
  EXPECT_EQ(ha.get(), a);  // still there until the end of the frame
  EXPECT_TRUE(a->removal_pending());
  w.frame(0.016f);
  EXPECT_FALSE(ha);
  EXPECT_FALSE(hc);
  EXPECT_FALSE(hr);
  EXPECT_EQ(w.object_count(), 0u);
  for (auto& h : list) EXPECT_EQ(h.get(), nullptr);  // harmless to touch

  // A reused slot never revives an old handle.
  Object* b = w.create_object("b");
  Object* c = w.create_object("c");
  EXPECT_FALSE(ha);
  EXPECT_FALSE(hc);
  EXPECT_TRUE(b->handle() && c->handle());
  (void)r;
}

TEST(Removal, DelayedAndOfASingleComponent) {
  World w;
  Object* a = w.create_object("a");
  auto* r = a->add_component<Recorder>();
  auto hr = a->get_component_ref<Recorder>();
  journal().clear();
  w.destroy(r);
  w.frame(0.016f);
  EXPECT_FALSE(hr);
  EXPECT_TRUE(a->handle());
  EXPECT_EQ(a->components().size(), 0u);
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:start", "r:update", "r:late", "r:disable", "r:destroy"}));

  w.destroy(a, 0.5f);
  for (int i = 0; i < 4; ++i) w.frame(0.1f);
  EXPECT_TRUE(a->handle());
  w.frame(0.1f);
  w.frame(0.01f);
  EXPECT_EQ(w.object_count(), 0u);
}

TEST(Hierarchy, ReparentKeepsWorldValuesOrLocalValues) {
  World w;
  Object* p = w.create_object("p");
  p->transform().set_local_position({10, 0, 0});
  p->transform().set_local_scale({2, 2, 2});
  p->transform().set_local_euler_angles({0, 90, 0});
  Object* c = w.create_object("c");
  c->transform().set_local_position({1, 2, 3});

  c->set_parent(p, true);
  EXPECT_NEAR(glm::distance(c->transform().position(), glm::vec3(1, 2, 3)), 0.0f, 1e-5f);
  EXPECT_NEAR(c->transform().lossy_scale().x, 1.0f, 1e-5f);
  c->set_parent(nullptr, true);
  c->set_parent(p, false);
  // Local (1,2,3) under a parent turned 90 degrees about y and scaled 2: x' = 10 + 2*3, z' = -2*1.
  EXPECT_NEAR(glm::distance(c->transform().position(), glm::vec3(16, 4, -2)), 0.0f, 1e-4f);
  EXPECT_EQ(p->child(0), c);
  EXPECT_EQ(p->child(1), nullptr);
  EXPECT_EQ(w.find("p/c"), c);
  EXPECT_EQ(w.roots().size(), 1u);
}

TEST(TransformMath, EulerConventionAndDirections) {
  struct Case {
    glm::vec3 euler;
    glm::vec3 forward;
    glm::vec3 right;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},  // turning right about y
      {{90, 0, 0}, {0, -1, 0}, {1, 0, 0}},  // pitching down about x
      {{0, 0, 90}, {0, 0, 1}, {0, 1, 0}},   // rolling about z
      {{30, 45, 60}, {}, {}},               // round trip only
  };
  World w;
  Object* o = w.create_object("o");
  for (auto& c : cases) {
    o->transform().set_euler_angles(c.euler);
    const glm::vec3 back = o->transform().euler_angles();
    EXPECT_NEAR(glm::distance(back, c.euler), 0.0f, 1e-3f);
    if (c.forward != glm::vec3(0)) {
      EXPECT_NEAR(glm::distance(o->transform().forward(), c.forward), 0.0f, 1e-5f);
      EXPECT_NEAR(glm::distance(o->transform().right(), c.right), 0.0f, 1e-5f);
    }
  }
  o->transform().set_euler_angles({0, -90, 0});
  EXPECT_NEAR(o->transform().euler_angles().y, 270.0f, 1e-3f);  // read back in [0, 360)
}

// World matrices are the parent's times the local translate x rotate x scale, to the bit (the
// simulation's numbers depend on it), and placing a child in world space stays right whichever
// ancestor moved since the last placement.
TEST(TransformMath, WorldMatricesExactAndPlacementFollowsMovedAncestors) {
  World w;
  Object* root = w.create_object("root");
  Object* mid = w.create_object("mid", root);
  Object* leaf = w.create_object("leaf", mid);
  root->transform().set_local_position({-0.0f, 3.5f, -1e4f});
  mid->transform().set_local_position({0.1f, 1e3f, -0.3f});
  root->transform().set_local_euler_angles({10, 200, -30});
  mid->transform().set_local_scale({1.5f, -2.0f, 0.25f});
  mid->transform().set_local_euler_angles({0, 45, 0});
  leaf->transform().set_local_position({3.3f, -7.1f, 1e-3f});
  auto local = [](const Transform& t) {
    return glm::translate(glm::mat4(1.0f), t.local_position()) * glm::mat4_cast(t.local_rotation()) *
           glm::scale(glm::mat4(1.0f), t.local_scale());
  };
  const glm::mat4 expected = local(root->transform()) * local(mid->transform()) * local(leaf->transform());
  const glm::mat4& got = leaf->transform().local_to_world();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got[c][r]), std::bit_cast<std::uint32_t>(expected[c][r]));

  struct Step {
    const char* what;
    Object* moved;
    glm::vec3 by;
  };
  const Step steps[] = {
      {"nothing moved", nullptr, {}},
      {"the parent moved", mid, {0, 0, 5}},
      {"the grandparent moved", root, {-3, 1, 0}},
      {"the leaf itself moved", leaf, {2, 0, 0}},
  };
  const glm::vec3 target{4.0f, -2.0f, 9.0f};
  for (const Step& step : steps) {
    if (step.moved) step.moved->transform().translate(step.by);
    leaf->transform().set_position(target);
    // Within a few units in the last place of the root's far position; a stale inverse misses by
    // the whole move.
    EXPECT_NEAR(glm::distance(leaf->transform().position(), target), 0.0f, 1e-2f) << step.what;
  }
}

TEST(Templates, CopiesCarryComponentsValuesAndInnerReferences) {
  World w;
  Object* t = w.create_template("Segment");
  t->set_tag("Touch");
  t->set_layer(3);
  Object* tc = w.create_template("balancer", t);
  tc->transform().set_local_position({0, 0, 5});
  auto* r = t->add_component<Recorder>();
  r->value = 42;
  r->label = "seg";
  r->buddy = tc->handle();  // points inside the template
  Object* outside = w.create_object("outside");
  auto* r2 = tc->add_component<Recorder>();
  r2->label = "bal";
  r2->buddy = outside->handle();  // points outside: kept as it is
  journal().clear();
  w.frame(0.016f);
  EXPECT_TRUE(journal().empty());  // templates never run
  EXPECT_EQ(w.find("Segment"), nullptr);

  Object* copy = w.instantiate(*t, glm::vec3(0, -1, 40), glm::quat(1, 0, 0, 0));
  EXPECT_EQ(journal(), (std::vector<std::string>{"seg:create", "seg:enable", "bal:create", "bal:enable"}));
  EXPECT_EQ(copy->tag(), "Touch");
  EXPECT_EQ(copy->layer(), 3);
  ASSERT_EQ(copy->child_count(), 1u);
  EXPECT_NEAR(copy->child(0)->transform().position().z, 45.0f, 1e-5f);
  auto* cr = copy->get_component<Recorder>();
  ASSERT_NE(cr, r);
  EXPECT_EQ(cr->value, 42);
  EXPECT_EQ(cr->buddy.get(), copy->child(0));
  EXPECT_EQ(copy->child(0)->get_component<Recorder>()->buddy.get(), outside);
  EXPECT_EQ(w.find("Segment"), copy);

  // A copy of a copy is a copy too, and copies live on when the template goes.
  Object* again = w.instantiate(*copy);
  w.destroy(t);
  w.frame(0.016f);
  EXPECT_TRUE(copy->handle() && again->handle());
  EXPECT_EQ(again->get_component<Recorder>()->buddy.get(), again->child(0));
}

namespace {
// What outlives scene loads, like the game's registry: kept in the world.
struct RegistryState {
  ComponentRef alter;
  int loads = 0;
};
struct Registry : Behaviour {
  void on_create() override {
    world().state<RegistryState>().alter = handle();
    ++world().state<RegistryState>().loads;
  }
};
}  // namespace
TAPDRIFT_CLASS(Registry, "CoreTestRegistry", Behaviour) {}

TEST(SceneReload, AfterTheFrameWithStaticsSurvivingAndAllCreatedBeforeAnyFrame) {
  World w;
  w.set_scene_loader([](World& world, const std::string& name) -> std::string {
    if (name != "Game") return "no scene " + name;
    world.begin_batch();
    for (const char* n : {"a", "b", "c"}) {
      auto* r = world.create_object(n)->add_component<Recorder>();
      r->label = n;
    }
    world.create_object("registry")->add_component<Registry>();
    world.end_batch();
    return "";
  });
  ASSERT_EQ(w.load_scene_now("Game"), "");
  // By handle, not address: the new scene's object may be made where the old one was.
  const RegistryState& kept = w.state<RegistryState>();
  const ComponentRef first = kept.alter;
  ASSERT_FALSE(first.is_null());
  w.frame(0.016f);

  struct Asker : Behaviour {
    bool after_ask = false;
    void on_update() override {
      world().load_scene("Game");
      after_ask = true;  // the operation that asked runs to its end
    }
  };
  auto* asker = static_cast<Asker*>(w.find("a")->add_component(std::make_unique<Asker>()));
  journal().clear();
  w.frame(0.016f);
  EXPECT_EQ(kept.loads, 2);
  EXPECT_NE(kept.alter, first);  // the new scene's object overwrote the static
  EXPECT_NE(kept.alter.get(), nullptr);
  (void)asker;
  // Old objects go first (disabled, destroyed), then all new ones are created and enabled
  // before any gets a frame.
  std::erase_if(journal(), [](const std::string& s) { return s.ends_with(":fixed"); });
  const std::vector<std::string> expected = {
      "a:update",  "b:update",  "c:update",  "a:late",   "b:late",   "c:late",   "a:disable", "a:destroy", "b:disable",
      "b:destroy", "c:disable", "c:destroy", "a:create", "a:enable", "b:create", "b:enable",  "c:create",  "c:enable"};
  EXPECT_EQ(journal(), expected);
  EXPECT_EQ(w.object_count(), 4u);

  // A failed load leaves an empty world and says why.
  std::string logged;
  w.set_log_sink([&](const std::string& l) { logged = l; });
  w.load_scene("Nowhere");
  w.frame(0.016f);
  EXPECT_EQ(w.object_count(), 0u);
  EXPECT_NE(logged.find("no scene Nowhere"), std::string::npos);
}

// A world's states: one per world, kept across clear(), and gone only after every object (whose
// teardown may still use one), newest first.
TEST(WorldState, OnePerWorldOutlivingItsObjectsAndGoingNewestFirst) {
  static std::vector<std::string> gone;
  struct First {
    int value = 0;
    ~First() { gone.push_back("first"); }
  };
  struct Second {
    ~Second() { gone.push_back("second"); }
  };
  struct Reader : Behaviour {
    void on_destroy() override { gone.push_back("object saw " + std::to_string(world().state<First>().value)); }
  };
  gone.clear();
  {
    World w, other;
    w.state<First>().value = 7;
    EXPECT_EQ(other.state<First>().value, 0);
    EXPECT_EQ(&w.state<First>(), &w.state<First>());
    w.clear();
    EXPECT_EQ(w.state<First>().value, 7);
    w.state<Second>();
    w.create_object("reader")->add_component(std::make_unique<Reader>());
    other.state<First>().value = 1;
  }
  // `other` goes first (declared last), then `w`.
  EXPECT_EQ(gone, (std::vector<std::string>{"first", "object saw 7", "second", "first"}));
}

TEST(Random, InclusiveRangesAndSeeding) {
  Random a(7), b(7), c(8);
  bool saw_lo = false, saw_hi = false;
  for (int i = 0; i < 2000; ++i) {
    const int v = a.range(1, 3);
    EXPECT_EQ(v, b.range(1, 3));
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 3);
    saw_lo |= v == 1;
    saw_hi |= v == 3;
    const float f = a.range(-2.0f, 2.0f);
    b.range(-2.0f, 2.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LE(f, 2.0f);
  }
  EXPECT_TRUE(saw_lo && saw_hi);
  EXPECT_NE(Random(7).next_u64(), c.next_u64());
  EXPECT_EQ(Random(3).range(5, 5), 5);
  EXPECT_EQ(Random(3).range(4, 2) >= 2, true);
}
