// The track generator in a world made in code: the layout of the whole track checked against the
// random draws it makes (replayed from the same seed), for many seeds and levels, and the start-up
// that follows the build.
#include "track/pathmaker.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "platform/core/camera.h"
#include "platform/core/renderer.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "run/player.h"
#include "track/balancer.h"

using namespace platform::core;
using PathMakerDll::pathmaker;
using platform::physics::BoxCollider;
using platform::physics::SphereCollider;

namespace {

// These two starting values go both into the generator's fields and into the expected layout, so
// the build and the check start from the same point. A literal in only one of those places would
// let them drift apart.
constexpr float k_first_z = 0.0f;         // the first segment's centre z, as the scene gives it
constexpr float k_first_ball_z = -0.35f;  // the pickup z the first segment starts from
// The template's scale and also the expected world scale of each placed ball, although its parent
// segment is scaled by 40 in y and by 40 to 60 in z.
constexpr float k_pickup_size = 0.15f;

// The templates, the head ball, the camera, the loading panel and the generator, made in one
// batch so the generator builds when the batch closes, as at a scene load.
struct TrackWorld {
  World w;
  Object* head_ball = nullptr;
  Object* camera = nullptr;
  Object* panel = nullptr;
  Player* player = nullptr;
  pathmaker* track = nullptr;
  MaterialRef path_material = std::make_shared<Material>("PathMat");
  MaterialRef obstacle_material = std::make_shared<Material>("ObstacleMat");

  // A null level leaves the saved key unset, which stands for a player with no progress. The level
  // and the seed must both be in place before the batch closes, because the build that runs then
  // depends on them.
  TrackWorld(std::uint64_t seed, const int* level) {
    if (level) w.prefs().set_int("cur_lvl_txt", *level);
    // Nothing between this line and the build may draw from the world's generator. One extra draw
    // would shift all later ones, and replay() would no longer agree.
    w.random().seed_with(seed);
    w.begin_batch();
    Object* path = w.create_template("Path");
    path->set_tag("Touch");
    path->add_component<MeshRenderer>()->set_shared_material(path_material);
    path->add_component<BoxCollider>();
    Object* balancer = w.create_template("Balancer", path);
    // In the segment's local space: z 1.0 is one whole segment length from its centre, so it
    // becomes 40 world units on a segment of length 40, and y 0.502 becomes 20.08 at a height
    // scale of 40.
    balancer->transform().set_local_position({0.0f, 0.502f, 1.0f});
    balancer->transform().set_local_scale({1.0f, 0.02f, 1.0f});
    balancer->add_component<Balancer>();
    balancer->add_component<BoxCollider>()->set_trigger(true);
    Object* obstacle = w.create_template("Obstacle");
    obstacle->set_tag("Obstacle");
    obstacle->add_component<MeshRenderer>()->set_shared_material(obstacle_material);
    obstacle->add_component<BoxCollider>();
    Object* pickup = w.create_template("Ball");
    pickup->set_tag("tail");
    pickup->transform().set_local_scale(glm::vec3(k_pickup_size));
    pickup->add_component<MeshRenderer>()->mesh = MeshKind::sphere;
    pickup->add_component<SphereCollider>()->set_trigger(true);

    camera = w.create_object("Main Camera");
    camera->set_tag("MainCamera");
    camera->add_component<Camera>();
    head_ball = w.create_object("Head");
    head_ball->transform().set_position({0.0f, 20.075f, -19.9f});
    Object* player_object = w.create_object("Player");
    player = player_object->add_component<Player>();
    player->BallPlayer = head_ball->handle();
    panel = w.create_object("loading_panel");

    Object* generator = w.create_object("PathMaker");
    // The component is added before its references are filled in. That works because the open
    // batch holds back the build until end_batch().
    track = generator->add_component<pathmaker>();
    track->PrefabPath = path->handle();
    track->PrefabObstacle = obstacle->handle();
    track->Install_Ball = pickup->handle();
    track->_zDirection = k_first_z;
    track->b_zPoint = k_first_ball_z;
    track->loading_panel = panel->handle();
    w.end_batch();
  }

