// Building the track and the start-up routine that follows it.
#include "track/pathmaker.h"

#include <string>

#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "run/player.h"
#include "state/prefs_keys.h"
#include "state/registry.h"
#include "track/balancer.h"

namespace PathMakerDll {

using platform::core::Object;


namespace {

// What a segment type fixes besides its length: how many obstacles it carries (the last index
// is drawn from `last_low` or `last_low + 1`), their four lengths and the gap between them.
struct SegmentType {
  int last_low;
  std::array<float, 4> lengths;
  float gap;
};

constexpr std::array<SegmentType, 3> k_types = {{
    {8, {0.05f, 0.08f, 0.1f, 0.11f}, 0.08f},
    {9, {0.04f, 0.07f, 0.09f, 0.1f}, 0.075f},
    {10, {0.03f, 0.06f, 0.09f, 0.1f}, 0.045f},
}};

// An obstacle is as wide as a lane and thin; only its length changes.
constexpr float k_obstacle_width = 0.35f;
constexpr float k_obstacle_height = 0.006f;
// Obstacles and balls stand just above the segment's top face (local y 0.5).
constexpr float k_obstacle_y = 0.502f;
constexpr float k_side = 0.3f;
constexpr float k_ball_side = 0.25f;
// Each pair of balls sits a little beyond the obstacle it belongs to; the longest size adds
// nothing and leaves the pair where the last one was.
constexpr std::array<float, 3> k_ball_offset = {0.09f, 0.011f, 0.07f};
// Along z, consecutive segments leave this much empty track between them.
constexpr float k_segment_gap = 35.0f;

// Where the start-up puts the head ball (at the near end of the first segment, on its top) and
// the camera (behind and above it).
constexpr float k_ball_start_y = 20.075f;
constexpr float k_ball_start_z = -19.9f;
constexpr glm::vec3 k_camera_start{0.0f, 21.5f, -25.0f};

const glm::quat k_no_rotation{1.0f, 0.0f, 0.0f, 0.0f};

// The obstacle is still there but no longer drawn and no longer in the ball's way.
void hide(Object& obstacle) {
  if (auto* r = obstacle.get_component<platform::core::MeshRenderer>()) r->set_enabled(false);
  if (auto* box = obstacle.get_component<platform::physics::BoxCollider>()) box->set_enabled(false);
}

}  // namespace

void pathmaker::on_create() { state::register_self(state::game(world()).pathmaker_alter, *this); }

void pathmaker::on_enable() {
  MakePaths();
  start_routine(BallSituation());
}

void pathmaker::on_destroy() { state::unregister_self(state::game(world()).pathmaker_alter, *this); }

void pathmaker::MakePaths() {
  auto* camera = platform::core::Camera::main(world());
  MnCamera = camera ? state::handle_of(*camera) : platform::core::Handle<platform::core::Camera>();
  build(draw_plan());
}

pathmaker::Plan pathmaker::draw_plan() {
  auto& rnd = random();
  Plan plan;
  plan.side = rnd.range(0, 2);

  const int level = world().prefs().get_int(state::k_cur_lvl_txt, state::k_absent);
  int count;
  if (level == 0)
    count = 4;
  else if (level > 19)
    count = NumberOfPath[rnd.range(0, 4)];
  else
    count = NumberOfPath[rnd.range(0, 2)];

  for (int s = 0; s < count; ++s) {
    Plan::Segment segment;
    segment.type = s == 0 && _path.empty() ? 0 : rnd.range(0, 2);
    const int low = k_types[segment.type].last_low;
    segment.last = rnd.range(low, low + 1);
    for (int i = 0; i <= segment.last; ++i) {
      plan.sizes.push_back(rnd.range(0, 3));
      plan.lots.push_back(rnd_xpos_maker[rnd.range(1, 8)]);
    }
    for (int n = 0; n < 2 * (segment.last + 1); ++n) plan.ball_sides.push_back(rnd.range(0, 1));
    plan.segments.push_back(segment);
  }
  return plan;
}

void pathmaker::build(const Plan& plan) {
  auto& world = this->world();
  _valOfXPoint = plan.side;
  _xPoint = _valOfXPoint == 0 ? -k_side : k_side;
  Number_of_path = static_cast<int>(plan.segments.size());

  Object* prefab_path = PrefabPath.get();
  Object* prefab_obstacle = PrefabObstacle.get();
  Object* install_ball = Install_Ball.get();
  if (!prefab_path || !prefab_obstacle || !install_ball) return;

  std::size_t next_obstacle = 0, next_ball = 0;
  for (const Plan::Segment& planned : plan.segments) {
    const int type = planned.type;
    const int last = planned.last;
    const SegmentType& kind = k_types[type];
    for (std::size_t k = 0; k < _obstSizeList.size(); ++k)
      _obstSizeList[k] = {k_obstacle_width, k_obstacle_height, kind.lengths[k]};

    if (!_path.empty()) {
      // Written as the sum the game has always used; it equals Z + P/2 + S/2 + 35.
      const Object& prev = *_path.back().get();
      const float p = prev.transform().local_scale().z;
      const float size = _pathSizeList[type].z;
      const float z = prev.transform().position().z;
      offsetOfPath = p - size;
      _zDirection = z + offsetOfPath + size - 0.5f * offsetOfPath + k_segment_gap;
    }

    Object* segment = world.instantiate(*prefab_path, {0.0f, _yDirection, _zDirection}, k_no_rotation);
    segment->set_name(segment->name() + std::to_string(_path.size()));
    _path.push_back(segment->handle());
    segment->transform().set_local_scale(_pathSizeList[type]);
    if (Object* balancer_object = segment->child(0)) {
      if (auto* balancer = balancer_object->get_component<Balancer>()) balancer->ParentName = segment->handle();
      // The balancer stays where the segment was built while the segment moves on.
      balancer_object->set_parent(nullptr, true);
    }
    _yDirection = segment->transform().position().y - 1.0f;

    for (int i = 0; i <= last; ++i) {
      _valOfObstSze = plan.sizes[next_obstacle];
      const int lot = plan.lots[next_obstacle];
      ++next_obstacle;
      Object* obstacle = world.instantiate(*prefab_obstacle, segment);
      const glm::vec3 scale = lot == 9 ? _obstSizeList[0] : _obstSizeList[_valOfObstSze];
      obstacle->transform().set_local_scale(scale);
      if (i == 0) {
        // Flush with the segment's near end. Child 0 is this obstacle now that the balancer
        // has left.
        segment->child(0)->transform().set_local_position({_xPoint, k_obstacle_y, scale.z / 2.0f - 0.5f});
      } else {
        const auto& prev = _obstacle.back().get()->transform();
        if (lot != 3 && _xPoint == prev.local_position().x) _xPoint = -_xPoint;
        lOfObstDistance = kind.gap;
        _zPoint = lOfObstDistance + prev.local_position().z + (prev.local_scale().z + scale.z) / 2.0f;
        obstacle->transform().set_local_position({_xPoint, k_obstacle_y, _zPoint});
      }
      _obstacle.push_back(obstacle->handle());
    }

    _yDirectionofball = segment->child(0)->transform().local_position().y;

    // Each pass puts a pair of balls beside the obstacle of the same index: the obstacle cursor
    // finds that obstacle's size, the position cursor walks the segment's children (obstacles
    // first, then the balls already placed) for the z to start from.
    std::size_t by_size = 0, by_place = 0;
    for (int r = 0; r <= last; ++r) {
      int m = 4;
      if (const Object* sized = segment->child(by_size)) {
        const float length = sized->transform().local_scale().z;
        for (int k = 0; k < 4; ++k)
          if (_obstSizeList[k].z == length) {
            m = k;
            break;
          }
      }
      if (m < 4) ++by_size;
      for (int twice = 0; twice < 2; ++twice) {
        Object* ball = world.instantiate(*install_ball, glm::vec3(0.0f), k_no_rotation);
        ball->set_parent(segment, true);
        BallTail.push_back(ball->handle());
        if (m <= 2) {
          b_zPoint = segment->child(by_place)->transform().local_position().z + k_ball_offset[m];
          ++by_place;
        }
        const float x = plan.ball_sides[next_ball++] == 0 ? k_ball_side : -k_ball_side;
        ball->transform().set_local_position({x, _yDirectionofball, b_zPoint});
      }
    }
  }

  // One material for all segments and one for all obstacles, so a colour change reaches the
  // whole track at once.
  if (!_path.empty())
    if (Object* first_segment = _path.front().get())
      if (auto* r = first_segment->get_component<platform::core::MeshRenderer>()) {
        r->material();
        path_mat_color = r->shared_material();
      }
  if (!_obstacle.empty())
    if (Object* first_obstacle = _obstacle.front().get())
      if (auto* r = first_obstacle->get_component<platform::core::MeshRenderer>()) {
        r->material();
        obstacle_mat_color = r->shared_material();
      }
  for (auto& h : _path)
    if (Object* o = h.get())
      if (auto* r = o->get_component<platform::core::MeshRenderer>()) r->set_shared_material(path_mat_color);
  for (auto& h : _obstacle)
    if (Object* o = h.get())
      if (auto* r = o->get_component<platform::core::MeshRenderer>()) r->set_shared_material(obstacle_mat_color);
}

platform::core::Routine pathmaker::BallSituation() {
  co_await platform::core::wait_seconds(0.1f);

  Object* ball = nullptr;
  Player* player = state::game(world()).Player_alter.get();
  if (player) ball = player->BallPlayer.get();
  if (ball) ball->transform().set_position({_xPoint, k_ball_start_y, k_ball_start_z});
  if (auto* camera = MnCamera.get()) camera->transform().set_position(k_camera_start);
  if (player && ball) player->MoveBallLeftRight = ball->transform().position().x == -k_side ? 2 : 1;

  // The ball starts inside the first obstacles' lane; they let it pass.
  for (std::size_t i = 0; i < 2 && i < _obstacle.size(); ++i)
    if (Object* o = _obstacle[i].get()) hide(*o);

  co_await platform::core::wait_seconds(0.4f);
  world().destroy(loading_panel.get());
}

}  // namespace PathMakerDll

