// The check of the layering. What each translation unit of the build
// includes is taken from the compiler itself (-M names every file it opened,
// -H who included whom) and held to the rules the build declares
// (cmake/KelvaroLayers.cmake): a target includes the headers of the layers it
// links or tests, and a layer's private headers only when it is that layer or
// one of its tests. Since the compiler is asked, no way of naming a header
// gets past: angle brackets, spaces after the #, a relative path, a macro, a
// symbolic link.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::testing {

struct LayerRules {
  struct Layer {
    std::string target;
    std::filesystem::path folder;
    // File names relative to the folder, * and ? allowed.
    std::vector<std::string> private_patterns;
  };
  std::filesystem::path root;   // the source tree
  std::filesystem::path build;  // the build tree: what is made there is no layer's
  std::vector<Layer> layers;
  // Every target of the build, with the layers it links.
  std::map<std::string, std::set<std::string>> links;
  // The test targets, with the layers they test.
  std::map<std::string, std::set<std::string>> inside;
};

// The rules file that the build writes; throws std::runtime_error naming the
// line it cannot read.
LayerRules parse_layer_rules(std::string_view text);

struct CompileCommand {
  std::filesystem::path directory;
  std::filesystem::path file;
  std::vector<std::string> arguments;  // the compiler first
  std::string target;                  // the target whose object it makes
};

// A compile_commands.json; throws std::runtime_error when it is not one.
std::vector<CompileCommand> parse_compile_commands(std::string_view json);

// A command line cut into words as the shell does (quotes and backslashes).
std::vector<std::string> shell_words(std::string_view command);

// The target that an object file belongs to, by CMake's naming of its folder
// (.../CMakeFiles/<target>.dir/...); empty when the name does not tell.
std::string object_target(std::string_view object);

struct Includes {
  // Every file the compiler opened, the source itself too, as canonical paths.
  std::vector<std::filesystem::path> files;
  // For each header, the file whose #include first opened it.
  std::map<std::filesystem::path, std::filesystem::path> included_from;
  std::string error;  // what the compiler said when it failed
};

// Preprocesses each command's source instead of compiling it and gathers what
// it includes; at most `jobs` compilers run at a time.
std::vector<Includes> list_includes(const std::vector<CompileCommand>& commands, int jobs);

// Each header that the translation unit may not include, as a line that says
// which and why; none when it keeps to the rules.
std::vector<std::string> layer_violations(const LayerRules& rules, const CompileCommand& command,
                                          const Includes& includes);

// Private header patterns that match no file of their layer's folder (a header
// renamed or removed without its declaration).
std::vector<std::string> stale_private_patterns(const LayerRules& rules);

}  // namespace kelvaro::testing
