// The one process-wide input listener.
#include "platform/core/input_observer.h"

namespace platform::core {
namespace {
InputObserver* g_observer = nullptr;
}

void set_input_observer(InputObserver* observer) { g_observer = observer; }
InputObserver* input_observer() { return g_observer; }

}  // namespace platform::core
