// Scene JSON: nlohmann's parser fed through a builder that counts nesting and keeps the place of
// the first fault, so that no input (however long, deep or odd its numbers) escapes as an
// exception or runs any later recursion out of stack.
#include "platform/core/scene_json.h"

#include <utility>

namespace platform::core {

namespace {

struct Place {
  std::size_t line = 1;
  std::size_t column = 1;
};

// Line and column (from 1) of the byte at `offset`.
Place place_of(std::string_view text, std::size_t offset) {
  Place p;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.column = 1;
    } else {
      ++p.column;
    }
  }
  return p;
}

std::string at(Place p) { return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column); }

// Where the first list or object that opens past `limit` levels begins. Only called on text that
// parsed well up to that point, so strings and comments are well formed before it.
std::size_t find_too_deep(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const auto end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

// Builds the document as nlohmann's own builder does, stopping at the first fault instead of
// throwing, and refusing to open a level past the limit.
class Builder {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<SceneJson>;

  explicit Builder(SceneJson& out) : dom_(out, /*allow_exceptions=*/false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(SceneJson::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(SceneJson::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(SceneJson::number_float_t v, const SceneJson::string_t& s) { return dom_.number_float(v, s); }
  bool string(SceneJson::string_t& v) { return dom_.string(v); }
  bool binary(SceneJson::binary_t& v) { return dom_.binary(v); }
  bool key(SceneJson::string_t& v) { return dom_.key(v); }
  bool start_object(std::size_t n) { return open() && dom_.start_object(n); }
  bool start_array(std::size_t n) { return open() && dom_.start_array(n); }
  bool end_object() { return --depth_, dom_.end_object(); }
  bool end_array() { return --depth_, dom_.end_array(); }

  bool parse_error(std::size_t offset, const std::string& token, const nlohmann::detail::exception& e) {
    offset_ = offset;
    token_ = token;
    id_ = e.id;
    what_ = e.what();
    return false;
  }

  bool too_deep = false;
  std::size_t offset_ = 0;
  std::string token_;
  int id_ = 0;
  std::string what_;

 private:
  bool open() {
    if (++depth_ <= k_scene_json_max_depth) return true;
    too_deep = true;
    return false;
  }

  Dom dom_;
  std::size_t depth_ = 0;
};

}  // namespace

std::string parse_scene_json(std::string_view text, const std::string& file, SceneJson& out) {
  out = SceneJson();
  Builder builder(out);
  bool ok = false;
  try {
    ok = SceneJson::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                              /*strict=*/true, /*ignore_comments=*/true);
  } catch (const std::exception& e) {
    // The builder is told of every fault it can be; anything else still ends as a message.
    builder.what_ = e.what();
  }
  if (ok) return "";
  out = SceneJson();
  if (builder.too_deep)
    return file + ": " + at(place_of(text, find_too_deep(text, k_scene_json_max_depth))) +
           ": lists and objects nested deeper than " + std::to_string(k_scene_json_max_depth) + " levels";
  if (builder.id_ == 406) {
    // The parser stands just past the number; name where it starts.
    const std::size_t start = builder.offset_ >= builder.token_.size() ? builder.offset_ - builder.token_.size() : 0;
    return file + ": " + at(place_of(text, start)) + ": the number " + builder.token_ + " is out of range";
  }
  std::string what = builder.what_;
  // "[json.exception.parse_error.101] parse error at line 3, column 7: ..." without the id.
  if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
    what = what.substr(close + 2);
  return file + ": malformed JSON: " + what;
}

}  // namespace platform::core
