// A key typed for a box that asks a question, the way a typist who has seen
// it types it: after the pause that tells an answer from a run of typing.
#pragma once

#include <cstdint>

#include "platform/headless.hpp"
#include "platform/machine.hpp"

namespace kelvaro::test {

inline platform::HeadlessBackend& answer_box(platform::HeadlessBackend& backend,
                                             std::uint16_t key) {
  return backend.type_after(platform::kTypingRunMs, key);
}

}  // namespace kelvaro::test
