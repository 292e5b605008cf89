// The place where the preference text lives: the seam between the preference store and a file
// on the desktop, the page's local storage in the browser, or memory in tests and the simulator.
// A backend moves the whole text at once; it knows nothing of keys or values. Besides the text in
// force it keeps the one it replaced (the last good generation), from which a damaged text is
// mended, and it can hold the place against other copies of the game while one merges its
// changes into what is there.
#pragma once

#include <string>
#include <string_view>

namespace platform::storage {

struct PrepareResult {
  bool ok = true;    // false: the place cannot be used at all (say, the directory cannot be made)
  std::string note;  // something worth logging even when ok (an unfinished write was cleared)
};

struct LoadResult {
  enum class Status {
    missing,     // nothing was ever saved: a fresh start, not an error
    ok,          // `text` holds what was saved (it may still fail to parse)
    unreadable,  // something is there but could not be read; `error` says why
    refused,     // the place holds something that is not ours to read or replace (a FIFO, a
                 // device, a directory): it is left alone; `error` says what it is
  };
  Status status = Status::missing;
  std::string text;
  std::string error;
};

struct SaveResult {
  bool ok = false;
  std::string error;  // why not, when !ok
};

struct SetAsideResult {
  bool ok = false;
  std::string name;   // where the old data now is, when ok
  std::string error;  // why not, when !ok
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once by PreferenceStore::open, before load(): makes the place ready for use.
  virtual PrepareResult prepare() = 0;
  // The text last saved. Never blocks on what is in the way (a FIFO is refused, not opened).
  virtual LoadResult load() = 0;
  // The text that the last save replaced (missing when there is none).
  virtual LoadResult load_previous() = 0;
  // Whether the backend keeps a second copy of the text in force, written after it, so that one
  // damaged copy loses nothing: a place on a disk does, one that another program owns need not.
  virtual bool keeps_copy() const { return false; }
  // That second copy (missing when there is none, or the backend keeps none).
  virtual LoadResult load_copy() { return {}; }
  // Writes the second copy alone (the text in force is sound, its copy is not the same), so
  // that the previous generation stays what it was.
  virtual SaveResult save_copy(std::string_view text) { return save(text); }
  // Replaces the saved text with `text` as one step, so that a reader (or the next launch, after
  // a crash at any moment) sees either the old text or the new one; the old one becomes the
  // previous generation. A backend that keeps a copy writes it afterwards, the same way.
  virtual SaveResult save(std::string_view text) = 0;
  // Holds the place against other copies of the game until unlock(): each save re-reads, merges
  // and writes under it. "" or why not (the caller then goes on without it). A browser tab runs
  // each save in one turn of its event loop and needs no lock.
  virtual std::string lock() { return ""; }
  virtual void unlock() {}
  // Whether another copy of the game saved since the last call (the browser's storage event);
  // the store then re-reads. Backends that cannot tell say false.
  virtual bool changed_elsewhere() { return false; }
  // Called when the saved data is damaged or unreadable: moves it out of the way under a name no
  // earlier call used, so it is kept for a human to look at and the next save starts clean.
  virtual SetAsideResult set_aside() = 0;
  // A short name of the place for log lines ("/home/a/.local/share/tapdrift/prefs.txt").
  virtual std::string describe() const = 0;
};

}  // namespace platform::storage
