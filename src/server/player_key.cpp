// Player keys and the hash the server keeps of them.
#include "server/player_key.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace server {
namespace {

// Each byte gives two digits, high half first: 0xa5 becomes "a5".
std::string to_hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = k_digits[bytes[i] >> 4];
    out[2 * i + 1] = k_digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

// Draws half as many bytes as a key has digits, so the result passes is_player_key.
std::string make_player_key() {
  unsigned char bytes[k_key_hex_length / 2];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may return fewer bytes than asked, so each pass requests only what is still
    // missing.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // A call interrupted by a signal is retried; this must precede the next test, which would
    // throw.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("getrandom failed");
    got += static_cast<std::size_t>(n);
  }
  return to_hex(bytes, sizeof bytes);
}

bool is_player_key(std::string_view text) {
  if (text.size() != k_key_hex_length) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // EVP_Digest sets `size` to 32 for SHA-256, so only that part of the larger buffer is encoded.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  return to_hex(digest, size);
}

std::optional<std::string> bearer_key(std::string_view header) {
  // The scheme's name is not case-sensitive ("bearer" and "BEARER" are Bearer); one or more
  // spaces part it from the key.
  constexpr std::string_view k_scheme = "bearer";
  // The length test comes first so that index 6 exists.
  if (header.size() <= k_scheme.size() || header[k_scheme.size()] != ' ') return std::nullopt;
  // Setting bit 0x20 lowers an ASCII capital: 'B' (0x42) becomes 'b' (0x62).
  for (std::size_t i = 0; i < k_scheme.size(); ++i)
    if ((header[i] | 0x20) != k_scheme[i]) return std::nullopt;
  std::string_view key = header.substr(k_scheme.size());
  while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
  // Only leading spaces were dropped, so a trailing space or an uppercase digit is refused here.
  if (!is_player_key(key)) return std::nullopt;
  return std::string(key);
}

}  // namespace server
