#include "platform/headless.hpp"

#include <utility>

namespace kelvaro::platform {

HeadlessBackend::HeadlessBackend(Options options)
    : options_(options), esc_left_(options.esc_after_script) {}

HeadlessBackend& HeadlessBackend::type(std::uint16_t key) {
  script_.push_back(Step{{key}, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::type(const std::vector<std::uint16_t>& keys) {
  for (std::uint16_t k : keys) type(k);
  return *this;
}

HeadlessBackend& HeadlessBackend::type_text(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) type(static_cast<std::uint8_t>(*p));
  return *this;
}

HeadlessBackend& HeadlessBackend::type_ahead(const std::vector<std::uint16_t>& keys) {
  script_.push_back(Step{keys, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::at_wait(std::function<void(const Screen&)> fn) {
  script_.push_back(Step{{}, std::move(fn)});
  return *this;
}

void HeadlessBackend::present(const Screen& /*screen*/) { ++presents_; }

bool HeadlessBackend::key_waiting() { return !arrived_.empty(); }

std::uint16_t HeadlessBackend::read_key() {
  while (arrived_.empty()) {
    if (script_.empty()) {
      if (esc_left_-- <= 0) throw ScriptExhausted{};
      return 0x011B;
    }
    Step step = std::move(script_.front());
    script_.pop_front();
    if (step.check) {
      step.check(screen());
    } else {
      arrived_.insert(arrived_.end(), step.keys.begin(), step.keys.end());
    }
  }
  std::uint16_t key = arrived_.front();
  arrived_.pop_front();
  return key;
}

}  // namespace kelvaro::platform
