// The world's lists of root objects and of templates, in scene order. A plain vector, except that
// taking the first element out costs nothing: a scene is taken down first root to last, and with
// a vector's erase that was quadratic in the number of objects (2,000,000 roots: minutes).
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace platform::core {

class Object;

class ObjectList {
 public:
  using View = std::span<Object* const>;

  // Valid until the list next changes.
  View view() const { return {items_.data() + front_, items_.size() - front_}; }
  std::size_t size() const { return items_.size() - front_; }
  bool empty() const { return size() == 0; }
  Object* operator[](std::size_t i) const { return items_[front_ + i]; }
  auto begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(front_); }
  auto end() const { return items_.end(); }

  void push_back(Object* o) { items_.push_back(o); }

  // Takes `o` out, keeping the order of the rest; nothing when it is not in the list.
  void remove(Object* o) {
    if (front_ < items_.size() && items_[front_] == o) {
      ++front_;
      // The space before the front is given back once it is more than the list (amortised
      // constant time); a vector never shrinks its storage, so this never allocates.
      if (front_ == items_.size()) {
        items_.clear();
        front_ = 0;
      } else if (front_ >= k_min_compact && front_ * 2 > items_.size()) {
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(front_));
        front_ = 0;
      }
      return;
    }
    const auto it = std::find(begin(), end(), o);
    if (it != end()) items_.erase(it);
  }

 private:
  static constexpr std::size_t k_min_compact = 64;
  std::vector<Object*> items_;
  std::size_t front_ = 0;  // the elements before it are gone
};

}  // namespace platform::core
