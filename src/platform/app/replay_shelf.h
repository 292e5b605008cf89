// Where a host keeps the player's replays: the last run ("last") and the best run of each level
// ("best-LEVEL": a finish beats a loss, then the higher score), within a bound on their total
// size: when a new replay would pass it, the replays written longest ago go first. An index kept
// beside them ("index": one line per replay, oldest first: NAME LEVEL SCORE FINISHED BYTES) says
// which is which without reading them. The window keeps them as files, the page in its storage.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/recorded_run.h"

namespace platform::app {

class ReplayShelf {
 public:
  // Named blobs.
  class Area {
   public:
    virtual ~Area() = default;
    virtual std::optional<std::string> read(const std::string& name) = 0;
    virtual bool write(const std::string& name, const std::string& bytes) = 0;
    virtual void remove(const std::string& name) = 0;
  };

  struct Entry {
    std::string name{};
    int level = 0;
    int score = 0;
    bool finished = false;
    std::size_t bytes = 0;
  };

  // `area` must outlive the shelf.
  ReplayShelf(Area& area, std::size_t max_bytes);

  // Keeps `run` as the last one, and as its level's best when it beats the one kept.
  void keep(const RecordedRun& run);
  // What is kept, oldest first.
  std::vector<Entry> entries();

 private:
  void save_index(const std::vector<Entry>& index);
  void put(std::vector<Entry>& index, Entry e, const std::string& bytes);

  Area& area_;
  std::size_t max_bytes_;
};

// A shelf kept on a thread of its own, so the end of a run never waits for the disk. Runs are
// kept in the order they were handed in; the destructor keeps what is still waiting first.
class ShelfWriter {
 public:
  ShelfWriter(std::unique_ptr<ReplayShelf::Area> area, std::size_t max_bytes);
  ~ShelfWriter();
  ShelfWriter(const ShelfWriter&) = delete;
  ShelfWriter& operator=(const ShelfWriter&) = delete;

  // Main thread: hands the run over (the replay's bytes are moved, nothing is written here).
  void keep(RecordedRun run);

 private:
  void work();

  std::unique_ptr<ReplayShelf::Area> area_;
  ReplayShelf shelf_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<RecordedRun> waiting_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything it uses exists
};

// Files NAME.tdr in a folder (made on first write), each written whole or not at all.
class FolderArea final : public ReplayShelf::Area {
 public:
  explicit FolderArea(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::optional<std::string> read(const std::string& name) override;
  bool write(const std::string& name, const std::string& bytes) override;
  void remove(const std::string& name) override;

 private:
  std::filesystem::path path_of(const std::string& name) const;
  std::filesystem::path folder_;
};

}  // namespace platform::app
