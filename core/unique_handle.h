// The one owner of a handle that must be closed: every kind of handle the program holds (GDI
// objects, kernel handles, modules, WinHTTP handles, SQLite connections, files) is one of these
// with its own closing function, so no code path can forget a close or close twice.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

// Owns a handle of type `H` and closes it with `Close` when it goes. Moves, never copies.
// `Invalid` is the value that means "no handle" for this kind: 0 (null) for most, -1 for file
// handles and file descriptors, where 0 is a handle like any other. `Close` gives something
// that is true when the close succeeded (a BOOL, or a bool).
template <typename H, auto Close, std::intptr_t Invalid = 0>
class UniqueHandle {
  static_assert(std::is_pointer_v<H> || std::is_integral_v<H>, "a handle is a pointer or a number");

 public:
  UniqueHandle() = default;
  explicit UniqueHandle(H handle) noexcept : m_handle(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  // The value this kind of handle has when there is none.
  static H none() noexcept {
    if constexpr (Invalid == 0) {
      return H{};
    } else if constexpr (std::is_pointer_v<H>) {
      return reinterpret_cast<H>(Invalid);
    } else {
      return static_cast<H>(Invalid);
    }
  }

  H get() const noexcept { return m_handle; }
  explicit operator bool() const noexcept { return m_handle != none(); }

  // Gives the handle up without closing it.
  H release() noexcept { return std::exchange(m_handle, none()); }

  // Closes the handle held, if any, and holds `handle` instead. Taking the handle already held
  // changes nothing (it stays open). False only when closing failed: a file's last writes can
  // fail as it closes.
  bool reset(H handle = none()) {
    if (handle == m_handle) return true;
    const H old = std::exchange(m_handle, handle);
    return old == none() || static_cast<bool>(Close(old));
  }

 private:
  H m_handle = none();
};
