// Replays for the window and the page: recording each run a player plays on the Host, and viewing
// a replay frame by frame on a host of its own. The page shares it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/app/recorded_run.h"

namespace host {
class Host;
}

namespace platform::app {

// Starts recording on `host` (before its first launch); `kept` gets each run at its end. The
// recorder lives as long as the returned object.
std::shared_ptr<void> record_runs(host::Host& host, std::function<void(const RecordedRun&)> kept);

// Reads a replay (either form) for `host`, which must have been made with replay_seed(bytes);
// null and `error` set when it cannot be computed (damaged, another simulation version).
std::unique_ptr<ReplayViewer> view_replay(std::string_view bytes, host::Host& host, std::string& error);

// The seed a host computing `bytes` must be made with (0 when the bytes are not a replay).
std::uint64_t replay_seed(std::string_view bytes);

// base64url of the bytes (a replay in a page's address) and back (false when `text` is not).
std::string replay_link_text(std::string_view bytes);
bool replay_from_link_text(std::string_view text, std::string& bytes);

}  // namespace platform::app
