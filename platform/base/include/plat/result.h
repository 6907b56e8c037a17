// A small result type for use inside libraries: either a value or an error
// (a Win32 error number plus a message that says which file, which field,
// what was found and what was expected). Library edges turn it into the
// result codes their callers expect.
#pragma once
#include <string>
#include <utility>
#include <variant>
#include "plat/types.h"

namespace plat {

struct Error {
  DWORD code = ERROR_INVALID_DATA;
  std::string message;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error e) : v_(std::move(e)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }
  Error take_error() { return std::move(std::get<1>(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : err_(std::move(e)), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return err_; }
  Error take_error() { return std::move(err_); }

 private:
  Error err_;
  bool ok_ = true;
};

using Status = Result<void>;

inline Error MakeError(DWORD code, std::string message) { return Error{code, std::move(message)}; }

}  // namespace plat

// Returns the error of a failed Result from the enclosing function.
#define PLAT_TRY(expr)                          \
  do {                                          \
    auto plat_try_r_ = (expr);                  \
    if (!plat_try_r_) return plat_try_r_.take_error(); \
  } while (0)
