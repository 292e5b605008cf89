// Tickets kept between sessions, and taking one.
#include "leaderboard/tickets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace leaderboard {

std::optional<std::uint64_t> take_ticket(TicketStore& store, std::int64_t now_ms) {
  std::vector<Ticket> tickets = store.load();
  // A ticket whose expiry equals `now_ms` already counts as expired.
  std::erase_if(tickets, [&](const Ticket& t) { return t.expires_ms <= now_ms; });
  std::optional<std::uint64_t> seed;
  if (!tickets.empty()) {
    seed = tickets.front().seed;
    tickets.erase(tickets.begin());
  }
  // Saved even when no ticket was left, so that expired ones leave the store too, and before the
  // seed is handed out.
  store.save(tickets);
  return seed;
}

std::string format_tickets(const std::vector<Ticket>& tickets) {
  std::string out;
  for (const Ticket& t : tickets) out += std::to_string(t.seed) + ' ' + std::to_string(t.expires_ms) + '\n';
  return out;
}

std::vector<Ticket> parse_tickets(const std::string& text) {
  std::vector<Ticket> out;
  std::istringstream in(text);
  // Stops at 64 tickets however long the text is; skipped lines do not count.
  for (std::string line; std::getline(in, line) && out.size() < 64;) {
    std::istringstream words(line);
    Ticket t;
    // "7 1000" gives a ticket; "7" alone, "x 1000" and "0 1000" are skipped.
    if (words >> t.seed >> t.expires_ms && t.seed != 0) out.push_back(t);
  }
  return out;
}

// A file that cannot be opened gives empty text and so no tickets, not an error.
std::vector<Ticket> FileTicketStore::load() {
  std::ifstream in(path_);
  std::ostringstream text;
  text << in.rdbuf();
  return parse_tickets(text.str());
}

void FileTicketStore::save(const std::vector<Ticket>& tickets) {
  const std::string temp = path_ + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << format_tickets(tickets);
    if (!out) return;
  }
  std::error_code ec;
  // With an error_code the rename does not throw; when it fails, the tickets saved earlier stay in
  // place.
  std::filesystem::rename(temp, path_, ec);
}

std::int64_t wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace leaderboard
