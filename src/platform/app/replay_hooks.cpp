// The one table of replay hooks.
#include "platform/app/replay_hooks.h"

namespace platform::app {

ReplayHooks& replay_hooks() {
  static ReplayHooks hooks;
  return hooks;
}

}  // namespace platform::app
