// kelvaro-screenshot: draws the typewriter's screen at a moment of a session
// as an SVG picture.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "tools/screenshot/scene.hpp"
#include "tools/screenshot/svg.hpp"

namespace {

// Gives status back so that a caller can print and leave in one return: 0 with stdout for --help,
// 2 with stderr for a bad command line.
int usage(std::FILE* to, int status) {
  (void)std::fputs(
      "Usage: kelvaro-screenshot [--menu] OUTPUT.svg\n"
      "Plays a few typed lines of a letter on the typewriter (with --menu, then\n"
      "opens the ruler menu) and draws the screen as an SVG picture.\n",
      to);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using kelvaro::screenshot::Scene;
  Scene scene = Scene::Typing;
  const char* output = nullptr;
  // The first argument that settles the run wins: "--help a b" prints the help and gives 0, "a b
  // --help" stops at b with 2.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--menu") == 0) {
      scene = Scene::RulerMenu;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      return usage(stdout, 0);
    } else if (argv[i][0] == '-' || output != nullptr) {
      return usage(stderr, 2);
    } else {
      output = argv[i];
    }
  }
  if (output == nullptr) return usage(stderr, 2);

  // The working directory is back in place once this returns, so a relative output name still
  // means the caller's directory.
  const std::optional<kelvaro::platform::Screen> shot = kelvaro::screenshot::capture(scene);
  // Also empty when the temporary directory could not be set up, before any key is played.
  if (!shot) {
    (void)std::fprintf(stderr, "kelvaro-screenshot: the session ended before its picture\n");
    return 1;
  }
  kelvaro::screenshot::SvgOptions options;
  options.title = scene == Scene::RulerMenu ? "Kelvaro with its ruler menu open"
                                            : "Kelvaro: a letter being typed";
  const std::string svg = kelvaro::screenshot::screen_svg(*shot, options);

  // Written beside the target and renamed over it, so that a failed run leaves
  // the old picture.
  const std::string tmp = std::string(output) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << svg;
    out.close();
    // Tested only after close, which flushes the last buffered bytes; a failed open or write still
    // shows here, as the stream keeps its error state.
    if (!out) {
      (void)std::fprintf(stderr, "kelvaro-screenshot: cannot write %s\n", tmp.c_str());
      (void)std::remove(tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), output) != 0) {
    (void)std::fprintf(stderr, "kelvaro-screenshot: cannot write %s: %s\n", output,
                       std::strerror(errno));
    (void)std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
