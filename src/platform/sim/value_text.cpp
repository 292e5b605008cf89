// Writing, reading and comparing console values.
#include "platform/sim/value_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "platform/core/object.h"
#include "platform/core/world.h"

namespace platform::sim {

using core::Value;

// Finds the digits with printf's %e and then places the decimal point itself. A float 0.1 held in
// a double is 0.10000000149..., but "1e-01" already reads back as the same float, so it prints as
// 0.1.
std::string format_number(double d) {
  d += 0.0;  // turns -0 into 0
  if (d == 0) return "0";
  if (!std::isfinite(d)) return std::isnan(d) ? "nan" : d < 0 ? "-inf" : "inf";
  // The fewest digits that read back as the same number: as a float when it is one (every field
  // of the game is), else as a double (game time). printf and strtod round exactly in both C
  // libraries the simulator is built with, so the native and the WebAssembly one agree.
  char sci[40];
  const auto as_float = static_cast<float>(d);
  // True when d survives the trip through float unchanged; only then may the shorter float digits
  // stand for it.
  const bool is_float = std::fabs(d) <= std::numeric_limits<float>::max() && static_cast<double>(as_float) == d;
  // Precision counts the digits after the first, so the last try, 16, gives 17 significant digits.
  // Those are enough to restore any double, so `sci` is right even if the loop ends without a
  // break.
  for (int precision = 0; precision < 17; ++precision) {
    std::snprintf(sci, sizeof sci, "%.*e", precision, d);
    if (is_float ? std::strtof(sci, nullptr) == as_float : std::strtod(sci, nullptr) == d) break;
  }
  const std::string_view text(sci);
  // "-d.ddde+XX": the sign, the significant digits and the exponent.
  const bool negative = text[0] == '-';
  const std::size_t e_at = text.find('e');
  std::string digits;
  // Keeps the digits alone: "-1.25e+01" leaves "125", with the sign in `negative` and the power of
  // ten in `exponent`.
  for (char c : text.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0)))
    if (c != '.') digits.push_back(c);
  const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());
  const int count = static_cast<int>(digits.size());
  std::string out = negative ? "-" : "";
  // Laid out as printf's %g lays out six digits, so numbers of up to six digits print as before:
  // plain unless the exponent is below -4 or at least the number of digits (and at least 6).
  if (exponent < -4 || exponent >= std::max(6, count)) {
    // 1000000 has one digit and exponent 6, so it prints as 1e+06, while 1234567 has seven digits,
    // more than its exponent, and stays plain.
    out += digits[0];
    if (count > 1) out += "." + digits.substr(1);
    char exp_text[16];  // a double's exponent has at most three digits; room for any int
    std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + exp_text;
  }
  // 0.05 has exponent -2, which puts one zero between the point and the digit.
  if (exponent < 0) return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto whole = static_cast<std::size_t>(exponent + 1);
  // Whole numbers get back the zeros that the short form dropped: 1200 is "12" with exponent 3, so
  // two zeros are added. Otherwise the point falls inside the digits: "125" with exponent 1 is
  // 12.5.
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

