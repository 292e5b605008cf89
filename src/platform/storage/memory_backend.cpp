// A preference backend that keeps the text in memory.
#include "platform/storage/memory_backend.h"

namespace platform::storage {

// Models saving with two optionals: save() shifts the current text into the previous slot,
// set_aside() empties the current one, and a load from an unset slot returns the default
// LoadResult.
LoadResult MemoryBackend::load() {
  LoadResult result;
  if (!text_) return result;
  if (unreadable_) {
    result.status = LoadResult::Status::unreadable;
    result.error = "access refused";
    return result;
  }
  result.status = LoadResult::Status::ok;
  result.text = *text_;
  return result;
}

LoadResult MemoryBackend::load_previous() {
  LoadResult result;
  if (!previous_) return result;
  result.status = LoadResult::Status::ok;
  result.text = *previous_;
  return result;
}

SaveResult MemoryBackend::save(std::string_view text) {
  SaveResult result;
  if (failing_) {
    result.error = "storage refused the write";
    return result;
  }
  // A first save, or one right after set_aside(), finds no text and leaves previous_ as it was.
  if (text_) previous_ = std::move(text_);
  text_ = std::string(text);
  ++save_count_;
  result.ok = true;
  return result;
}

SetAsideResult MemoryBackend::set_aside() {
  SetAsideResult result;
  // With nothing saved an empty string is pushed, so the numbered name still advances.
  set_aside_.push_back(text_.value_or(std::string()));
  text_.reset();
  result.ok = true;
  result.name = "memory.damaged-" + std::to_string(set_aside_.size());
  return result;
}

}  // namespace platform::storage
