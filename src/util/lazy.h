#pragma once
// A process-wide value built on first use. Concurrent first users wait for the
// one builder; afterwards reads take no lock. The value is never destroyed:
// it lives until the process ends, and tearing down large tables at exit
// would only cost time.
#include <mutex>
#include <new>

namespace dirtally {

template <class T>
class Lazy {
 public:
  using Builder = T (*)();
  constexpr explicit Lazy(Builder build) : build_(build) {}
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  const T& get() const {
    std::call_once(once_, [this] { value_ = ::new (storage_) T(build_()); });
    return *value_;
  }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }

 private:
  Builder build_;
  mutable std::once_flag once_;
  mutable T* value_ = nullptr;
  alignas(T) mutable unsigned char storage_[sizeof(T)] = {};
};

}  // namespace dirtally
