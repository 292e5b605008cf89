// How the game's subsystems reach the ones above them. They stand in layers: the run (the ball
// and the path it rolls on) at the bottom, the track (the segments and obstacles laid ahead of it)
// above it, the menu above both. A subsystem includes the headers of those below it; one below
// sees one above only through these links, which pathmaker and Menu_Ui implement and the registry
// (registry.h) names the instances of, so no two subsystems include each other.
#pragma once

#include <vector>

#include "platform/core/handle.h"
#include "platform/core/renderer.h"
#include "state/registry.h"

namespace state {

// What the run sees of the track.
class TrackLink {
 public:
  virtual ~TrackLink() = default;
  // The path's segments in creation order (pathmaker's _path), removed ones as empty handles.
  virtual const std::vector<platform::core::ObjectRef>& segments() const = 0;
  // The materials the run's colours drift (pathmaker's path_mat_color and obstacle_mat_color);
  // either may be empty.
  virtual const platform::core::MaterialRef& path_material() const = 0;
  virtual const platform::core::MaterialRef& obstacle_material() const = 0;
};

// What the run and the track see of the menu.
class MenuLink {
 public:
  virtual ~MenuLink() = default;
  // Whether the player has started the run (Menu_Ui's StartgameBool).
  virtual bool run_started() const = 0;
  // A segment was passed: the progress bar moves on (Menu_Ui::Progress_anim).
  virtual void progress_anim() = 0;
  // The hand that shows a new player where to tap (Menu_Ui's tap_hand_tutorial), or null.
  virtual platform::core::Object* tutorial_hand() const = 0;
};

// The instance a registry field names, as its link; null when there is none. Valid within the
// call, as Handle::get is.
template <class Link, class T>
Link* link_of(const platform::core::Handle<T>& field) {
  return dynamic_cast<Link*>(platform::core::ComponentRef(field.world(), field.index(), field.generation()).get());
}

inline TrackLink* track_link(platform::core::World& world) { return link_of<TrackLink>(game(world).pathmaker_alter); }
inline MenuLink* menu_link(platform::core::World& world) { return link_of<MenuLink>(game(world).menu_ui_alter); }

}  // namespace state
