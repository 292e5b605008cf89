// The scene loader on any text: it loads, or it says what is wrong, and never crashes, hangs or
// leaks. The text stands in data/scenes/, so it may include the real scene's files; a scene
// that loads wakes as in the game (the track generator builds its track) and is taken down.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/scene_loader.h"
#include "platform/core/world.h"
#include "platform/physics/scene_physics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::physics::ScenePhysics physics;  // outlives the world, as in the hosts
  platform::core::World world;
  world.set_physics(&physics);
  world.set_log_sink([](const std::string&) {});
  const std::string error =
      platform::core::load_scene_text(world, text, TAPDRIFT_SOURCE_DIR "/data/scenes/fuzzed.json");
  // All or nothing: a failed load leaves no object behind.
  if (!error.empty() && world.object_count() != 0) __builtin_trap();
  return 0;
}
