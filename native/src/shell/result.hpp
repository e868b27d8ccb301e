#pragma once
// Errors as values: a command or start-up step answers either a value or a
// plain error text.
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace shell {

// The system's text of an errno value ("No such file or directory").
inline std::string errno_text(int error) { return std::generic_category().message(error); }

struct Error {
  std::string message;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  [[nodiscard]] const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

struct Unit {};
using Status = Result<Unit>;

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace shell
