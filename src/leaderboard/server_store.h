// What the game keeps of each leaderboard server it has been linked to, filed by the server's
// origin (server_origin.h): the player's key there, and whether the player said yes to that
// server. Turning the board on for one server says nothing about another, and a key is only ever
// read back for the origin that issued it.
//
// The key is kept apart from the preferences on purpose: a replay carries the preferences as they
// stood, and replays are published by the server.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace leaderboard {

// Whether `key` can be a key as a server issues it: 1 to 256 of the characters a bearer token
// holds (letters, digits, "-._~"). Anything else, read from a damaged file or sent by a strange
// server, is not kept or sent: it could break the header it goes into.
inline bool plausible_key(std::string_view key) {
  if (key.empty() || key.size() > 256) return false;
  for (char c : key) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
    if (!ok) return false;
  }
  return true;
}

class ServerStore {
 public:
  virtual ~ServerStore() = default;
  // The key `origin` issued to this player, if it issued one.
  virtual std::optional<std::string> key(const std::string& origin) = 0;
  virtual void save_key(const std::string& origin, const std::string& key) = 0;
  // Whether the player agreed to send their runs to `origin`; no until they do.
  virtual bool consent(const std::string& origin) = 0;
  virtual void save_consent(const std::string& origin, bool on) = 0;
  // What the game has already sent to `origin` (format_sent_runs), so that a run the server took
  // or refused for good is not sent again at the next launch; empty when nothing was.
  virtual std::string sent_runs(const std::string& origin) = 0;
  virtual void save_sent_runs(const std::string& origin, const std::string& text) = 0;
};

// The text of what was sent to a server: one line "LEVEL SCORE" a level, the best score sent for
// it; lines that are not one are skipped.
std::string format_sent_runs(const std::map<int, int>& best);
std::map<int, int> parse_sent_runs(const std::string& text);

// Kept only as long as the object: a window without a data folder, and the page linked to a
// server by its address, which must never reuse a key or a consent.
class MemoryServerStore final : public ServerStore {
 public:
  std::optional<std::string> key(const std::string& origin) override {
    const auto it = keys_.find(origin);
    return it == keys_.end() ? std::nullopt : std::optional(it->second);
  }
  void save_key(const std::string& origin, const std::string& key) override { keys_[origin] = key; }
  bool consent(const std::string& origin) override { return consents_[origin]; }
  void save_consent(const std::string& origin, bool on) override { consents_[origin] = on; }
  std::string sent_runs(const std::string& origin) override { return sent_[origin]; }
  void save_sent_runs(const std::string& origin, const std::string& text) override { sent_[origin] = text; }

 private:
  std::map<std::string, std::string> keys_;
  std::map<std::string, bool> consents_;
  std::map<std::string, std::string> sent_;
};

}  // namespace leaderboard
