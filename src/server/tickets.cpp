// Ticket seeds and the identity of a run.
#include "server/tickets.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "replay/replay.h"
#include "server/player_key.h"

namespace server {

std::uint64_t draw_ticket_seed() {
  std::uint64_t bits = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&bits);
  std::size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on from `got`
  // until all eight are filled.
  while (got < sizeof bits) {
    const ssize_t n = getrandom(bytes + got, sizeof bits - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("getrandom failed");
    got += static_cast<std::size_t>(n);
  }
  constexpr std::uint64_t low = 1ull << 32, high = 1ull << 53;
  // The remainder lies in 0 to high - low - 1, so the seed runs from 2^32 through 2^53 - 1; 2^53
  // itself is not drawn.
  return low + bits % (high - low);
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string run_identity(std::string_view replay_bytes, std::string_view keys_read) {
  const replay::ParseResult parsed = replay::parse_replay(replay_bytes);
  if (parsed.error != replay::ParseError::none) return "";
  std::vector<std::string> keys;
  while (!keys_read.empty()) {
    const std::size_t comma = keys_read.find(',');
    // Empty items are dropped: "a,,b," gives a and b. Without a comma, find returns npos and
    // substr takes all that is left.
    if (comma != 0) keys.emplace_back(keys_read.substr(0, comma));
    keys_read = comma == std::string_view::npos ? std::string_view{} : keys_read.substr(comma + 1);
  }
  return sha256_hex(replay::canonical_run(parsed.replay, keys));
}

}  // namespace server
