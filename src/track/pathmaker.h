// The track generator: when its object is enabled it builds the whole track of the level in one
// step, a row of path segments along +z, each one unit lower than the one before and 35 units
// beyond it, carrying obstacles that switch between the left and the right half and pairs of
// pickup balls. 0.1 s later it puts the head ball and the camera at their start points, sets the
// first steering direction and hides the first two obstacles; 0.4 s after that it takes the
// loading panel away.
//
// Every object it makes stays in one of its three lists for the whole scene; other behaviours
// read them (the run scrolls `_path`, the take-off compares names with its last element). All
// segments share one material and all obstacles another, so recolouring the track touches two
// materials.
#pragma once

#include <array>
#include <glm/glm.hpp>
#include <vector>

#include "platform/core/camera.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/renderer.h"
#include "platform/core/routine.h"
#include "state/links.h"

namespace PathMakerDll {

class pathmaker : public platform::core::Behaviour, public state::TrackLink {
 public:
  const std::vector<platform::core::ObjectRef>& segments() const override { return _path; }
  const platform::core::MaterialRef& path_material() const override { return path_mat_color; }
  const platform::core::MaterialRef& obstacle_material() const override { return obstacle_mat_color; }

  // Path segments in creation order, which is track order from the player outwards.
  std::vector<platform::core::ObjectRef> _path;
  // Every obstacle of every segment, in creation order. Removed obstacles stay as empty handles.
  std::vector<platform::core::ObjectRef> _obstacle;
  // Every pickup ball of every segment, in creation order.
  std::vector<platform::core::ObjectRef> BallTail;
  // Local scale of a segment by its type 0, 1, 2.
  std::array<glm::vec3, 3> _pathSizeList{{{1, 40, 40}, {1, 40, 50}, {1, 40, 60}}};
  // Local scales of the four obstacle sizes of the segment being built; refilled per segment.
  std::array<glm::vec3, 4> _obstSizeList{};
  // Lots drawn for each obstacle from positions 1 to 8 (position 0 never comes up). Lot 9
  // forces the shortest size, lot 3 keeps the side of the previous obstacle.
  std::array<int, 9> rnd_xpos_maker{1, 2, 3, 9, 5, 6, 9, 12, 22};
  // The possible numbers of segments of a level.
  std::array<int, 5> NumberOfPath{4, 5, 6, 8, 10};
  // Templates of a segment (with its balancer child), an obstacle and a pickup ball.
  platform::core::ObjectRef PrefabPath;
  platform::core::ObjectRef PrefabObstacle;
  platform::core::ObjectRef Install_Ball;
  // Before building: z of the first segment's centre (from the scene). While building: z of
  // the centre of the segment made last.
  float _zDirection = 0.0f;
  // y of the next segment's centre.
  float _yDirection = 0.0f;
  // Local y of the pickup balls of the segment being built.
  float _yDirectionofball = 0.0f;
  // The draw (0 to 2) that chose the starting side.
  int _valOfXPoint = 0;
  // The size draw (0 to 3) of the obstacle being built.
  int _valOfObstSze = 0;
  // Side of the obstacle being placed: -0.3 or +0.3 (local x). After building, the side of the
  // last obstacle, which is where the head ball starts.
  float _xPoint = 0.0f;
  // Local z of the obstacle just placed.
  float _zPoint = 0.0f;
  // Local z of the pickup balls being placed; the scene gives the value the first segment
  // starts from and it carries over from segment to segment.
  float b_zPoint = 0.0f;
  // The scene's main camera, found when building.
  platform::core::Handle<platform::core::Camera> MnCamera;
  // Previous segment's z scale minus the new segment's z scale.
  float offsetOfPath = 0.0f;
  // Gap between consecutive obstacles of the segment being built (local z).
  float lOfObstDistance = 0.0f;
  // Number of segments of this level.
  int Number_of_path = 0;
  // The one material of every segment and the one of every obstacle, set when building.
  platform::core::MaterialRef path_mat_color;
  platform::core::MaterialRef obstacle_mat_color;
  // The loading screen shown while the track is built; removed 0.5 s after building.
  platform::core::ObjectRef loading_panel;

  // The live generator, `pathmaker_alter`, is a static field kept in the world's registry
  // (state/registry.h); set at its creation, empty once it is removed.

  // The random decisions of one build, in the order they are drawn: the starting side, the
  // number of segments, then for each segment its type and the index of its last obstacle, for
  // each of its obstacles the size draw and the lot, and for each of its balls the side.
  struct Plan {
    struct Segment {
      int type = 0;  // 0, 1 or 2
      int last = 0;  // index of its last obstacle: it carries last + 1 obstacles
    };
    int side = 0;  // 0 starts on the left, 1 or 2 on the right
    std::vector<Segment> segments;
    std::vector<int> sizes;       // size draw (0 to 3) of every obstacle, in track order
    std::vector<int> lots;        // lot of every obstacle (a value of `rnd_xpos_maker`)
    std::vector<int> ball_sides;  // 0 (right) or 1 (left) for every ball, in track order
  };

  // Builds the whole track for the saved level. Called when the object is enabled; the scene's
  // templates and main camera must exist by then.
  void MakePaths();
  // The draws of MakePaths for the saved level, made from the world's random generator.
  Plan draw_plan();
  // Builds a track from decisions already made, appending to the lists. Every vector of the
  // plan must be as long as its segments ask; the templates must be set.
  void build(const Plan& plan);
  // The start-up routine started right after building: places the head ball and the camera
  // after 0.1 s, hides the first two obstacles, and removes the loading panel 0.4 s later.
  platform::core::Routine BallSituation();

  void on_create() override;
  void on_enable() override;
  void on_destroy() override;
};

}  // namespace PathMakerDll
