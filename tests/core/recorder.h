// A behaviour that writes down every engine moment it receives, for the core's tests.
#pragma once

#include <string>
#include <vector>

#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace coretest {

// One shared log per test, so the order across behaviours is visible.
inline std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

class Recorder : public platform::core::Behaviour {
 public:
  std::string label = "r";
  int value = 0;
  platform::core::ObjectRef buddy;

  void note(const std::string& what) { journal().push_back(label + ":" + what); }
  void on_create() override { note("create"); }
  void on_enable() override { note("enable"); }
  void on_start() override { note("start"); }
  void on_update() override { note("update"); }
  void on_fixed_update() override { note("fixed"); }
  void on_late_update() override { note("late"); }
  void on_disable() override { note("disable"); }
  void on_destroy() override { note("destroy"); }
  void on_contact_begin(platform::core::Object& o) override { note("contact_begin " + o.name()); }
  void on_contact_end(platform::core::Object& o) override { note("contact_end " + o.name()); }
  void on_trigger_enter(platform::core::Object& o) override { note("trigger " + o.name()); }
  void Poke() { note("poke"); }
};

// Only the frame moment: the world must not call the others.
class UpdateOnly : public platform::core::Behaviour {
 public:
  int updates = 0;
  void on_update() override { ++updates; }
};

}  // namespace coretest
