// The seed of a random test: the environment variable's number, which
// replays a session, else a new one each run; and the line that tells how to
// replay it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace kelvaro::test {

struct Seed {
  std::uint64_t value;
  std::string replay;  // "seed N (replay with VARIABLE=N)"
};

inline Seed seed_from(const char* variable) {
  const char* v = std::getenv(variable);
  std::uint64_t seed = 0;
  if (v != nullptr && *v != '\0') {
    seed = std::strtoull(v, nullptr, 0);
  } else {
    std::random_device device;
    seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  const std::string n = std::to_string(seed);
  return {seed, "seed " + n + " (replay with " + variable + "=" + n + ")"};
}

}  // namespace kelvaro::test
