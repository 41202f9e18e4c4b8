// Runs a function when the scope that holds it ends, on every way out of it,
// an exception included: for code that saves a piece of state and must put
// it back.
#pragma once

#include <utility>

namespace kelvaro {

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { f_(); }

 private:
  F f_;
};

}  // namespace kelvaro