  void run(float seconds) {
    // Adding 0.5 rounds to the nearest whole frame. Five sixtieths of a second can come out just
    // under 5 after the float multiplication, and plain truncation would then run only 4 frames.
    for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) w.frame(1.0f / 60.0f);
  }
};

// The draws the generator makes, in its order, from a generator seeded alike.
struct SegmentDraws {
  // Row index, 0 to 2, into k_lengths, k_gaps, k_segment_length.
  int type = 0;
  int last = 0;  // index of the last obstacle
  // size and lot have one entry per obstacle; ball_side has two per obstacle, in the order the
  // balls are made.
  std::vector<int> size, lot, ball_side;
};
struct TrackDraws {
  int side = 0;
  std::vector<SegmentDraws> segments;
};

// Repeats the generator's draws call by call. The order, the number and the bounds of the calls
// all matter, since each one advances the random state. Both bounds of range() are inclusive:
// range(0, 4) reaches all five counts.
TrackDraws replay(std::uint64_t seed, int level) {
  Random r(seed);
  TrackDraws d;
  d.side = r.range(0, 2);
  constexpr int counts[] = {4, 5, 6, 8, 10};
  // Only indices 1 to 8 are drawn, so the leading 1 never comes up. The value 9 sits at two of
  // those indices and 3 at one; these are the two values that change the layout.
  constexpr int lots[] = {1, 2, 3, 9, 5, 6, 9, 12, 22};
  // Level 0 takes four segments without drawing, so the draws after it come one step earlier than
  // at other levels. Levels above 19 choose among all five counts; the rest, negative ones
  // included, choose among the first three.
  const int n = level == 0 ? 4 : level > 19 ? counts[r.range(0, 4)] : counts[r.range(0, 2)];
  for (int s = 0; s < n; ++s) {
    SegmentDraws g;
    // The first segment is type 0 and consumes no draw.
    g.type = s == 0 ? 0 : r.range(0, 2);
    // A type 0 segment ends at obstacle index 8 or 9, so it has 9 or 10 obstacles; type 2 has 11
    // or 12.
    g.last = r.range(8 + g.type, 9 + g.type);
    for (int i = 0; i <= g.last; ++i) {
      // Size and lot alternate obstacle by obstacle, and the ball sides follow only after the last
      // obstacle. Drawing all sizes first would give different values from the same seed.
      g.size.push_back(r.range(0, 3));
      g.lot.push_back(lots[r.range(1, 8)]);
    }
    for (int b = 0; b < 2 * (g.last + 1); ++b) g.ball_side.push_back(r.range(0, 1));
    d.segments.push_back(g);
  }
  return d;
}

// Obstacle length by segment type, then by size index, as a fraction of the segment's length
// because it is a local scale.
constexpr float k_lengths[3][4] = {
    {0.05f, 0.08f, 0.1f, 0.11f}, {0.04f, 0.07f, 0.09f, 0.1f}, {0.03f, 0.06f, 0.09f, 0.1f}};
constexpr float k_gaps[3] = {0.08f, 0.075f, 0.045f};
constexpr float k_segment_length[3] = {40.0f, 50.0f, 60.0f};
// Indexed by size 0 to 2. Size 3 has no offset, as a pair of that size reuses the last ball z.
constexpr float k_ball_offsets[3] = {0.09f, 0.011f, 0.07f};

// What a layout check met, so the seed sweep can tell that every rule was exercised.
struct Seen {
  std::set<int> counts;
  // Obstacles that stayed on the previous side, sizes cut to 0 by a lot of 9, segments whose first
  // pair took over an earlier ball z, and balls positioned from another ball instead of an
  // obstacle.
  int same_side = 0, forced_short = 0, carried_ball_z = 0, balls_off_balls = 0;
};

