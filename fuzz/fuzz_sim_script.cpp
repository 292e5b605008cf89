// The simulator's script reader on any text: every line is read and checked (names, values,
// numbers) without running any of it; a bad line is a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sim/sim_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string error = platform::sim::check_script(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!error.empty() && error.rfind("line ", 0) != 0) __builtin_trap();
  return 0;
}