using PathMakerDll::pathmaker;

TAPDRIFT_CLASS(PathMakerDll::pathmaker, "pathmaker", platform::core::Behaviour) {
  c.field("_path", &pathmaker::_path);
  c.field("_obstacle", &pathmaker::_obstacle);
  c.field("BallTail", &pathmaker::BallTail);
  c.field("_pathSizeList", &pathmaker::_pathSizeList);
  c.field("_obstSizeList", &pathmaker::_obstSizeList);
  c.field("rnd_xpos_maker", &pathmaker::rnd_xpos_maker);
  c.field("NumberOfPath", &pathmaker::NumberOfPath);
  c.field("PrefabPath", &pathmaker::PrefabPath);
  c.field("PrefabObstacle", &pathmaker::PrefabObstacle);
  c.field("Install_Ball", &pathmaker::Install_Ball);
  c.field("_zDirection", &pathmaker::_zDirection);
  c.field("_yDirection", &pathmaker::_yDirection);
  c.field("_yDirectionofball", &pathmaker::_yDirectionofball);
  c.field("_valOfXPoint", &pathmaker::_valOfXPoint);
  c.field("_valOfObstSze", &pathmaker::_valOfObstSze);
  c.field("_xPoint", &pathmaker::_xPoint);
  c.field("_zPoint", &pathmaker::_zPoint);
  c.field("b_zPoint", &pathmaker::b_zPoint);
  c.field("MnCamera", &pathmaker::MnCamera);
  c.field("offsetOfPath", &pathmaker::offsetOfPath);
  c.field("lOfObstDistance", &pathmaker::lOfObstDistance);
  c.field("Number_of_path", &pathmaker::Number_of_path);
  // The shared materials read as their names (a segment's renderer shows the same name).
  c.property<std::string>("path_mat_color",
                          [](const pathmaker& p) { return p.path_mat_color ? p.path_mat_color->name : std::string(); });
  c.property<std::string>("obstacle_mat_color", [](const pathmaker& p) {
    return p.obstacle_mat_color ? p.obstacle_mat_color->name : std::string();
  });
  c.field("loading_panel", &pathmaker::loading_panel);
  c.static_field("pathmaker_alter", &state::GameContext::pathmaker_alter);
  c.method("MakePaths", &pathmaker::MakePaths);
}