// Checks the whole built track against the draws (fatal failures stop at the first broken list).
void check_layout(TrackWorld& t, const TrackDraws& d, Seen& seen, const std::string& where) {
  pathmaker& p = *t.track;
  ASSERT_EQ(p._path.size(), d.segments.size()) << where;
  ASSERT_EQ(p.Number_of_path, static_cast<int>(d.segments.size())) << where;
  seen.counts.insert(p.Number_of_path);

  // Draws 1 and 2 both mean the right side; only 0 starts on the left.
  float side = d.side == 0 ? -0.3f : 0.3f;
  // Like side, this lives outside the segment loop, because a segment can begin with the value the
  // one before it left behind.
  float ball_z = k_first_ball_z;
  // The generator's obstacle and ball lists are flat over the whole track, so these indices keep
  // running from segment to segment.
  std::size_t obstacle_index = 0, ball_index = 0;
  glm::vec3 prev_centre{0.0f};
  float prev_length = 0.0f;
  for (std::size_t s = 0; s < d.segments.size(); ++s) {
    const SegmentDraws& g = d.segments[s];
    const std::string at = where + " segment " + std::to_string(s);
    Object* seg = p._path[s].get();
    ASSERT_NE(seg, nullptr) << at;
    EXPECT_EQ(seg->name(), "Path" + std::to_string(s)) << at;
    EXPECT_EQ(seg->parent(), nullptr) << at;
    EXPECT_EQ(seg->tag(), "Touch") << at;
    const glm::vec3 scale = seg->transform().local_scale();
    EXPECT_EQ(scale, glm::vec3(1.0f, 40.0f, k_segment_length[g.type])) << at;
    const glm::vec3 centre = seg->transform().position();
    EXPECT_EQ(centre.x, 0.0f) << at;
    EXPECT_FLOAT_EQ(centre.y, -static_cast<float>(s)) << at;
    // Later segments leave 35 units between facing ends. With the first centred at 0 and 40 long,
    // a second of length 50 has its centre at 0 + 20 + 25 + 35 = 80.
    if (s == 0)
      EXPECT_EQ(centre.z, k_first_z) << at;
    else
      EXPECT_NEAR(centre.z, prev_centre.z + prev_length / 2 + scale.z / 2 + 35.0f, 1e-4f) << at;
    prev_centre = centre;
    prev_length = scale.z;

    const int count = g.last + 1;
    // One child per obstacle and two balls for each, so 9 obstacles give 27 children. The exact
    // count also shows that the balancer is no longer a child of the segment.
    ASSERT_EQ(seg->child_count(), static_cast<std::size_t>(3 * count)) << at;

    // Obstacles: the children 0 to last, in the list in the same order.
    for (int i = 0; i < count; ++i) {
      const std::string oat = at + " obstacle " + std::to_string(i);
      Object* ob = seg->child(i);
      ASSERT_EQ(p._obstacle[obstacle_index++].get(), ob) << oat;
      EXPECT_EQ(ob->tag(), "Obstacle") << oat;
      // A lot of 9 overrides the drawn size with the shortest one. The size was still drawn, so
      // the random sequence is unaffected.
      const int size = g.lot[i] == 9 ? 0 : g.size[i];
      if (g.lot[i] == 9 && g.size[i] != 0) ++seen.forced_short;
      const float length = k_lengths[g.type][size];
      EXPECT_EQ(ob->transform().local_scale(), glm::vec3(0.35f, 0.006f, length)) << oat;
      // The first obstacle of a segment keeps the side the previous segment ended on, whatever its
      // lot. After that each obstacle switches sides unless its lot is 3.
      if (i > 0) {
        if (g.lot[i] == 3)
          ++seen.same_side;
        else
          side = -side;
      }
      const glm::vec3 lp = ob->transform().local_position();
      EXPECT_EQ(lp.x, side) << oat;
      EXPECT_EQ(lp.y, 0.502f) << oat;
      if (i == 0) {
        EXPECT_NEAR(lp.z - length / 2, -0.5f, 1e-6f) << oat;  // flush with the near end
      } else {
        const auto& prev = seg->child(i - 1)->transform();
        // Measured from the far edge of the previous obstacle to the near edge of this one. In
        // type 0, a first obstacle of length 0.05 has its centre at -0.475 and its far edge at
        // -0.45; a following one of length 0.08 then starts at -0.37 and has its centre at -0.33.
        const float gap = (lp.z - length / 2) - (prev.local_position().z + prev.local_scale().z / 2);
        EXPECT_NEAR(gap, k_gaps[g.type], 1e-6f) << oat;
      }
    }

    // Balls: a pair per pass; the pair's size index is that of the obstacle of the pass, and the
    // z comes from the child at the position cursor plus the offset of that size.
    std::size_t cursor = 0;
    // Begins with the obstacles' z values and gains each ball's z as it is checked, matching the
    // child order. The cursor moves at most one step per ball while one entry is added per ball,
    // so it never runs past the end.
    std::vector<float> child_z;
    for (int i = 0; i < count; ++i) child_z.push_back(seg->child(i)->transform().local_position().z);
    for (int r = 0; r < count; ++r) {
      const int m = g.lot[r] == 9 ? 0 : g.size[r];
      if (r == 0 && m == 3) ++seen.carried_ball_z;
      for (int k = 0; k < 2; ++k) {
        const std::string bat = at + " pass " + std::to_string(r) + " ball " + std::to_string(k);
        // The cursor moves for each ball, not for each pair. If pass 0 has size 0, its two balls
        // sit 0.09 past children 0 and 1. With size 3 neither z nor cursor changes, and both balls
        // share the z of the ball before them.
        if (m <= 2) {
          if (cursor >= static_cast<std::size_t>(count)) ++seen.balls_off_balls;
          ball_z = child_z[cursor++] + k_ball_offsets[m];
        }
        const int n = 2 * r + k;
        Object* ball = seg->child(count + n);
        ASSERT_EQ(p.BallTail[ball_index++].get(), ball) << bat;
        EXPECT_EQ(ball->tag(), "tail") << bat;
        const glm::vec3 lp = ball->transform().local_position();
        EXPECT_EQ(lp.x, g.ball_side[n] == 0 ? 0.25f : -0.25f) << bat;
        EXPECT_EQ(lp.y, 0.502f) << bat;
        EXPECT_NEAR(lp.z, ball_z, 1e-6f) << bat;
        // Appended only after this ball's own z is settled, since later balls may be placed
        // relative to it.
        child_z.push_back(lp.z);
        const glm::vec3 ws = ball->transform().lossy_scale();
        EXPECT_NEAR(ws.x, k_pickup_size, 1e-5f) << bat;
        EXPECT_NEAR(ws.y, k_pickup_size, 1e-5f) << bat;
        EXPECT_NEAR(ws.z, k_pickup_size, 1e-5f) << bat;
      }
    }
  }
  // The loops above only prove that the expected entries are there; the sizes rule out extra ones
  // at the end.
  EXPECT_EQ(p._obstacle.size(), obstacle_index) << where;
  EXPECT_EQ(p.BallTail.size(), ball_index) << where;
  // The build leaves the last obstacle's side in _xPoint, and the start-up later uses that value
  // for the head ball's x.
  EXPECT_EQ(p._xPoint, side) << where;
}

}  // namespace

