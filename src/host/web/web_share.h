// Runs shared from the page, and the links to them the page is opened with.
//
// A link names a run in one of two ways: `#replay=BASE64URL` carries the whole replay (a few KB),
// and works with no server at all; `#run=ID` names a run kept by the page's leaderboard server,
// which the page fetches (GET /api/v1/runs/ID) before it shows it. The page makes the short form
// when it has a server and the player has said yes to it, the long form otherwise.
//
// Sharing hands the link to the browser's share sheet where the browser has one (the Web Share
// API), and otherwise copies it to the clipboard; the notice the player sees comes back through
// take_share_notice().
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::app::web {

// What the page's address names.
struct AddressLink {
  enum class Kind { none, replay, run } kind = Kind::none;
  std::string text;  // what follows "#replay=" or "#run="
};
AddressLink link_in_address();

// The id of a `#run=` link: 1 to 18 digits without a leading zero, nothing otherwise.
std::optional<std::int64_t> parse_run_id(const std::string& text);

// The page's own address (without its fragment) followed by `fragment` ("#run=12").
std::string page_link(const std::string& fragment);

// Takes the link out of the page's address, so that a reload plays the game.
void forget_address_link();

// Shares `link`: the share sheet, or else the clipboard. No notice when the player closed the
// share sheet; otherwise one comes back through take_share_notice().
void share_link(const std::string& link);
// The next notice of a share for the player ("Link copied"), or "" when none came.
std::string take_share_notice();

// Starts fetching the run `id` from the server at `server_url`; the answer comes back through
// take_fetched_run().
void fetch_run(const std::string& server_url, std::int64_t id);
struct FetchedRun {
  int status = 0;  // 0: no answer
  std::string bytes;
};
// The answer to fetch_run(), once it came.
std::optional<FetchedRun> take_fetched_run();

}  // namespace platform::app::web
