// Values as the simulator's console writes and reads them. `print` writes a value one way only,
// and `expect`, `until` and `set` read it back written the same way:
//   integers in decimal (42); numbers with the fewest digits that read back as the same float (or,
//   for game time, double): 7.5, 10.63, 0.33333334, 1000001.0166666667; `true`, `false`;
//   vectors (x, y, z); 8-bit colours (r, g, b, a) as integers, float colours (r, g, b, a) as floats;
//   texts in double quotes ("0:59", with \" \\ \n \t); objects by name; lists [a, b, c];
//   an empty reference or a removed object as `null`.
// Float comparisons accept a difference of k_float_tolerance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace platform::sim {

inline constexpr double k_float_tolerance = 1e-4;

// A number with the fewest digits that read back as the same value, never "-0".
std::string format_number(double d);
// A text in double quotes with the escapes above.
std::string quote_text(std::string_view s);
// Any value of a field or property, as `print` writes it.
std::string format_value(const core::Value& v);

// A value as written in a script, before it meets the field or value it is compared with.
struct WrittenValue {
  enum class Kind { null, boolean, integer, number, text, word, tuple, list };
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0.0;
  std::string text;                 // a text's contents, or a bare word (an object's name)
  std::vector<WrittenValue> items;  // the parts of (a, b, c) or [a, b, c]

  bool is_number() const { return kind == Kind::integer || kind == Kind::number; }
  double as_double() const { return kind == Kind::integer ? static_cast<double>(integer) : number; }
};

// Reads a whole value ("(0.3, 20.075, -19.9)", "\"Total: 5\"", "Ball", "[]"). Returns an empty
// string, or what is wrong with the text.
std::string parse_written_value(std::string_view text, WrittenValue& out);

enum class CompareOp { eq, ne, lt, le, gt, ge };

// "==", "!=", "<", "<=", ">", ">=": false for anything else.
bool parse_compare_op(std::string_view text, CompareOp& out);
const char* compare_op_text(CompareOp op);

// Whether `actual OP expected` holds. Returns an empty string and sets `holds`, or what makes the
// two incomparable (a number against a text, an order asked of two bools): a fault of the script.
// An empty reference compares equal only to `null`; an object compares with its name.
std::string compare_values(const core::Value& actual, CompareOp op, const WrittenValue& expected, bool& holds);

}  // namespace platform::sim
