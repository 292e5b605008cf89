// The obstacle lengths the track is built with, each with the projector shape that fits it.
#include "track/parent_shadow.h"

#include <array>

#include "platform/anim/projector.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"

namespace {

struct ShadowRow {
  float length;  // the obstacle's local z scale
  float far_clip;
  float aspect;
  float size;
};

// Tested in this order; the lengths are matched exactly, as the track generator writes them.
constexpr std::array<ShadowRow, 12> k_rows = {{
    {0.05f, 0.5f, 0.5f, 1.091f},
    {0.11f, 0.5f, 0.25f, 2.35f},
    {0.08f, 0.5f, 0.3f, 1.8f},
    {0.04f, 0.5f, 0.5f, 0.86f},
    {0.07f, 0.5f, 0.3f, 1.6f},
    {0.1f, 0.5f, 0.3f, 2.2f},
    {0.12f, 0.25f, 0.25f, 2.6f},
    {0.06f, 0.5f, 0.35f, 1.33f},
    {0.03f, 0.5f, 0.7f, 0.68f},
    {0.02f, 0.5f, 1.0f, 0.46f},
    {0.09f, 0.5f, 0.25f, 2.0f},
    {0.13f, 0.25f, 0.2f, 2.9f},
}};

}  // namespace

void parent_shadow::on_start() { start_routine(configure()); }

platform::core::Routine parent_shadow::configure() {
  // The track generator scales the obstacle right after making it; wait until that is done.
  co_await platform::core::wait_seconds(0.2f);
  platform::core::Object* obstacle = object().parent();
  auto* projector = object().get_component<platform::anim::Projector>();
  if (!obstacle || !projector) co_return;
  const float length = obstacle->transform().local_scale().z;
  for (const ShadowRow& row : k_rows) {
    if (length != row.length) continue;
    projector->near_clip_plane = 0.1f;
    projector->far_clip_plane = row.far_clip;
    projector->field_of_view = 1.0f;
    projector->aspect_ratio = row.aspect;
    projector->orthographic_size = row.size;
    break;
  }
}

TAPDRIFT_CLASS(parent_shadow, "parent_shadow", platform::core::Behaviour) {}
