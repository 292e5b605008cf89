// Our physics step against Bullet's on the same scene, in the same run: 500 boxes (track slabs
// and obstacles: scaled children of scaled, turned parents, 50 track pieces of 10) moved by their
// transforms every step, and 20 balls bouncing on them. Bullet is Debian's libbullet 3.24, built
// -O2 (ours is built -O3 here).
//
// Ours takes the 500 world matrices (computed once per step, outside the timing) through
// set_pose, steps 0.02 s and looks at the step's events. Bullet has two set-ups:
// - BulletScene, the first one: 500 kinematic bodies, each matrix turned into a btTransform
//   inside the step;
// - BulletCompoundScene, the one Bullet's users would write: one kinematic body per track piece
//   holding its boxes in a btCompoundShape (50 bodies), the pieces' btTransforms worked out
//   before the step. Its ratio is the fair one; the goal is ours / Bullet at most 0.5.
// Both step 0.02 s and count the pairs touching after the step (its manifolds). Bullet's balls
// never sleep and use its swept-sphere continuous collision, since ours have no sleeping and
// always sweep.
//
// What our step does less than Bullet's, because the game needs no more: one swept move per
// ball against the boxes in its path (up to four hits a step), with restitution and Coulomb
// friction applied once at each hit, where Bullet solves every contact together with ten
// iterations of its sequential-impulse solver, warm-started from persistent manifolds, with
// split impulses; no box-box contacts between bodies (the track never moves by physics), no
// joints, no islands or sleeping, and spheres only roll (solid-sphere inertia about their centre).
//
// Where our step spends its time on this scene: per box, one set_pose (the path the game's
// scene glue takes for every collider that moved: the new centre from the matrix, its rotation
// and scale compared with the last ones rather than worked out again) and one box in the broad
// phase (tested against the balls in runs of neighbouring boxes); per ball, its sweep against
// the few boxes the broad phase found.
//
// Run: build/release/bench/bench_physics_vs_bullet --benchmark_filter=Ratio
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "platform/physics/physics_world.h"

namespace {

namespace ph = platform::physics;

constexpr int k_parents = 50;
constexpr int k_children = 10;  // one slab and nine obstacles per parent: 500 boxes
constexpr int k_balls = 20;
constexpr float k_dt = ph::k_fixed_step;
constexpr float k_gravity = -9.81f;
constexpr float k_restitution = 0.8f;
constexpr float k_friction = 0.6f;

// The scene's layout and its motion, shared by both engines.
struct Scene {
  struct Child {
    glm::mat4 local;  // translation and scale under the parent
    glm::vec3 world_size;
  };
  std::vector<glm::vec3> parent_base;
  std::vector<float> parent_yaw;
  std::vector<Child> children;       // k_children per parent, the same for every parent
  std::vector<glm::mat4> box_world;  // k_parents * k_children world matrices of this step
  std::vector<glm::mat4> parent_pose;  // each track piece's world matrix of this step
  std::vector<float> ball_radius;
  float time = 0.0f;

  static constexpr glm::vec3 k_parent_scale{1.0f, 40.0f, 40.0f};

  explicit Scene(int parents = k_parents) {
    for (int p = 0; p < parents; ++p) {
      parent_base.push_back({0.0f, -1.0f * p, 75.0f * p});
      parent_yaw.push_back(0.05f * static_cast<float>(p % 5 - 2));
    }
    // The slab fills the parent; obstacles stand on it, 0.24 high, alternating sides.
    children.push_back({glm::mat4(1.0f), k_parent_scale});
    for (int i = 0; i < k_children - 1; ++i) {
      const float len = 0.03f + 0.01f * static_cast<float>(i % 4);
      const glm::vec3 scale(0.35f, 0.006f, len);
      const glm::vec3 at(i % 2 ? 0.3f : -0.3f, 0.502f, -0.4f + 0.09f * static_cast<float>(i));
      children.push_back(
          {glm::translate(glm::mat4(1.0f), at) * glm::scale(glm::mat4(1.0f), scale), scale * k_parent_scale});
    }
    box_world.resize(parent_base.size() * k_children);
    for (int b = 0; b < k_balls; ++b) ball_radius.push_back(b % 2 ? 0.15f : 0.075f);
    compute_poses();
  }

