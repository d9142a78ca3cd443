#pragma once
// Errors are values: a command or helper answers either its value or an English message that
// travels unchanged to the interface.
#include <string>
#include <utility>
#include <variant>

namespace vellora {

struct Error {
  std::string message;
  int os_code = 0;  // the system's error number when the system refused, else 0 (base/os_error.h)
};

inline Error err(std::string message) { return Error{std::move(message)}; }

// `E` is `Error` or a richer error derived from it (one that says which kind of failure it was);
// either way `error()` is the message.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(data_).message; }
  const E& failure() const { return std::get<1>(data_); }
  E take_error() && { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, E> data_;
};

struct Unit {};

// A step that has no value of its own.
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace vellora