TEST(TrackLayout, MatchesTheDrawsForManySeedsAndLevels) {
  struct Case {
    int level;
    std::set<int> counts;  // the segment counts the level allows
  };
  // 19 and 20 lie on either side of the change in the number of choices. The negative level must
  // act like an ordinary low one, and the huge one like any level above 19.
  const Case cases[] = {
      {0, {4}}, {1, {4, 5, 6}}, {19, {4, 5, 6}}, {20, {4, 5, 6, 8, 10}}, {-3, {4, 5, 6}}, {1000000, {4, 5, 6, 8, 10}}};
  Seen seen_all;
  for (const Case& c : cases) {
    Seen seen;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
      TrackWorld t(seed, &c.level);
      check_layout(t, replay(seed, c.level), seen,
                   "level " + std::to_string(c.level) + " seed " + std::to_string(seed));
      // A failed ASSERT inside check_layout() returns only from that function, so the sweep has to
      // be stopped here.
      if (HasFatalFailure()) return;
    }
    // Equality works both ways: no count outside the allowed set appeared, and 40 seeds were
    // enough to meet every count in it.
    EXPECT_EQ(seen.counts, c.counts) << "level " << c.level;
    seen_all.same_side += seen.same_side;
    seen_all.forced_short += seen.forced_short;
    seen_all.carried_ball_z += seen.carried_ball_z;
    seen_all.balls_off_balls += seen.balls_off_balls;
  }
  // The sweep met every special rule.
  EXPECT_GT(seen_all.same_side, 0);
  EXPECT_GT(seen_all.forced_short, 0);
  EXPECT_GT(seen_all.carried_ball_z, 0);
  EXPECT_GT(seen_all.balls_off_balls, 0);
}

