// The text form of the saved preferences: writer and the reader that keeps every sound line.
#include "platform/storage/prefs_format.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

namespace platform::storage {
namespace {

constexpr char k_hex_digits[] = "0123456789ABCDEF";

bool needs_escape(unsigned char c) { return c < 0x20 || c > 0x7E || c == '%' || c == '='; }

// A leading '~' is escaped too: unescaped, it starts a check line.
void append_escaped(std::string_view key, std::string& out) {
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char ch = key[i];
    const auto c = static_cast<unsigned char>(ch);
    if (needs_escape(c) || (i == 0 && c == '~')) {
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
    if (!needs_escape(c) && !(out.empty() && c == '~')) return false;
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

}  // namespace

std::string escape_key(std::string_view key) {
  std::string out;
  append_escaped(key, out);
  return out;
}

std::int32_t prefs_line_check(std::string_view bytes) {
  // Bitwise CRC-32: the texts are a few hundred bytes, read at start-up and at saves.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) {
    crc ^= static_cast<unsigned char>(ch);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return static_cast<std::int32_t>(crc ^ 0xFFFFFFFFu);
}

void format_preferences(const PreferenceMap& values, std::string& out, const std::vector<std::string>& lost) {
  out.clear();
  out.append(k_prefs_header);
  out.push_back('\n');
  char digits[16];
  for (const auto& [key, value] : values) {
    const std::size_t line_start = out.size();
    append_escaped(key, out);
    const std::size_t key_end = out.size();
    out.push_back('=');
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    const std::int32_t check = prefs_line_check(std::string_view(out).substr(line_start));
    out.push_back('\n');
    out.push_back('~');
    // The escaped key is copied from the line just written (append may move the buffer).
    for (std::size_t i = line_start; i < key_end; ++i) out.push_back(out[i]);
    out.push_back('=');
    out.append(digits, std::to_chars(digits, digits + sizeof digits, check).ptr);
    out.push_back('\n');
  }
  std::set<std::string_view> marked;
  for (const std::string& key : lost) {
    if (values.count(key) || !marked.insert(key).second) continue;
    out.push_back('!');
    append_escaped(key, out);
    out.push_back('\n');
  }
  out.append("end\n");
}

namespace {

struct Entry {
  std::size_t line = 0;
  std::string key;
  std::int32_t value = 0;
  std::int32_t check = 0;  // of the line's text
};

bool printable(std::string_view line, std::size_t& bad_at) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c > 0x7E) {
      bad_at = i;
      return false;
    }
  }
  return true;
}

}  // namespace

