// A preference backend that keeps the text in memory: for the headless simulator, for tests, and
// as the model of a backend that hands the whole text to someone else (the browser's local
// storage keeps it under one entry in just this way).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/storage/storage_backend.h"

namespace platform::storage {

class MemoryBackend final : public Backend {
 public:
  MemoryBackend() = default;
  // Starts as if `text` had been saved by an earlier run.
  explicit MemoryBackend(std::string text) : text_(std::move(text)) {}

  PrepareResult prepare() override { return {}; }
  LoadResult load() override;
  LoadResult load_previous() override;
  SaveResult save(std::string_view text) override;
  SetAsideResult set_aside() override;
  std::string describe() const override { return "memory"; }

  // What was saved last; empty while nothing has been (or after it was set aside).
  const std::optional<std::string>& text() const { return text_; }
  // The text the last save replaced.
  const std::optional<std::string>& previous() const { return previous_; }
  // Puts `text` in place as another copy of the game would (nothing becomes the previous one).
  void replace_text(std::string text) { text_ = std::move(text); }
  // Everything set_aside() moved away, oldest first.
  const std::vector<std::string>& set_aside_texts() const { return set_aside_; }
  // While true, load() reports the saved text as unreadable (a browser that refuses access).
  void set_unreadable(bool unreadable) { unreadable_ = unreadable; }
  // While true, save() fails and keeps the earlier text (storage full, or private browsing).
  void set_failing(bool failing) { failing_ = failing; }
  int save_count() const { return save_count_; }

 private:
  std::optional<std::string> text_;
  std::optional<std::string> previous_;
  std::vector<std::string> set_aside_;
  bool unreadable_ = false;
  bool failing_ = false;
  int save_count_ = 0;
};

}  // namespace platform::storage
