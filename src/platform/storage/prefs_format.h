// The text form of the saved preferences: how the key/value map is written to and read back
// from one small file (or one browser storage entry).
//
//   tapdrift-prefs 1
//   LifeCounter=20
//   ~LifeCounter=-1370713372
//   bestrec=57
//   ~bestrec=1180322346
//   end
//
// The first line names the format and its version. Each entry is one line "key=value": the key
// with every byte outside printable ASCII, and every '%' and '=', written as %XX (two upper-case
// hex digits), the value a decimal 32-bit signed integer. Entries are sorted by key. Each entry is
// followed by its check line, "~" and the same escaped key, whose value is the CRC-32 of the
// entry's line (without its newline) as a signed 32-bit integer: damage that still parses
// (`bestrec=57` turned into `cestrec=57` or `bestrec=59`) no longer matches its check. A key that
// itself begins with '~' has that '~' written as %7E, so check lines never collide with entries.
// The last line is "end", so a file that lost its tail is recognised. The whole file is printable
// ASCII; anything else in it is damage, except a UTF-8 byte order mark at the start and CR LF
// line ends (an editor's), which read as the plain lines they hold.
//
// A key whose value was lost (every copy of its line damaged) is kept as a line "!" and the
// escaped key, with no '=', after the entries: the next launch still knows the key was there and
// that its default is no value the player ever had. Writing the key again drops the line.
//
// Check lines are ordinary entries to the first release's reader, which loads such a file whole
// (and ignores the extra keys); a file without any check line (written by that release) is read
// with every well-formed entry trusted as it stands. When that release writes such a file back, it
// sorts the check lines after all the entries and keeps their old values; a file of two or more
// entries in which no check line follows its own entry is therefore read as that release's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::storage {

// The values of the store, sorted by key; heterogeneous lookup so reads need no temporary string.
using PreferenceMap = std::map<std::string, std::int32_t, std::less<>>;

// The first line of every file this version writes.
inline constexpr std::string_view k_prefs_header = "tapdrift-prefs 1";

// Writes `values` in the form above into `out` (replacing its contents; its capacity is reused),
// with a lost-key line for each of `lost` that `values` does not hold.
void format_preferences(const PreferenceMap& values, std::string& out, const std::vector<std::string>& lost = {});

// One line of a preference text that was not taken.
struct DroppedLine {
  std::size_t line = 0;  // 1-based
  std::string key;       // the key the line names, when that much could be read; else empty
  std::string reason;
  // False for what costs no entry: a wrong header, a missing end line, an empty text.
  bool held_entry = true;
};

struct ParseResult {
  // True when the text is exactly what format_preferences (or the first release) writes: nothing
  // was dropped, the header and the end line are in place.
  bool ok = false;
  // Every entry that was taken: with its check matching, or, in a text without check lines, every
  // well-formed one.
  PreferenceMap values;
  // The lines that were not taken, in order, and why.
  std::vector<DroppedLine> dropped;
  // Keys that the text shows were there but whose value was not taken (a check line without a
  // matching entry, an entry whose check failed), sorted, without repeats.
  std::vector<std::string> damaged_keys;
  // Keys of the lost-key lines, sorted, without repeats (none of them in `values`).
  std::vector<std::string> lost;
  bool has_checks = false;  // at least one well-formed check line was seen and is in force
  // The check lines were found all apart from their entries: the first release read this file
  // and wrote it back (sorted, with the old checks kept as ordinary keys), so they were ignored.
  bool rewritten_by_first_release = false;
  std::string error;  // a one-line summary of what was wrong, when !ok
};

// Reads text written by format_preferences, keeping whatever it can: each line stands alone, so
// damage costs only the lines it touched. A line is dropped when it holds a byte outside printable
// ASCII, lacks '=', has a bad escape or a value that is not a decimal 32-bit integer, repeats a key,
// comes after the end line or is cut off at the end of the text, or (in a text with check lines) when
// its check is missing or does not match. A wrong or missing header or end line is reported but
// costs no entry.
//
// A pure function of its bytes (no allocation limits beyond the text's size, no exceptions, no
// global state): the entry point for fuzzing the preference file and the browser's storage entry,
// which holds the same text.
ParseResult parse_preferences(std::string_view text);

// The escaped form of one key, as it appears left of '='.
std::string escape_key(std::string_view key);

// The CRC-32 (IEEE, as zlib computes it) of `bytes`, as a signed 32-bit value.
std::int32_t prefs_line_check(std::string_view bytes);

}  // namespace platform::storage
