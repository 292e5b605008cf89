// Process-wide state that a host puts back to how a fresh process starts. The desktop and the
// browser start a process once; the simulator's `launch` restarts the application inside one
// process, and calls start_process() first, so a restart behaves like a real one.
#pragma once

#include <functional>

namespace platform::core {

// Registers `reset`, called by every start_process() after the static fields are reset. For
// process-wide state that is not a registered static field (an engine module's singleton).
// Usually called from a static initialiser; main thread only.
void on_process_start(std::function<void()> reset);

// Puts every registered static field back to its registered value (reset_static_fields), then
// runs the hooks of on_process_start in the order they were registered. Called by a host before
// it makes the world of a new application start.
void start_process();

}  // namespace platform::core
