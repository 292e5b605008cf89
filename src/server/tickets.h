// Tickets and run identity: what lets a run rank. A ticket is a seed the server draws for one of
// a player's runs; a run played from it (the replay's seed) ranks when it is the first run to use
// it, arrives before the ticket expires and no sooner than its own game time after the ticket was
// issued. A run's identity is the hash of what it computes from (replay::canonical_run), so any
// other encoding of a stored run is the same run, and belongs to whoever submitted it first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/store.h"

namespace server {

struct TicketOptions {
  std::int64_t lifetime_ms = 24ll * 3600 * 1000;  // a day: enough for a stretch offline
  int max_open = 8;                               // unused, unexpired tickets a player may hold
};

// A seed from the kernel's random source, from 2^32 up to 2^53: above every seed the game draws
// for itself or a golden replay carries, and exact as a number in JSON and JavaScript.
std::uint64_t draw_ticket_seed();

// Milliseconds since 1970 now.
std::int64_t now_ms();

// The run's identity: SHA-256 (hex) of replay::canonical_run of `replay`'s bytes with the keys the
// verifier saw the run read (`keys_read`, comma-separated); empty when the bytes are not a replay.
std::string run_identity(std::string_view replay, std::string_view keys_read);

}  // namespace server