TEST(TrackLayout, NoSavedLevelGivesFourSegmentsStartingWithTheShortType) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    TrackWorld t(seed, nullptr);
    ASSERT_EQ(t.track->_path.size(), 4u);
    Object* first = t.track->_path[0].get();
    EXPECT_EQ(first->transform().local_scale(), glm::vec3(1, 40, 40));
    // Three children per obstacle: 27 for 9 obstacles and 30 for 10, the two numbers a type 0
    // segment can have.
    EXPECT_TRUE(first->child_count() == 27u || first->child_count() == 30u) << first->child_count();
  }
}

TEST(TrackLayout, BalancersStayWhereTheirSegmentWasBuiltAndKnowIt) {
  const int level = 25;
  TrackWorld t(7, &level);
  std::vector<Object*> balancers;
  // Only roots are searched, so a balancer still attached to its segment would be missed and the
  // count below would fail. The pairing by index relies on the roots coming in build order, which
  // the ParentName check confirms.
  for (Object* r : t.w.roots())
    if (r->get_component<Balancer>()) balancers.push_back(r);
  ASSERT_EQ(balancers.size(), t.track->_path.size());
  for (std::size_t s = 0; s < balancers.size(); ++s) {
    Object* seg = t.track->_path[s].get();
    auto* b = balancers[s]->get_component<Balancer>();
    EXPECT_TRUE(b->ParentName == seg->handle());
    EXPECT_TRUE(b->_destroyMe);
    const glm::vec3 c = seg->transform().position(), sc = seg->transform().local_scale();
    // The template's child sat beyond the far end, at the obstacles' height; it keeps that box.
    EXPECT_NEAR(balancers[s]->transform().position().y, c.y + 0.502f * sc.y, 1e-4f);
    // For a first segment of length 40 centred at 0, the far end is at 20 and the balancer's
    // centre at 40, with a world z scale of 40.
    EXPECT_NEAR(balancers[s]->transform().position().z, c.z + sc.z, 1e-4f);
    EXPECT_NEAR(balancers[s]->transform().lossy_scale().z, sc.z, 1e-4f);
  }
  // Scrolling the segments leaves the balancers behind.
  const glm::vec3 before = balancers[1]->transform().position();
  t.track->_path[1].get()->transform().translate({0, 0, -10});
  EXPECT_EQ(balancers[1]->transform().position(), before);
}

TEST(TrackLayout, EachListSharesOneFreshMaterial) {
  const int level = 30;
  TrackWorld t(3, &level);
  pathmaker& p = *t.track;
  // Fatal, because the material is dereferenced further down.
  ASSERT_TRUE(p.path_mat_color && p.obstacle_mat_color);
  EXPECT_NE(p.path_mat_color, t.path_material);  // a copy: the template's material is untouched
  EXPECT_NE(p.obstacle_mat_color, t.obstacle_material);
  EXPECT_NE(p.path_mat_color, p.obstacle_mat_color);
  for (auto& h : p._path) EXPECT_EQ(h.get()->get_component<MeshRenderer>()->shared_material(), p.path_mat_color);
  for (auto& h : p._obstacle)
    EXPECT_EQ(h.get()->get_component<MeshRenderer>()->shared_material(), p.obstacle_mat_color);
  // Colouring the one shared material must show on the last segment too, while the template, which
  // holds a different material, stays white.
  p.path_mat_color->set_color({0.5f, 0.25f, 1.0f, 1.0f});
  EXPECT_EQ(p._path.back().get()->get_component<MeshRenderer>()->color(), (Color{0.5f, 0.25f, 1.0f, 1.0f}));
  EXPECT_EQ(t.path_material->color(), (Color{1, 1, 1, 1}));
}

