// The text form of the saved preferences: writer and strict reader.
#include "platform/storage/prefs_format.h"

#include <charconv>
#include <limits>

namespace platform::storage {
namespace {

constexpr char k_hex_digits[] = "0123456789ABCDEF";

bool needs_escape(unsigned char c) { return c < 0x20 || c > 0x7E || c == '%' || c == '='; }

void append_escaped(std::string_view key, std::string& out) {
  for (char ch : key) {
    const auto c = static_cast<unsigned char>(ch);
    if (needs_escape(c)) {
      out.push_back('%');
      out.push_back(k_hex_digits[c >> 4]);
      out.push_back(k_hex_digits[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is never written, so it is not accepted either
}

bool unescape_key(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int hi = hex_value(text[i + 1]);
    const int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    const auto c = static_cast<unsigned char>(hi * 16 + lo);
    // An escape the writer would not produce means someone else wrote this file.
    if (!needs_escape(c)) return false;
    out.push_back(static_cast<char>(c));
    i += 2;
  }
  return true;
}

bool parse_value(std::string_view text, std::int32_t& value) {
  // from_chars accepts exactly "-?[0-9]+"; no sign '+', no blanks, no hex.
  if (text.empty()) return false;
  std::int64_t wide = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, wide);
  if (ec != std::errc{} || ptr != end) return false;
  if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  value = static_cast<std::int32_t>(wide);
  return true;
}

ParseResult fail(std::size_t line_no, std::string_view what) {
  ParseResult r;
  r.error = "line " + std::to_string(line_no) + ": " + std::string(what);
  return r;
}

}  // namespace

std::string escape_key(std::string_view key) {
  std::string out;
  append_escaped(key, out);
  return out;
}

void format_preferences(const PreferenceMap& values, std::string& out) {
  out.clear();
  out.append(k_prefs_header);
  out.push_back('\n');
  char digits[16];
  for (const auto& [key, value] : values) {
    append_escaped(key, out);
    out.push_back('=');
    const auto [ptr, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, ptr);
    out.push_back('\n');
  }
  out.append("end\n");
}

ParseResult parse_preferences(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '\n' && (c < 0x20 || c > 0x7E)) {
      ParseResult r;
      r.error = "byte " + std::to_string(i) + ": not printable text (value " + std::to_string(c) + ")";
      return r;
    }
  }

  ParseResult result;
  std::string key;
  std::size_t pos = 0;
  std::size_t line_no = 0;
  bool ended = false;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    ++line_no;
    if (nl == std::string_view::npos) return fail(line_no, "the last line is cut off");
    const std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;

    if (ended) return fail(line_no, "text after the end line");
    if (line_no == 1) {
      if (line != k_prefs_header) return fail(line_no, "not a preference file of version 1");
      continue;
    }
    if (line == "end") {
      ended = true;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail(line_no, "no '=' in the line");
    if (!unescape_key(line.substr(0, eq), key)) return fail(line_no, "bad escape in the key");
    std::int32_t value = 0;
    if (!parse_value(line.substr(eq + 1), value)) return fail(line_no, "the value is not a 32-bit integer");
    if (!result.values.emplace(key, value).second) return fail(line_no, "the key appears twice");
  }
  if (line_no == 0) return fail(1, "the file is empty");
  if (!ended) return fail(line_no, "the end line is missing (the file was cut short)");
  result.ok = true;
  return result;
}

}  // namespace platform::storage
