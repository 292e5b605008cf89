// The replay reader on any bytes, in either form: it reads a replay or names the damage, never
// crashes; whatever it reads, written again in either form, reads back as the same replay, and
// every encoding of it has one canonical form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "replay/replay.h"

using namespace replay;

namespace {

// The run's content, field by field, in one comparable form.
std::string content_of(const Replay& r) { return canonical_run(r, {}) + encode_binary(r); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ParseResult read = parse_replay(bytes);
  if ((read.error == ParseError::none) != read.message.empty()) __builtin_trap();
  if (read.error != ParseError::none) return 0;
  const std::string binary = encode_binary(read.replay), text = encode_text(read.replay);
  for (const std::string& again : {binary, text}) {
    const ParseResult back = parse_replay(again);
    if (back.error != ParseError::none || content_of(back.replay) != content_of(read.replay)) __builtin_trap();
  }
  std::vector<std::string> keys;
  for (const auto& [key, value] : read.replay.prefs) keys.push_back(key);
  if (canonical_run(parse_replay(text).replay, keys) != canonical_run(read.replay, keys)) __builtin_trap();
  return 0;
}
