// What every front-end does when the player is taken away from a run (the page hidden or frozen,
// the phone turned sideways, the picture lost, the window losing focus or minimised): the run is
// put on hold, and stays there until the player chooses to go on. An interruption never toggles:
// a second one while the run is on hold, or one on the menu, changes nothing.
#pragma once

namespace host {
class Host;
}

namespace platform::app {

// Whether a run is under way in the host's world (the menu has been left): what an interruption
// puts on hold.
bool run_under_way(host::Host& host);

// An interruption: a run under way is paused from the start of the host's next frame; otherwise
// nothing happens.
void interrupt(host::Host& host);

// The player goes on: the run is taken up again from the next frame.
void go_on(host::Host& host);

}  // namespace platform::app