ParseResult parse_preferences(std::string_view text) {
  ParseResult result;
  std::vector<Entry> entries;
  std::map<std::string, std::int32_t, std::less<>> checks;
  std::map<std::string, std::size_t, std::less<>> check_lines;
  bool header_ok = false;
  bool ended = false;
  std::size_t paired_checks = 0;  // check lines right after their own entry, as this writer puts them
  std::string key;
  std::set<std::string, std::less<>> lost;
  const auto drop = [&](std::size_t line_no, std::string k, std::string why) {
    result.dropped.push_back({line_no, std::move(k), std::move(why)});
  };

  // A file that an editor saved with a byte order mark, or with CR LF line ends, reads as the
  // plain lines it holds.
  std::size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  std::size_t line_no = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    ++line_no;
    const bool cut = nl == std::string_view::npos;
    std::string_view line = text.substr(pos, cut ? std::string_view::npos : nl - pos);
    if (!cut && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = cut ? text.size() : nl + 1;

    std::size_t bad_at = 0;
    if (line_no == 1) {
      header_ok = !cut && line == k_prefs_header;
      // A damaged first line might still be an entry (a file that lost its head is unlikely, but
      // nothing is gained by dropping what follows it); only a header-like line is skipped.
      if (header_ok || line.rfind("tapdrift-prefs", 0) == 0 || line.find('=') == std::string_view::npos) {
        if (!header_ok) result.dropped.push_back({line_no, "", "not the header of version 1", false});
        continue;
      }
    }
    if (cut) {
      drop(line_no, "", "the last line is cut off");
      break;
    }
    if (ended) {
      drop(line_no, "", "text after the end line");
      continue;
    }
    if (line == "end") {
      ended = true;
      continue;
    }
    if (!printable(line, bad_at)) {
      drop(line_no, "",
           "not printable text (byte value " + std::to_string(static_cast<unsigned char>(line[bad_at])) + ")");
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos && line.size() > 1 && line[0] == '!') {
      if (!unescape_key(line.substr(1), key)) {
        drop(line_no, "", "bad escape in the key");
        continue;
      }
      lost.insert(key);
      continue;
    }
    if (eq == std::string_view::npos) {
      drop(line_no, "", "no '=' in the line");
      continue;
    }
    const bool is_check = !line.empty() && line[0] == '~';
    const std::string_view escaped = line.substr(is_check ? 1 : 0, eq - (is_check ? 1 : 0));
    if (!unescape_key(escaped, key)) {
      drop(line_no, "", "bad escape in the key");
      continue;
    }
    std::int32_t value = 0;
    if (!parse_value(line.substr(eq + 1), value)) {
      drop(line_no, key, "the value is not a 32-bit integer");
      continue;
    }
    if (is_check) {
      if (!checks.emplace(key, value).second) {
        drop(line_no, key, "the check of the key appears twice");
        continue;
      }
      check_lines.emplace(key, line_no);
      if (!entries.empty() && entries.back().line + 1 == line_no && entries.back().key == key) ++paired_checks;
      continue;
    }
    entries.push_back({line_no, key, value, prefs_line_check(line)});
  }
  if (!checks.empty() && paired_checks == 0 && entries.size() > 1) {
    // Not one check right after its entry: the first release rewrote this file. It sorts the
    // check lines (to it, keys starting with '~') after every entry and keeps their old values,
    // so they say nothing about the entries, which are read as it wrote them.
    result.rewritten_by_first_release = true;
    checks.clear();
    check_lines.clear();
  }
  result.has_checks = !checks.empty();

  // Keys known to have been there: in a text with checks, those of the check lines (an entry
  // without one may be a damaged name, "cestrec" for "bestrec"); else those of the dropped lines.
  std::set<std::string, std::less<>> damaged;
  for (const Entry& e : entries) {
    if (result.has_checks) {
      const auto c = checks.find(e.key);
      if (c == checks.end()) {
        drop(e.line, e.key, "the entry has no check line");
        continue;
      }
      if (c->second != e.check) {
        drop(e.line, e.key, "the entry does not match its check");
        continue;
      }
    }
    if (!result.values.emplace(e.key, e.value).second) drop(e.line, e.key, "the key appears twice");
  }
  std::set<std::string_view> entry_keys;
  for (const Entry& e : entries) entry_keys.insert(e.key);
  for (const auto& check : check_lines) {
    const std::string& k = check.first;
    if (result.values.count(k)) continue;
    damaged.insert(k);
    if (!entry_keys.count(k)) drop(check.second, k, "a check line without its entry");
  }
  if (!result.has_checks)
    for (const DroppedLine& d : result.dropped)
      if (!d.key.empty() && !result.values.count(d.key)) damaged.insert(d.key);
  result.damaged_keys.assign(damaged.begin(), damaged.end());
  for (const std::string& k : lost)
    if (!result.values.count(k)) result.lost.push_back(k);
  std::sort(result.dropped.begin(), result.dropped.end(),
            [](const DroppedLine& a, const DroppedLine& b) { return a.line < b.line; });

  if (line_no == 0) {
    result.dropped.push_back({1, "", "the file is empty", false});
    result.error = "line 1: the file is empty";
    return result;
  }
  if (!ended && (result.dropped.empty() || result.dropped.back().reason != "the last line is cut off")) {
    result.dropped.push_back({line_no + 1, "", "the end line is missing (the file was cut short)", false});
  }
  result.ok = header_ok && result.dropped.empty();
  if (!result.ok && result.dropped.empty()) {
    result.error = "line 1: the header line is missing";
  } else if (!result.ok) {
    const DroppedLine& first = result.dropped.front();
    result.error = "line " + std::to_string(first.line) + ": " + first.reason;
    if (result.dropped.size() > 1) result.error += " (and " + std::to_string(result.dropped.size() - 1) + " more)";
  }
  return result;
}

}  // namespace platform::storage