// Escapes the same four characters that Reader::text decodes, so a printed text can be pasted back
// into a script. A new escape has to be added in both places. Other bytes pass through unchanged.
std::string quote_text(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

namespace {

// Reads n floats in a row from `f`. Callers pass the address of a vector's or colour's first
// member, which relies on the members lying next to each other in order.
std::string join_numbers(const float* f, int n) {
  std::string out = "(";
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + format_number(f[i]);
  return out + ")";
}

// The name is left without quotes, which tells a reference apart from a text in the output.
std::string object_name(const core::Object* o) { return o ? o->name() : "null"; }

}  // namespace

// Tests the kinds one after another and treats whatever is left as a list, so a new kind of Value
// needs its own test before that point. Lists recurse, and texts inside them keep their quotes.
std::string format_value(const Value& v) {
  if (v.is_null()) return "null";
  if (v.is<bool>()) return v.as<bool>() ? "true" : "false";
  if (v.is<std::int64_t>()) return std::to_string(v.as<std::int64_t>());
  if (v.is<double>()) return format_number(v.as<double>());
  if (v.is<std::string>()) return quote_text(v.as<std::string>());
  if (v.is<glm::vec2>()) return join_numbers(&v.as<glm::vec2>().x, 2);
  if (v.is<glm::vec3>()) return join_numbers(&v.as<glm::vec3>().x, 3);
  if (v.is<glm::vec4>()) return join_numbers(&v.as<glm::vec4>().x, 4);
  if (v.is<core::Color>()) return join_numbers(&v.as<core::Color>().r, 4);
  if (v.is<core::Color32>()) {
    auto c = v.as<core::Color32>();
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
  }
  if (v.is<core::ObjectRef>()) return object_name(v.as<core::ObjectRef>().get());
  // A component prints as the name of the object it sits on, which is also what equal() compares
  // it by.
  if (v.is<core::ComponentRef>()) {
    auto* c = v.as<core::ComponentRef>().get();
    return object_name(c ? &c->object() : nullptr);
  }
  std::string out = "[";
  bool first = true;
  for (const auto& e : v.as<core::ValueList>()) {
    out += (first ? "" : ", ") + format_value(e);
    first = false;
  }
  return out + "]";
}

// ---- Reading ------------------------------------------------------------------------------------

namespace {

// A recursive descent reader. `i_` is the cursor, and each successful step leaves it just past
// what it consumed. Errors travel up as non-empty strings, and the first one ends the reading.
// `t_` is only a view, so the text must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view t) : t_(t) {}

  std::string whole(WrittenValue& out) {
    auto err = value(out);
    if (!err.empty()) return err;
    skip_space();
    // One value has to use up the text: `1 2` is refused at the 2.
    if (i_ != t_.size()) return "unexpected " + quote_text(t_.substr(i_)) + " after the value";
    return "";
  }

 private:
  static bool is_space(char c) { return c == ' ' || c == '\t'; }
  // Commas, brackets and quotes end a word as spaces do, so `(1,2)` reads the same as `(1, 2)`.
  static bool is_word_char(char c) {
    return !is_space(c) && c != ',' && c != '(' && c != ')' && c != '[' && c != ']' && c != '"';
  }
  void skip_space() {
    while (i_ < t_.size() && is_space(t_[i_])) ++i_;
  }

  std::string value(WrittenValue& out) {
    skip_space();
    if (i_ == t_.size()) return "a value is missing";
    const char c = t_[i_];
    if (c == '"') return text(out);
    if (c == '(' || c == '[') return items(out, c == '(' ? ')' : ']');
    const std::size_t start = i_;
    while (i_ < t_.size() && is_word_char(t_[i_])) ++i_;
    // No progress means a stray closing bracket or comma. This is also what rejects a trailing
    // comma: in `[1,]` the value after the comma starts at the bracket.
    if (i_ == start) return "unexpected " + quote_text(t_.substr(i_, 1));
    return word(std::string(t_.substr(start, i_ - start)), out);
  }

  // Expects at least one character, which value() makes sure of. `null` leaves `out` as
  // default-constructed.
  std::string word(const std::string& w, WrittenValue& out) {
    out = {};
    if (w == "null") return "";
    if (w == "true" || w == "false") {
      out.kind = WrittenValue::Kind::boolean;
      out.boolean = w == "true";
      return "";
    }
    // A word that starts like a number must be one: `3rd` is a bad number, so an object of that
    // name has to be written in quotes. A lone `-`, `+` or `.` is still a plain word.
    const bool numeric =
        std::isdigit(static_cast<unsigned char>(w[0])) || ((w[0] == '-' || w[0] == '+' || w[0] == '.') && w.size() > 1);
    if (numeric) {
      // The spelling decides the kind: `5` is an integer, `5.0` and `5e0` are numbers. It matters
      // later, because integers compare exactly and numbers within a tolerance.
      const bool integral = w.find_first_of(".eE") == std::string::npos;
      char* end = nullptr;
      errno = 0;
      if (integral) {
        const long long i = std::strtoll(w.c_str(), &end, 10);
        if (*end == '\0') {
          // strtoll clamps an integer that does not fit and reports it only through errno, which
          // is why errno is cleared before the call.
          if (errno == ERANGE) return "the integer " + w + " is too large";
          out.kind = WrittenValue::Kind::integer;
          out.integer = i;
          return "";
        }
      } else {
        const double d = std::strtod(w.c_str(), &end);
        // strtod gives infinity for something like 1e999; the finite test turns that into a bad
        // number.
        if (*end == '\0' && std::isfinite(d)) {
          out.kind = WrittenValue::Kind::number;
          out.number = d;
          return "";
        }
      }
      return "bad number " + quote_text(w);
    }
    out.kind = WrittenValue::Kind::word;
    out.text = w;
    return "";
  }

  std::string text(WrittenValue& out) {
    out = {};
    out.kind = WrittenValue::Kind::text;
    ++i_;
    while (i_ < t_.size() && t_[i_] != '"') {
      char c = t_[i_++];
      if (c == '\\') {
        // A backslash as the last character leaves the cursor at the end, so the check after the
        // loop reports the missing quote.
        if (i_ == t_.size()) break;
        const char e = t_[i_++];
        if (e == 'n')
          c = '\n';
        else if (e == 't')
          c = '\t';
        else if (e == '"' || e == '\\')
          c = e;
        else
          return std::string("unknown escape \\") + e + " in a text";
      }
      out.text += c;
    }
    if (i_ == t_.size()) return "a text is missing its closing quote";
    ++i_;
    return "";
  }

  std::string items(WrittenValue& out, char close) {
    out = {};
    out.kind = close == ')' ? WrittenValue::Kind::tuple : WrittenValue::Kind::list;
    // Reading (and later comparing and freeing) nests once per level: keep it far from the
    // stack's end. No field holds lists that deep.
    if (depth_ == k_max_depth) return "lists nested deeper than " + std::to_string(k_max_depth) + " levels";
    // `depth_` counts the brackets now open. The work is in a separate method so that its many
    // returns, errors included, all pass the decrement below. Brackets nested 64 deep are read;
    // one more is refused.
    ++depth_;
    auto err = items_inside(out, close);
    --depth_;
    return err;
  }

  std::string items_inside(WrittenValue& out, char close) {
    ++i_;
    skip_space();
    if (i_ < t_.size() && t_[i_] == close) {
      ++i_;
      // An empty list is a value that can be written, but an empty tuple fits no vector or colour.
      if (close == ')') return "() holds nothing";
      return "";
    }
    // Each round starts where an item must begin, so a comma always demands another item.
    while (true) {
      WrittenValue item;
      auto err = value(item);
      if (!err.empty()) return err;
      out.items.push_back(std::move(item));
      skip_space();
      if (i_ == t_.size()) return std::string("missing ") + close;
      if (t_[i_] == close) {
        ++i_;
        return "";
      }
      // Reached by input such as `(1 2)`, where the separator was left out.
      if (t_[i_] != ',') return "expected , or " + std::string(1, close) + " in " + (close == ')' ? "(...)" : "[...]");
      ++i_;
    }
  }

  static constexpr int k_max_depth = 64;
  std::string_view t_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace

std::string parse_written_value(std::string_view text, WrittenValue& out) { return Reader(text).whole(out); }

// Compares whole tokens, so listing `<` before `<=` cannot cause a false match. `out` is left
// alone when the token is not an operator.
bool parse_compare_op(std::string_view t, CompareOp& out) {
  static const std::pair<const char*, CompareOp> ops[] = {{"==", CompareOp::eq}, {"!=", CompareOp::ne},
                                                          {"<", CompareOp::lt},  {"<=", CompareOp::le},
                                                          {">", CompareOp::gt},  {">=", CompareOp::ge}};
  for (auto& [s, op] : ops)
    if (t == s) return out = op, true;
  return false;
}

// The reverse of parse_compare_op. An operator added to the enum needs an entry there, a case here
// and one in holds_for, since the defaults stand for >=.
const char* compare_op_text(CompareOp op) {
  switch (op) {
    case CompareOp::eq:
      return "==";
    case CompareOp::ne:
      return "!=";
    case CompareOp::lt:
      return "<";
    case CompareOp::le:
      return "<=";
    case CompareOp::gt:
      return ">";
    default:
      return ">=";
  }
}

// ---- Comparing ----------------------------------------------------------------------------------

namespace {

bool equality_only(CompareOp op) { return op == CompareOp::eq || op == CompareOp::ne; }

// `cmp` is -1, 0 or 1: actual against expected.
bool holds_for(CompareOp op, int cmp) {
  switch (op) {
    case CompareOp::eq:
      return cmp == 0;
    case CompareOp::ne:
      return cmp != 0;
    case CompareOp::lt:
      return cmp < 0;
    case CompareOp::le:
      return cmp <= 0;
    case CompareOp::gt:
      return cmp > 0;
    default:
      return cmp >= 0;
  }
}

// Numbers closer than the tolerance count as equal for the ordering operators as well: between two
// such numbers `<` is false and `<=` is true.
int compare_floats(double a, double b) {
  if (std::abs(a - b) <= k_float_tolerance) return 0;
  return a < b ? -1 : 1;
}

// Equality of a value with a written one; "" or why they cannot be compared.
std::string equal(const Value& a, const WrittenValue& e, bool& same);

// `what` only words the messages, and `n` is both the number of floats behind `f` and the exact
// tuple size required.
std::string equal_numbers(const float* f, std::size_t n, const WrittenValue& e, const char* what, bool& same) {
  if (e.kind != WrittenValue::Kind::tuple || e.items.size() != n)
    return std::string("a ") + what + " compares with (" + (n == 2 ? "x, y" : n == 3 ? "x, y, z" : "a, b, c, d") + ")";
  same = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (!e.items[i].is_number()) return std::string("a ") + what + " compares with numbers";
    // The loop goes on after a mismatch, so an item that is not a number is reported as an error
    // even when an earlier one already differs.
    same = same && compare_floats(f[i], e.items[i].as_double()) == 0;
  }
  return "";
}

std::string equal_reference(const core::Object* o, const WrittenValue& e, bool& same) {
  // The comma operator sets `same` first and then returns the empty string; the same form is used
  // throughout the comparisons below.
  if (e.kind == WrittenValue::Kind::null) return same = o == nullptr, "";
  if (e.kind != WrittenValue::Kind::word && e.kind != WrittenValue::Kind::text)
    return "an object compares with its name or null";
  // Matches by name alone, so two objects that share a name both equal it. Either spelling works,
  // but a name with spaces needs the quoted one.
  same = o && o->name() == e.text;
  return "";
}

std::string equal(const Value& a, const WrittenValue& e, bool& same) {
  using K = WrittenValue::Kind;
  if (a.is_null()) return same = e.kind == K::null, "";
  // References have to be handled before the general `null` test further down: a reference that
  // points at nothing does equal `null`, and that test would answer false.
  if (a.is<core::ObjectRef>()) return equal_reference(a.as<core::ObjectRef>().get(), e, same);
  if (a.is<core::ComponentRef>()) {
    auto* c = a.as<core::ComponentRef>().get();
    return equal_reference(c ? &c->object() : nullptr, e, same);
  }
  // A value that is there never equals `null`: that is an answer, not a fault of the script.
  if (e.kind == K::null) return same = false, "";
  if (a.is<bool>()) {
    if (e.kind != K::boolean) return "a bool compares with true or false";
    return same = a.as<bool>() == e.boolean, "";
  }
  if (a.is<std::int64_t>() || a.is<double>()) {
    if (!e.is_number()) return "a number compares with a number";
    // Two integers are compared as they are, since a double cannot hold every 64-bit value. If
    // either side is a number with a fraction or exponent, both go through double and the
    // tolerance: an integer 5 equals `5.0`.
    if (a.is<std::int64_t>() && e.kind == K::integer) return same = a.as<std::int64_t>() == e.integer, "";
    double d;
    a.number(d);
    return same = compare_floats(d, e.as_double()) == 0, "";
  }
  if (a.is<std::string>()) {
    if (e.kind != K::text) return "a text compares with a text in double quotes";
    return same = a.as<std::string>() == e.text, "";
  }
  if (a.is<glm::vec2>()) return equal_numbers(&a.as<glm::vec2>().x, 2, e, "vector", same);
  if (a.is<glm::vec3>()) return equal_numbers(&a.as<glm::vec3>().x, 3, e, "vector", same);
  if (a.is<glm::vec4>()) return equal_numbers(&a.as<glm::vec4>().x, 4, e, "vector", same);
  if (a.is<core::Color>()) return equal_numbers(&a.as<core::Color>().r, 4, e, "colour", same);
  if (a.is<core::Color32>()) {
    auto c = a.as<core::Color32>();
    // Channels are whole numbers here and compare exactly, so `(255, 0, 0, 255)` is accepted and
    // `(1.0, 0, 0, 1.0)` is an error.
    const std::int64_t ch[4] = {c.r, c.g, c.b, c.a};
    if (e.kind != K::tuple || e.items.size() != 4) return "an 8-bit colour compares with (r, g, b, a)";
    same = true;
    for (int i = 0; i < 4; ++i) {
      if (e.items[i].kind != K::integer) return "an 8-bit colour compares with integer channels";
      same = same && ch[i] == e.items[i].integer;
    }
    return "";
  }
  auto& l = a.as<core::ValueList>();
  if (e.kind != K::list) return "a list compares with [a, b, ...]";
  // Lists of different length are simply unequal, and their elements are not looked at.
  same = l.size() == e.items.size();
  // Unlike equal_numbers this stops at the first difference, so an element of the wrong kind after
  // it goes unreported.
  for (std::size_t i = 0; same && i < l.size(); ++i) {
    auto err = equal(l[i], e.items[i], same);
    // Nested lists stack these prefixes, giving a path such as "element 1: element 0: ...".
    if (!err.empty()) return "element " + std::to_string(i) + ": " + err;
  }
  return "";
}

}  // namespace

// `holds` is set only when "" is returned; on an error it keeps what the caller put there. An
// empty value makes each ordering operator false, so `<` and `>=` can both fail for the same
// reading.
std::string compare_values(const Value& actual, CompareOp op, const WrittenValue& expected, bool& holds) {
  using K = WrittenValue::Kind;
  if (equality_only(op)) {
    bool same = false;
    auto err = equal(actual, expected, same);
    // For `!=` the left side is false, so it holds exactly when `same` is false.
    if (err.empty()) holds = (op == CompareOp::eq) == same;
    return err;
  }
  // Orders: numbers and texts. Nothing is in order with an empty value.
  if (actual.is_null()) return holds = false, "";
  if (actual.is<std::int64_t>() || actual.is<double>()) {
    if (!expected.is_number()) return "a number is ordered against a number";
    // Integers are ordered exactly for the same reason as in equal(), without a tolerance.
    if (actual.is<std::int64_t>() && expected.kind == K::integer) {
      const auto a = actual.as<std::int64_t>();
      return holds = holds_for(op, a < expected.integer ? -1 : a > expected.integer ? 1 : 0), "";
    }
    double d;
    actual.number(d);
    return holds = holds_for(op, compare_floats(d, expected.as_double())), "";
  }
  if (actual.is<std::string>()) {
    if (expected.kind != K::text) return "a text is ordered against a text in double quotes";
    // The order is by bytes, not by numbers inside the text: "Item10" comes before "Item9".
    // compare() promises only a sign, so the result is reduced to -1, 0 or 1.
    const int c = actual.as<std::string>().compare(expected.text);
    return holds = holds_for(op, c < 0 ? -1 : c > 0 ? 1 : 0), "";
  }
  // Bools, vectors, colours, references and lists end up here, whatever the expected value is.
  return std::string("a ") + actual.kind_name() + " has no order; use == or !=";
}

}  // namespace platform::sim
