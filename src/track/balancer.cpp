// The balancer's reaction to what enters it.
#include "track/balancer.h"

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/world.h"

void Balancer::on_create() { _destroyMe = true; }

void Balancer::on_trigger_enter(platform::core::Object& other) {
  auto& world = this->world();
  const platform::core::Object* segment = ParentName.get();
  // An obstacle of another segment, or any obstacle while ParentName is empty, fails this test and
  // ends only the balancer.
  if (other.compare_tag("Obstacle") && segment && other.parent() == segment) {
    world.destroy(&other);
    world.destroy(&object());
    // Keeps the line below from destroying this object a second time; the obstacle test above does
    // not read the flag.
    _destroyMe = false;
  }
  if (_destroyMe) world.destroy(&object());
}

TAPDRIFT_CLASS(Balancer, "Balancer", platform::core::Behaviour) {
  c.field("_destroyMe", &Balancer::_destroyMe);
  c.field("ParentName", &Balancer::ParentName);
}
