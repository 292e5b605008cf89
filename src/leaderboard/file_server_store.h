// The window's ServerStore: a folder in the data folder ("leaderboard"), with two small files per
// server named after its origin: "http_127.0.0.1_8087.key", the player's key there (the key alone
// on its line, readable by the player alone), and "http_127.0.0.1_8087.consent" ("1" or "0"), and "http_127.0.0.1_8087.sent", what was sent there.
// Each is written whole or not at all (a temporary file, then a rename), so two windows on one
// data folder linked to different servers never touch each other's files.
//
// The single "leaderboard_key" of earlier versions says nothing of the server that issued it, so
// it is left where it is and never read: it goes to no server on a guess. A player who knows which
// server it came from moves it to that server's ".key" name (docs/server.md).
#pragma once

#include <filesystem>

#include "leaderboard/server_store.h"

namespace leaderboard {

class FileServerStore final : public ServerStore {
 public:
  // `folder` is made when the first thing is saved.
  explicit FileServerStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::optional<std::string> key(const std::string& origin) override;
  void save_key(const std::string& origin, const std::string& key) override;
  bool consent(const std::string& origin) override;
  void save_consent(const std::string& origin, bool on) override;
  std::string sent_runs(const std::string& origin) override;
  void save_sent_runs(const std::string& origin, const std::string& text) override;

 private:
  std::filesystem::path file(const std::string& origin, const char* suffix) const;
  // Replaces the file's content; false when it could not. A key, which nothing could make again,
  // is on the disk before the call returns (the rare moment a server issues one); a consent is
  // not worth that wait.
  bool write(const std::filesystem::path& path, const std::string& text, bool durable) const;

  std::filesystem::path folder_;
};

}  // namespace leaderboard
