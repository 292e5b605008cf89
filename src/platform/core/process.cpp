// The hooks that make a restart inside one process look like a fresh process.
#include "platform/core/process.h"

#include <vector>

#include "platform/core/reflect.h"

namespace platform::core {

namespace {
std::vector<std::function<void()>>& hooks() {
  static auto* h = new std::vector<std::function<void()>>();  // used by static initialisers
  return *h;
}
}  // namespace

void on_process_start(std::function<void()> reset) { hooks().push_back(std::move(reset)); }

void start_process() {
  reset_static_fields();
  for (const auto& h : hooks()) h();
}

}  // namespace platform::core
