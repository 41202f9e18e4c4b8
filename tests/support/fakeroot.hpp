// fakeroot, under which a package's build may run its tests, makes the
// process look like root to itself (geteuid() gives 0, chown and setuid
// succeed) while the kernel still knows the real user: files are not given
// to another user, and the process does not become one. A test that needs
// root for that skips there, saying why.
#pragma once

#include <cstdlib>
#include <cstring>

namespace kelvaro::test {

inline bool under_fakeroot() {
  const char* preload = std::getenv("LD_PRELOAD");
  return std::getenv("FAKEROOTKEY") != nullptr ||
         (preload != nullptr && std::strstr(preload, "libfakeroot") != nullptr);
}

inline constexpr const char* kUnderFakeroot =
    "under fakeroot, which only pretends to be root: files cannot be given to another user, "
    "nor can the test become one";

}  // namespace kelvaro::test