TEST(TrackStartUp, PlacesBallAndCameraHidesTwoObstaclesAndDropsThePanel) {
  std::set<float> sides;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    const int level = 5;
    TrackWorld t(seed, &level);
    pathmaker& p = *t.track;
    const glm::vec3 camera_before = t.camera->transform().position();
    // The frame counts bracket each delay: placement falls after frame 5 and by frame 7, and the
    // panel goes after frame 29 and by frame 31. Changing a delay in the generator means changing
    // these counts.
    t.run(1.0f / 60.0f * 5);  // 0.083 s: nothing placed yet
    EXPECT_EQ(t.head_ball->transform().position(), glm::vec3(0.0f, 20.075f, -19.9f));
    EXPECT_EQ(t.camera->transform().position(), camera_before);
    EXPECT_EQ(t.player->MoveBallLeftRight, 0);
    t.run(1.0f / 60.0f * 2);  // 0.117 s
    sides.insert(p._xPoint);
    EXPECT_EQ(t.head_ball->transform().position(), glm::vec3(p._xPoint, 20.075f, -19.9f));
    EXPECT_EQ(t.camera->transform().position(), glm::vec3(0.0f, 21.5f, -25.0f));
    // The ball's starting side and the player's state must agree: left is 2 and right is 1.
    EXPECT_EQ(t.player->MoveBallLeftRight, p._xPoint == -0.3f ? 2 : 1);
    for (std::size_t i = 0; i < 3; ++i) {
      Object* ob = p._obstacle[i].get();
      // The first two obstacles are hidden by switching off renderer and collider. They are not
      // destroyed, so their list entries stay valid.
      const bool shown = i >= 2;
      EXPECT_EQ(ob->get_component<MeshRenderer>()->enabled(), shown) << i;
      EXPECT_EQ(ob->get_component<BoxCollider>()->enabled(), shown) << i;
    }
    // Taken while the panel exists. The handle reads as null after the removal, whereas the raw
    // pointer in t.panel would dangle.
    const ObjectRef panel = t.panel->handle();
    t.run(1.0f / 60.0f * 22);  // 0.483 s
    EXPECT_NE(panel.get(), nullptr);
    t.run(1.0f / 60.0f * 2);  // 0.517 s
    EXPECT_EQ(panel.get(), nullptr);
  }
  EXPECT_EQ(sides, (std::set<float>{-0.3f, 0.3f}));  // both starting sides came up
}

TEST(TrackBalancer, FirstEntryEndsItAndTakesOnlyItsOwnObstacles) {
  // The values double as indices into the objects array below, so the two orders must match.
  enum Who { own, foreign, pickup };
  struct Case {
    const char* name;
    std::vector<Who> entering;  // in one physics step
    bool own_removed;
  };
  const Case cases[] = {
      {"a ball first", {pickup}, false},
      // Entries of one step all arrive before the removal at the end of the frame.
      {"a ball, then its own obstacle in the same step", {pickup, own}, true},
      {"another segment's obstacle", {foreign}, false},
      {"its own obstacle", {own}, true},
      {"its own obstacle, then a ball", {own, pickup}, true},
  };
  for (const Case& c : cases) {
    World w;
    Object* seg = w.create_object("Path0");
    Object* objects[3] = {w.create_object("own", seg), w.create_object("foreign", w.create_object("Path1")),
                          w.create_object("ball")};
    objects[own]->set_tag("Obstacle");
    objects[foreign]->set_tag("Obstacle");
    objects[pickup]->set_tag("tail");
    Object* holder = w.create_object("Balancer");
    auto* b = holder->add_component<Balancer>();
    b->ParentName = seg->handle();
    EXPECT_TRUE(b->_destroyMe) << c.name;
    // Calling the handler directly, with no frame in between, reproduces several entries in one
    // step: the balancer is already marked for removal but still receives the next one.
    for (Who who : c.entering) b->on_trigger_enter(*objects[who]);
    EXPECT_TRUE(holder->removal_pending()) << c.name;
    EXPECT_EQ(objects[own]->removal_pending(), c.own_removed) << c.name;
    EXPECT_FALSE(objects[foreign]->removal_pending()) << c.name;
    EXPECT_FALSE(objects[pickup]->removal_pending()) << c.name;
    // The flag starts true and drops only when the balancer takes an obstacle of its own segment.
    // A ball or another segment's obstacle ends the balancer but leaves the flag set.
    EXPECT_EQ(b->_destroyMe, !c.own_removed) << c.name;
    // The handle must be taken before the frame that carries out the removal, because holder
    // cannot be used afterwards.
    const ObjectRef h = holder->handle();
    w.frame(1.0f / 60.0f);
    EXPECT_EQ(h.get(), nullptr) << c.name;
  }
}