  glm::mat4 parent_world(int p) const {
    // Each track piece sways along and across the track.
    const float phase = static_cast<float>(p);
    const glm::vec3 at =
        parent_base[p] + glm::vec3(0.2f * std::sin(1.3f * time + phase), 0.0f, 3.0f * std::sin(0.7f * time + phase));
    return glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(glm::angleAxis(parent_yaw[p], glm::vec3(0, 1, 0))) *
           glm::scale(glm::mat4(1.0f), k_parent_scale);
  }

  void compute_poses() {
    parent_pose.resize(parent_base.size());
    for (int p = 0; p < static_cast<int>(parent_base.size()); ++p) {
      const glm::mat4 pw = parent_world(p);
      parent_pose[p] = pw;
      for (int c = 0; c < k_children; ++c) box_world[p * k_children + c] = pw * children[c].local;
    }
  }

  void advance() {
    time += k_dt;
    compute_poses();
  }

  // Where ball b starts, and where it is put back after falling off the track.
  glm::vec3 ball_start(int b) const {
    const glm::vec3 top = glm::vec3(box_world[b * 2 * k_children][3]) + glm::vec3(0, 20.0f, 0);
    return top + glm::vec3(0.1f * static_cast<float>(b % 3) - 0.1f, 2.0f, -3.0f + 0.5f * static_cast<float>(b % 7));
  }
  glm::vec3 ball_velocity(int b) const { return {0.3f * static_cast<float>(b % 3) - 0.3f, 0.0f, 1.5f}; }
  bool fell(int b, glm::vec3 p) const { return p.y < ball_start(b).y - 10.0f; }
};

class OurScene {
 public:
  explicit OurScene(const Scene& scene) {
    ph::WorldSettings ws;
    ws.gravity = {0.0f, k_gravity, 0.0f};
    world_ = std::make_unique<ph::PhysicsWorld>(ws);
    for (std::size_t i = 0; i < scene.box_world.size(); ++i) {
      ph::ColliderDesc d;
      d.type = ph::ShapeType::box;
      d.size = glm::vec3(1.0f);
      d.pose = scene.box_world[i];
      d.friction = k_friction;
      boxes_.push_back(world_->create_collider(d));
    }
    for (int b = 0; b < k_balls; ++b) {
      ph::BodyDesc bd;
      bd.position = scene.ball_start(b);
      bd.velocity = scene.ball_velocity(b);
      const ph::BodyId body = world_->create_body(bd);
      ph::ColliderDesc d;
      d.type = ph::ShapeType::sphere;
      d.radius = scene.ball_radius[b];
      d.pose = glm::translate(glm::mat4(1.0f), bd.position);
      d.body = body;
      d.friction = k_friction;
      d.restitution = k_restitution;
      world_->create_collider(d);
      balls_.push_back(body);
    }
  }

  void step(const Scene& scene) {
    for (std::size_t i = 0; i < boxes_.size(); ++i) world_->set_pose(boxes_[i], scene.box_world[i]);
    for (int b = 0; b < k_balls; ++b) {
      if (scene.fell(b, world_->position(balls_[b]))) {
        world_->set_position(balls_[b], scene.ball_start(b));
        world_->set_velocity(balls_[b], scene.ball_velocity(b));
      }
    }
    world_->step(k_dt);
    contacts_ += world_->events().size();
  }

  void prepare(const Scene&) {}
  std::size_t contacts() const { return contacts_; }

 private:
  std::unique_ptr<ph::PhysicsWorld> world_;
  std::vector<ph::ColliderId> boxes_;
  std::vector<ph::BodyId> balls_;
  std::size_t contacts_ = 0;
};

btTransform to_bt(const glm::mat4& m) {
  // Bullet takes a rigid transform: the matrix's axes without their scale (the boxes' shapes
  // carry the scaled extents).
  const glm::vec3 x = glm::normalize(glm::vec3(m[0]));
  const glm::vec3 y = glm::normalize(glm::vec3(m[1]));
  const glm::vec3 z = glm::normalize(glm::vec3(m[2]));
  const btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
  return btTransform(basis, btVector3(m[3].x, m[3].y, m[3].z));
}

// What both Bullet set-ups share: the world, the 20 balls (their shapes, continuous collision,
// and putting back those that fell off) and the count of touching pairs after each step.
class BulletWorld {
 public:
  BulletWorld() : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    world_.setGravity(btVector3(0, k_gravity, 0));
  }
  ~BulletWorld() {
    for (auto& b : balls_) world_.removeRigidBody(b.get());
    for (auto& b : boxes_) world_.removeRigidBody(b.get());
  }
  BulletWorld(const BulletWorld&) = delete;
  BulletWorld& operator=(const BulletWorld&) = delete;

