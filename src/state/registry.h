// The scene registry: the "static" fields through which the game's behaviours reach each other
// (`alter_addpath`, `Player_alter`, `menu_ui_alter`, `pathmaker_alter`), and the other state of
// the game that outlives a scene load (the lives clock of `Timer`, the `instance` of
// `AdsManager`). They are static to the game (its classes register them as static fields, and
// every scene load keeps them) but each world holds its own set, so two runs in one process
// never see each other's. The owner sets its registry field at its creation, so after every
// scene load the fields name the new objects before any of them gets a frame. A handle reads
// empty once its target is removed, so a field is never a dangling pointer.
#pragma once

#include <memory>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/world.h"

class AdsManager;
class Menu_Ui;
class Player;
namespace PathgeneratorNS {
class PathGenerator;
}
namespace PathMakerDll {
class pathmaker;
}

namespace state {

// What the game keeps for as long as the application runs: one per world (World::state), made
// with these values when the application starts.
struct GameContext {
  // The registry: each the live instance of its class, set at the instance's creation.
  platform::core::Handle<PathgeneratorNS::PathGenerator> alter_addpath;  // PathGenerator's
  platform::core::Handle<Player> Player_alter;                           // Player's
  platform::core::Handle<Menu_Ui> menu_ui_alter;                         // Menu_Ui's
  platform::core::Handle<PathMakerDll::pathmaker> pathmaker_alter;       // pathmaker's

  // Timer's lives clock (lives_ads/timer.h says what each holds).
  float startTime = 0.0f;
  bool stop = false;
  int LifeCounter = 0;

  // AdsManager's `instance`: a manager made by its accessor, outside any scene.
  std::shared_ptr<AdsManager> instance;
};

// The game's state in `world`.
inline GameContext& game(platform::core::World& world) { return world.state<GameContext>(); }

// A typed handle to a behaviour, for its own registry field or a self-reference.
template <class T>
platform::core::Handle<T> handle_of(const T& self) {
  const platform::core::ComponentRef r = self.handle();
  return platform::core::Handle<T>(r.world(), r.index(), r.generation());
}

// Called by the owner at its creation: the field names this instance from now on.
template <class T>
void register_self(platform::core::Handle<T>& field, const T& self) {
  field = handle_of(self);
}

// Called by the owner when it is removed: empties the field if it still names this instance
// (a newer instance may already have taken it over).
template <class T>
void unregister_self(platform::core::Handle<T>& field, const T& self) {
  if (field == handle_of(self)) field = {};
}

}  // namespace state
