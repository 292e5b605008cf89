// What happens to the page around the game: it is hidden (another app, the lock screen, another
// tab) or frozen, or a phone is turned sideways so that the page asks to be turned back. Each of
// these interrupts the game through the exported tapdrift_interrupted(), from inside the
// browser's event, while the page can still run code: a run under way is put on hold in the
// host's queue before the page stops getting frames, so the first frame after it comes back runs
// nothing of the game. The page's sound is suspended while it is hidden.
//
// Also the page's notice over the game (Module.tapdriftNotice) and the device's memory.
#pragma once

namespace platform::app::web {

// Starts listening; interruptions call tapdrift_interrupted(). Once per page.
void watch_page();

// Shows text over the game ("" takes it away), through the page's tapdriftNotice.
void show_page_notice(const char* text);

// navigator.deviceMemory in megabytes (the browser rounds it, 256 MB to 8 GB); 0 when the
// browser does not say.
int device_memory_mb();

}  // namespace platform::app::web