  std::size_t contacts() const { return contacts_; }

 protected:
  // One kinematic body that never sleeps, moved by setWorldTransform.
  void add_kinematic(btCollisionShape* shape, const btTransform& at) {
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape);
    info.m_startWorldTransform = at;
    info.m_friction = k_friction;
    info.m_restitution = 1.0f;  // Bullet multiplies the two: the balls' 0.8 holds
    auto body = std::make_unique<btRigidBody>(info);
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body->setActivationState(DISABLE_DEACTIVATION);
    world_.addRigidBody(body.get());
    boxes_.push_back(std::move(body));
  }

  void add_balls(const Scene& scene) {
    for (int b = 0; b < k_balls; ++b) {
      const float r = scene.ball_radius[b];
      shapes_.push_back(std::make_unique<btSphereShape>(r));
      btVector3 inertia;
      shapes_.back()->calculateLocalInertia(1.0f, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shapes_.back().get(), inertia);
      const glm::vec3 p = scene.ball_start(b);
      info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
      info.m_friction = k_friction;
      info.m_restitution = k_restitution;
      auto body = std::make_unique<btRigidBody>(info);
      const glm::vec3 v = scene.ball_velocity(b);
      body->setLinearVelocity(btVector3(v.x, v.y, v.z));
      body->setActivationState(DISABLE_DEACTIVATION);
      body->setCcdMotionThreshold(r);
      body->setCcdSweptSphereRadius(r * 0.9f);
      world_.addRigidBody(body.get());
      balls_.push_back(std::move(body));
    }
  }

  // After the boxes are placed: the balls that fell are put back, the world steps, and the pairs
  // touching after the step are counted (what a game needs for contact events).
  void step_balls(const Scene& scene) {
    for (int b = 0; b < k_balls; ++b) {
      const btVector3& o = balls_[b]->getWorldTransform().getOrigin();
      if (scene.fell(b, {o.x(), o.y(), o.z()})) {
        const glm::vec3 p = scene.ball_start(b);
        const glm::vec3 v = scene.ball_velocity(b);
        balls_[b]->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        balls_[b]->setLinearVelocity(btVector3(v.x, v.y, v.z));
        balls_[b]->setAngularVelocity(btVector3(0, 0, 0));
      }
    }
    world_.stepSimulation(k_dt, 1, k_dt);
    const int n = dispatcher_.getNumManifolds();
    for (int i = 0; i < n; ++i)
      if (dispatcher_.getManifoldByIndexInternal(i)->getNumContacts() > 0) ++contacts_;
  }

  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> boxes_;  // the kinematic bodies, in the order they move

 private:
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  std::vector<std::unique_ptr<btRigidBody>> balls_;
  std::size_t contacts_ = 0;
};

// The first set-up: one kinematic body per box (500), each matrix turned into a btTransform
// inside the step.
class BulletScene : public BulletWorld {
 public:
  explicit BulletScene(const Scene& scene) {
    for (std::size_t i = 0; i < scene.box_world.size(); ++i) {
      const glm::vec3 size = scene.children[i % k_children].world_size;
      shapes_.push_back(std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f));
      add_kinematic(shapes_.back().get(), to_bt(scene.box_world[i]));
    }
    add_balls(scene);
  }

  void prepare(const Scene&) {}

  void step(const Scene& scene) {
    for (std::size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setWorldTransform(to_bt(scene.box_world[i]));
    step_balls(scene);
  }
};

// The set-up a Bullet user would write for this track: one kinematic body per track piece (50)
// holding its slab and obstacles as a btCompoundShape, the children placed once at their offsets
// in the piece (their scale folded into the box extents), and the pieces' btTransforms worked out
// before the step (prepare, outside the timing) as a game would keep them.
class BulletCompoundScene : public BulletWorld {
 public:
  explicit BulletCompoundScene(const Scene& scene) {
    for (const glm::mat4& piece : scene.parent_pose) {
      auto compound = std::make_unique<btCompoundShape>(/*enableDynamicAabbTree=*/true, k_children);
      for (int c = 0; c < k_children; ++c) {
        const Scene::Child& child = scene.children[c];
        const glm::vec3 size = child.world_size;
        shapes_.push_back(std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f));
        // The child's offset in the piece, in world units along the piece's own axes.
        const glm::vec3 at = glm::vec3(child.local[3]) * Scene::k_parent_scale;
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)),
                                shapes_.back().get());
      }
      add_kinematic(compound.get(), to_bt(piece));
      shapes_.push_back(std::move(compound));
    }
    add_balls(scene);
    piece_at_.resize(scene.parent_pose.size());
  }

  void prepare(const Scene& scene) {
    for (std::size_t p = 0; p < piece_at_.size(); ++p) piece_at_[p] = to_bt(scene.parent_pose[p]);
  }

  void step(const Scene& scene) {
    for (std::size_t p = 0; p < boxes_.size(); ++p) boxes_[p]->setWorldTransform(piece_at_[p]);
    step_balls(scene);
  }

 private:
  std::vector<btTransform> piece_at_;
};

