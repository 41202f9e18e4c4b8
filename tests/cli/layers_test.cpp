// Each layer's sources include only their own layer's headers and those of
// the layers below it, so that a call up into a higher layer is caught here
// even where the linker would not see it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

struct Layer {
  const char* folder;
  std::set<std::string> may_include;
};

TEST(Layers, IncludeOnlyTheirOwnAndLowerLayers) {
  const Layer layers[] = {
      {"platform", {"platform"}},
      {"kit", {"kit", "platform"}},
      {"keyboard", {"keyboard", "kit", "platform"}},
      {"forms", {"forms", "keyboard", "kit", "platform"}},
      {"help", {"help", "keyboard", "kit", "platform"}},
      {"app", {"app", "forms", "help", "keyboard", "kit", "platform"}},
  };
  const std::filesystem::path root = KELVARO_SOURCE_DIR;
  int files = 0;
  for (const Layer& layer : layers) {
    for (const auto& entry : std::filesystem::directory_iterator(root / layer.folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".hpp") continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::string directive = "#include \"";
        if (line.rfind(directive, 0) != 0) continue;
        const std::string target = line.substr(directive.size());
        const std::string folder = target.substr(0, target.find('/'));
        EXPECT_TRUE(layer.may_include.count(folder) != 0)
            << entry.path().string() << ":" << number << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 0) << "no sources found under " << root;
}

}  // namespace
