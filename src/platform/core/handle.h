// Handles to scene objects and components: a slot index and a generation, resolved through the
// world that made them. A handle whose object or component was removed reads as empty, so a
// removed object left in a game list is harmless: `if (auto* o = h.get()) ...`.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

namespace platform::core {

class World;
class Object;
class Component;

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(World* world, std::uint32_t index, std::uint32_t generation)
      : world_(world), index_(index), gen_(generation) {}
  // Any component handle converts to a handle of a base class.
  template <class U>
  requires(!std::is_same_v<T, U> && !std::is_same_v<T, Object> && !std::is_same_v<U, Object> && std::is_base_of_v<T, U>)
      Handle(const Handle<U>& other)
      : world_(other.world()), index_(other.index()), gen_(other.generation()) {}

  // The live target, or nullptr once it was removed (or for an empty handle). Valid until the
  // world next removes objects (the end of the frame); never keep the pointer across frames.
  T* get() const;
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  // True for a handle that was never set (as opposed to one whose target was removed).
  bool is_null() const { return gen_ == 0; }

  World* world() const { return world_; }
  std::uint32_t index() const { return index_; }
  std::uint32_t generation() const { return gen_; }

  // Handles compare by identity; a stale handle still equals itself.
  friend bool operator==(const Handle& a, const Handle& b) {
    return a.world_ == b.world_ && a.index_ == b.index_ && a.gen_ == b.gen_;
  }

 private:
  World* world_ = nullptr;
  std::uint32_t index_ = 0;
  std::uint32_t gen_ = 0;
};

// Look-ups behind Handle::get, defined with the world (world.cpp). Out of line on purpose: every
// file that reads a handle sees the same definition, whatever it includes.
Object* resolve_object(const World* world, std::uint32_t index, std::uint32_t generation);
Component* resolve_component(const World* world, std::uint32_t index, std::uint32_t generation);

template <class T>
T* Handle<T>::get() const {
  if (!world_ || gen_ == 0) return nullptr;
  if constexpr (std::is_same_v<T, Object>)
    return resolve_object(world_, index_, gen_);
  else
    return static_cast<T*>(resolve_component(world_, index_, gen_));  // handles of T are only made from a T
}

using ObjectRef = Handle<Object>;
using ComponentRef = Handle<Component>;

// Casts a component handle down to a derived class; empty when the target is not a T.
template <class T>
Handle<T> handle_cast(const ComponentRef& h) {
  auto* c = h.get();
  if (!c || !dynamic_cast<T*>(c)) return {};
  return Handle<T>(h.world(), h.index(), h.generation());
}

}  // namespace platform::core