constexpr int k_warm_up_steps = 100;
using Clock = std::chrono::steady_clock;

// Steps `engine` on the scene's moving poses: a warm-up, then one step per iteration, timed by
// hand so that moving the scene and the engine's preparation stay outside.
template <class Engine>
void step_each_iteration(benchmark::State& state, Scene& scene, Engine& engine) {
  for (int i = 0; i < k_warm_up_steps; ++i) {
    scene.advance();
    engine.prepare(scene);
    engine.step(scene);
  }
  for (auto _ : state) {
    scene.advance();
    engine.prepare(scene);
    const auto t0 = Clock::now();
    engine.step(scene);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  benchmark::DoNotOptimize(engine.contacts());
}

void BM_StepOurs(benchmark::State& state) {
  Scene scene;
  OurScene ours(scene);
  step_each_iteration(state, scene, ours);
}
BENCHMARK(BM_StepOurs)->UseManualTime()->Unit(benchmark::kMicrosecond);

template <class Bullet>
void BM_StepBullet(benchmark::State& state) {
  Scene scene;
  Bullet bullet(scene);
  step_each_iteration(state, scene, bullet);
  state.SetLabel("Bullet 3.24, Debian's -O2 build");
}
// One kinematic body per box, then one compound body per track piece.
BENCHMARK_TEMPLATE(BM_StepBullet, BulletScene)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_StepBullet, BulletCompoundScene)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Our step alone on longer tracks (the argument is the number of boxes): the cost per box should
// stay flat, since the broad phase never looks at pairs of boxes that have no body.
void BM_StepOursScaling(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)) / k_children);
  OurScene ours(scene);
  step_each_iteration(state, scene, ours);
  state.counters["time_per_box"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepOursScaling)->Arg(500)->Arg(2000)->Arg(8000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Both engines in turns, step by step on the same poses, each timed on its own: the ratio is
// measured under the same machine load. Counters: ours_us and bullet_us per step, and ratio.
// BulletScene is the first set-up (500 bodies), BulletCompoundScene the one Bullet's users would
// write (50 compound bodies, transforms converted before the step).
template <class Bullet>
void BM_StepRatio(benchmark::State& state) {
  Scene scene;
  OurScene ours(scene);
  Bullet bullet(scene);
  for (int i = 0; i < k_warm_up_steps; ++i) {
    scene.advance();
    bullet.prepare(scene);
    ours.step(scene);
    bullet.step(scene);
  }
  Clock::duration ours_time{};
  Clock::duration bullet_time{};
  std::int64_t steps = 0;
  for (auto _ : state) {
    scene.advance();
    bullet.prepare(scene);
    const auto t0 = Clock::now();
    ours.step(scene);
    const auto t1 = Clock::now();
    bullet.step(scene);
    const auto t2 = Clock::now();
    ours_time += t1 - t0;
    bullet_time += t2 - t1;
    ++steps;
  }
  const double ours_us = std::chrono::duration<double, std::micro>(ours_time).count() / steps;
  const double bullet_us = std::chrono::duration<double, std::micro>(bullet_time).count() / steps;
  state.counters["ours_us"] = ours_us;
  state.counters["bullet_us"] = bullet_us;
  state.counters["ratio"] = ours_us / bullet_us;
  state.counters["our_events"] = static_cast<double>(ours.contacts());
  state.counters["bullet_touching"] = static_cast<double>(bullet.contacts());
  state.SetLabel("Bullet 3.24, Debian's -O2 build");
}
BENCHMARK_TEMPLATE(BM_StepRatio, BulletScene)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_StepRatio, BulletCompoundScene)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
