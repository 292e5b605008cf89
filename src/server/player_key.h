// A player's key: 32 random bytes in lowercase hex, made on the player's first use and kept by the
// game with its preferences. It is the player's only credential, so the server keeps just its
// SHA-256 (a database that leaks does not leak keys) and never logs it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

inline constexpr std::size_t k_key_hex_length = 64;

// A new key from the kernel's random source (getrandom); throws std::runtime_error if it fails.
std::string make_player_key();
// True for exactly 64 lowercase hex digits.
bool is_player_key(std::string_view text);
// SHA-256 of `bytes`, lowercase hex (OpenSSL's libcrypto).
std::string sha256_hex(std::string_view bytes);
// The key from an "Authorization: Bearer KEY" header value (the scheme in any case); empty when
// it is not one.
std::optional<std::string> bearer_key(std::string_view header);

}  // namespace server
