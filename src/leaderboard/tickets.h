// Tickets the game takes ahead from the server: each one a seed for one ranked run
// (`POST /api/v1/tickets`, docs/server.md). While the player has opted in and the server answers,
// the client keeps a few unused ones, so a launch after a short stretch offline still starts from
// a seed the server handed out; without one the game starts from its own seed, and its runs are
// kept but unranked. Kept apart from the player's key and from the preferences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace leaderboard {

struct Ticket {
  std::uint64_t seed = 0;
  std::int64_t expires_ms = 0;  // on this device's clock, milliseconds since 1970
};

// Where the unused tickets live between sessions.
class TicketStore {
 public:
  virtual ~TicketStore() = default;
  virtual std::vector<Ticket> load() = 0;
  virtual void save(const std::vector<Ticket>& tickets) = 0;
};

// The oldest ticket still good at `now_ms` (expired ones are dropped), taken out of `store` so
// that no other launch plays from it; nothing when there is none.
std::optional<std::uint64_t> take_ticket(TicketStore& store, std::int64_t now_ms);

// The text a store keeps: one line "SEED EXPIRES_MS" a ticket; lines that are not one are skipped.
std::string format_tickets(const std::vector<Ticket>& tickets);
std::vector<Ticket> parse_tickets(const std::string& text);

// A file of that text, written whole through a temporary file.
class FileTicketStore final : public TicketStore {
 public:
  explicit FileTicketStore(std::string path) : path_(std::move(path)) {}
  std::vector<Ticket> load() override;
  void save(const std::vector<Ticket>& tickets) override;

 private:
  std::string path_;
};

class MemoryTicketStore final : public TicketStore {
 public:
  std::vector<Ticket> load() override { return tickets_; }
  void save(const std::vector<Ticket>& tickets) override { tickets_ = tickets; }

 private:
  std::vector<Ticket> tickets_;
};

// Milliseconds since 1970 now, on this device's clock.
std::int64_t wall_clock_ms();

}  // namespace leaderboard
