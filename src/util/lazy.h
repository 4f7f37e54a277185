#pragma once
// A process-wide value built on first use. Concurrent first users wait for the
// one builder; afterwards reads take no lock.
#include <mutex>
#include <optional>

namespace dirtally {

template <class T>
class Lazy {
 public:
  using Builder = T (*)();
  constexpr explicit Lazy(Builder build) : build_(build) {}
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  const T& get() const {
    std::call_once(once_, [this] { value_.emplace(build_()); });
    return *value_;
  }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }

 private:
  Builder build_;
  mutable std::once_flag once_;
  mutable std::optional<T> value_;
};

}  // namespace dirtally
