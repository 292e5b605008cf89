// The text form of the saved preferences: how the key/value map is written to and read back
// from one small file (or one browser storage entry).
//
//   tapdrift-prefs 1
//   LifeCounter=20
//   bestrec=57
//   end
//
// The first line names the format and its version. Each entry is one line "key=value": the key
// with every byte outside printable ASCII, and every '%' and '=', written as %XX (two upper-case
// hex digits), the value a decimal 32-bit signed integer. Entries are sorted by key. The last
// line is "end", so a file that lost its tail is recognised. The whole file is printable ASCII;
// anything else in it is damage.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace platform::storage {

// The values of the store, sorted by key; heterogeneous lookup so reads need no temporary string.
using PreferenceMap = std::map<std::string, std::int32_t, std::less<>>;

// The first line of every file this version writes.
inline constexpr std::string_view k_prefs_header = "tapdrift-prefs 1";

// Writes `values` in the form above into `out` (replacing its contents; its capacity is reused).
void format_preferences(const PreferenceMap& values, std::string& out);

struct ParseResult {
  bool ok = false;
  PreferenceMap values;  // empty unless ok
  std::string error;     // what was wrong and on which line, when !ok
};

// Reads text written by format_preferences. Any deviation (unknown header or version, a line
// without '=', a bad escape, a value that is not a decimal 32-bit integer, a repeated key,
// a missing "end" line or text after it, bytes outside printable ASCII) fails the whole parse:
// the caller treats the file as damaged rather than guessing at part of it.
ParseResult parse_preferences(std::string_view text);

// The escaped form of one key, as it appears left of '='.
std::string escape_key(std::string_view key);

}  // namespace platform::storage
