// The preference file's reader on any text: it reads the values or names the damage, never
// crashes; and whatever it reads, written again, reads back as the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/storage/prefs_format.h"

using namespace platform::storage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ParseResult read = parse_preferences(std::string_view(reinterpret_cast<const char*>(data), size));
  if (read.ok == !read.error.empty()) __builtin_trap();
  if (!read.ok) return 0;
  std::string written;
  format_preferences(read.values, written);
  const ParseResult again = parse_preferences(written);
  if (!again.ok || again.values != read.values) __builtin_trap();
  return 0;
}
