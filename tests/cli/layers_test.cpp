// The layering of the sources as the compiler sees it. Every translation unit
// of this build is preprocessed again with its own command, and each file it
// opens is held to the layers the build declares (tests/cli/layer_check.hpp):
// a call up into a higher layer, or into a layer's private headers, is caught
// here even where the linker would not see it, however the include is
// written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/layer_check.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kelvaro::testing::CompileCommand;
using kelvaro::testing::Includes;
using kelvaro::testing::layer_violations;
using kelvaro::testing::LayerRules;
using kelvaro::testing::list_includes;
using kelvaro::testing::parse_compile_commands;
using kelvaro::testing::parse_layer_rules;
using kelvaro::testing::stale_private_patterns;
using Lines = std::vector<std::string>;
using kelvaro::test::read_bytes;
using kelvaro::test::TempDir;

constexpr int kJobs = 4;

// Makes missing parent folders, so a fixture can name a deep path at once. The stream is a
// temporary that closes at the end of the statement, so the text is written out before a compiler
// reads it.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Gives the empty string for no lines, so a comparison with "" prints the offending lines when it
// fails.
std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

const fs::path kBuild = KELVARO_BUILD_DIR;

LayerRules build_rules() {
  return parse_layer_rules(read_bytes(kBuild / "kelvaro_layers.tsv"));
}

// How the check names a file: from the top of the source tree when it is in it.
std::string shown(const LayerRules& rules, const fs::path& path) {
  // The path is made canonical because rules.root is, or a folder reached through a link would not
  // compare. An empty result, or one that starts with "..", means a place outside the tree.
  const fs::path relative = fs::weakly_canonical(path).lexically_relative(rules.root);
  return !relative.empty() && *relative.begin() != ".." ? relative.string() : path.string();
}

TEST(Layers, IncludeOnlyTheirOwnAndLowerLayers) {
  const fs::path database = kBuild / "compile_commands.json";
  // Only some CMake generators write the database, so its absence is a skip and not a failure.
  if (!fs::exists(database)) GTEST_SKIP() << "this build's generator writes no " << database;
  const LayerRules rules = build_rules();
  const std::vector<CompileCommand> commands = parse_compile_commands(read_bytes(database));
  const std::vector<Includes> includes = list_includes(commands, kJobs);
  Lines violations;
  std::set<std::string> checked;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // A failed listing is recorded and the remaining units are still checked. Its target is not
    // added to checked here, so a layer whose sources all fail is reported below as well.
    if (!includes[i].error.empty()) {
      ADD_FAILURE() << includes[i].error;
      continue;
    }
    const Lines found = layer_violations(rules, commands[i], includes[i]);
    violations.insert(violations.end(), found.begin(), found.end());
    checked.insert(commands[i].target);
  }
  EXPECT_EQ(joined(violations), "");
  // Guards against a hollow pass: with no source of a layer in the database there would be no
  // violations of it either.
  for (const LayerRules::Layer& layer : rules.layers)
    EXPECT_EQ(checked.count(layer.target), 1U) << "no source of " << layer.target << " checked";
  EXPECT_EQ(joined(stale_private_patterns(rules)), "");
}

// The order of the layers: each links only those below it, so that the check
// above lets none of them include a higher one.
TEST(Layers, EachLinksOnlyTheLayersBelowIt) {
  const LayerRules rules = build_rules();
  // The sets name the lower layers in full, because reach does not follow the links of links:
  // kelvaro_keyboard lists kelvaro_platform beside kelvaro_kit. kelvaro_forms and kelvaro_help
  // leave each other out, so neither may include the other.
  const std::map<std::string, std::set<std::string>> expected = {
      {"kelvaro_platform", {}},
      {"kelvaro_kit", {"kelvaro_platform"}},
      {"kelvaro_keyboard", {"kelvaro_kit", "kelvaro_platform"}},
      {"kelvaro_forms", {"kelvaro_keyboard", "kelvaro_kit", "kelvaro_platform"}},
      {"kelvaro_help", {"kelvaro_keyboard", "kelvaro_kit", "kelvaro_platform"}},
      {"kelvaro_app_lib",
       {"kelvaro_forms", "kelvaro_help", "kelvaro_keyboard", "kelvaro_kit", "kelvaro_platform"}},
  };
  // The folders are pinned too, since layer_violations finds the layer of a header by folder:
  // right links over a wrong folder would judge the wrong files.
  const std::map<std::string, std::string> folders = {
      {"kelvaro_platform", "platform"}, {"kelvaro_kit", "kit"},   {"kelvaro_keyboard", "keyboard"},
      {"kelvaro_forms", "forms"},       {"kelvaro_help", "help"}, {"kelvaro_app_lib", "app"},
  };
  std::map<std::string, std::set<std::string>> links;
  std::map<std::string, std::string> found_folders;
  // Goes by the declared layers, so one added or removed makes the maps differ, while the links of
  // tests and tools are left out. at() throws, which fails the test, if a layer has no target
  // line.
  for (const LayerRules::Layer& layer : rules.layers) {
    links[layer.target] = rules.links.at(layer.target);
    found_folders[layer.target] = layer.folder.lexically_relative(rules.root).string();
  }
  EXPECT_EQ(links, expected);
  EXPECT_EQ(found_folders, folders);
}

// A wrong include, in each way of writing one, compiled with the command of a
// real target of this build and held to the build's own rules; beside it the
// same ways of writing a right include, which pass.
TEST(Layers, AWrongIncludeIsCaughtHoweverItIsWritten) {
  const fs::path database = kBuild / "compile_commands.json";
  if (!fs::exists(database)) GTEST_SKIP() << "this build's generator writes no " << database;
  const LayerRules rules = build_rules();
  const std::vector<CompileCommand> built = parse_compile_commands(read_bytes(database));
  const TempDir work("kelvaro-layers-test");
  // From the generated sources' folder to the top of the source tree.
  const std::string up = fs::relative(rules.root, work.path()).string() + "/";

  struct Case {
    const char* what;
    const char* target;
    std::string text;
    std::string expected;  // after the source's name; empty when it passes
  };
  // Shared by the spellings of one wrong include, as the result must not depend on how it is
  // written. It has no "through" part because the source includes the header itself.
  const std::string kit_reaches_app =
      " in kelvaro_kit includes app/typewriter.hpp, a header of kelvaro_app_lib, which "
      "kelvaro_kit does not link";
  // The comparison below is exact, so a header named here must exist and must not bring in others
  // that the target may not include, or further lines would appear. In the macro case
  // KELVARO_HEADER(app, typewriter.hpp) first becomes KELVARO_QUOTE(app/typewriter.hpp) and then
  // "app/typewriter.hpp".
  const Case cases[] = {
      {"angle brackets", "kelvaro_kit", "#include <app/typewriter.hpp>\n", kit_reaches_app},
      {"indented", "kelvaro_kit", "  #  include \"app/typewriter.hpp\"\n", kit_reaches_app},
      {"relative path", "kelvaro_kit", "#include \"" + up + "kit/../app/typewriter.hpp\"\n",
       kit_reaches_app},
      {"macro", "kelvaro_kit",
       "#define KELVARO_QUOTE(x) #x\n#define KELVARO_HEADER(layer, name) "
       "KELVARO_QUOTE(layer/name)\n"
       "#include KELVARO_HEADER(app, typewriter.hpp)\n",
       kit_reaches_app},
      {"a sibling layer", "kelvaro_help",
       "#define KELVARO_FORMS <forms/forms.hpp>\n"
       "#include KELVARO_FORMS\n",
       " in kelvaro_help includes forms/forms.hpp, a header of kelvaro_forms, which kelvaro_help "
       "does not link"},
      {"another layer's private header", "kelvaro_app_lib", "#include <kit/menu_internal.hpp>\n",
       " in kelvaro_app_lib includes kit/menu_internal.hpp, which is private to kelvaro_kit"},
      {"a private header, indented", "kelvaro_app_lib", "# include \"forms/format_walk.hpp\"\n",
       " in kelvaro_app_lib includes forms/format_walk.hpp, which is private to kelvaro_forms"},
      {"a private header by a relative path", "kelvaro_keyboard",
       "#include \"" + up + "platform/key_table.hpp\"\n",
       " in kelvaro_keyboard includes platform/key_table.hpp, which is private to "
       "kelvaro_platform"},
      {"the top layer's private header from a tool", "kelvaro_screenshot_lib",
       "#include \"app/paper.hpp\"\n",
       " in kelvaro_screenshot_lib includes app/paper.hpp, which is private to kelvaro_app_lib"},
      {"a test's header", "kelvaro_kit", "#include <tests/support/layout.hpp>\n",
       " in kelvaro_kit includes tests/support/layout.hpp, which belongs to no layer"},
      {"a lower layer, angle brackets", "kelvaro_kit", "#include <platform/machine.hpp>\n", ""},
      {"a lower layer by a relative path", "kelvaro_kit",
       "#include \"" + up + "platform/screen.hpp\"\n", ""},
      {"its own layer by a macro", "kelvaro_kit",
       "#define KELVARO_MENU \"kit/menu.hpp\"\n"
       "#include KELVARO_MENU\n",
       ""},
      {"its own private header", "kelvaro_kit", "#include \"kit/menu_internal.hpp\"\n", ""},
      {"its layer's private header from its tests", "platform_tests",
       "#include \"platform/key_table.hpp\"\n", ""},
  };

  std::vector<CompileCommand> commands;
  for (const Case& c : cases) {
    // Borrows the first command of the same target, so the generated source is read with that
    // target's real include paths and flags.
    const auto like = std::find_if(built.begin(), built.end(),
                                   [&](const CompileCommand& b) { return b.target == c.target; });
    ASSERT_NE(like, built.end()) << "no source of " << c.target << " in " << database;
    CompileCommand command = *like;
    const fs::path source = work.path() / ("source" + std::to_string(commands.size()) + ".cpp");
    write_file(source, c.text);
    // The source is looked up by its exact spelling in "file"; a database that spells it
    // differently in the command fails the assertion below.
    const auto file =
        std::find(command.arguments.begin(), command.arguments.end(), command.file.string());
    ASSERT_NE(file, command.arguments.end()) << "no source file in the command of " << c.target;
    *file = source.string();
    // Both places have to change: the arguments decide what the compiler reads, and file is what
    // layer_violations takes for the source and names in its lines.
    command.file = source;
    commands.push_back(command);
  }
  const std::vector<Includes> includes = list_includes(commands, kJobs);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    // A failed run lists no files and would look like a pass in the cases that expect no lines.
    ASSERT_EQ(includes[i].error, "");
    const Lines expected = cases[i].expected.empty()
                               ? Lines{}
                               : Lines{shown(rules, commands[i].file) + cases[i].expected};
    EXPECT_EQ(layer_violations(rules, commands[i], includes[i]), expected);
  }
}

// The rules themselves, over a small tree of two layers, "low" and "high"
// above it, built with this build's compiler: a folder name with a space, a
// command with quoting, a symbolic link, a header reached through another.
class LayerCheckTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The space has to survive the quoting in the command, the escapes in the rule from -M and the
    // lines of -H.
    root_ = work_.path() / "fixture tree";
    write_file(root_ / "low/low.hpp", "#pragma once\nint low();\n");
    write_file(root_ / "low/low_detail.hpp", "#pragma once\n");
    write_file(root_ / "high/high.hpp", "#pragma once\n#include \"low/low.hpp\"\n");
    write_file(root_ / "high/leak.hpp", "#pragma once\n#include \"low/low_detail.hpp\"\n");
    write_file(root_ / "tools/tool.hpp", "#pragma once\n");
    write_file(root_ / "build/generated.hpp", "#pragma once\n");
    // The target is relative to the link's own folder, so low/up leads to high. canonical_path
    // turns low/up/high.hpp into high/high.hpp, and the header is judged as one of high.
    fs::create_directory_symlink("../high", root_ / "low/up");
    const std::string r = root_.string();
    // The private line follows the layer it names, as the parser requires. low_tests has an inside
    // line and so may include low's private headers; high_tests links low without one and may not.
    // The target other is listed with no layers, which makes it known but lets it include none of
    // them.
    rules_text_ = "root\t" + r + "\nbuild\t" + r + "/build\n" +  //
                  "layer\tlow\t" + r + "/low\nprivate\tlow\t*_detail.hpp\n" + "layer\thigh\t" + r +
                  "/high\n" + "target\tlow\ntarget\thigh\tlow\n" +
                  "target\tlow_tests\tlow\ninside\tlow_tests\tlow\n" +
                  "target\thigh_tests\thigh\tlow\ntarget\tother\n";
  }

  static std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }

  // A compilation database for the sources, as CMake would write it.
  [[nodiscard]] std::string database(
      const std::vector<std::pair<std::string, std::string>>& sources) const {
    std::string json = "[\n";
    int n = 0;
    for (const auto& [target, file] : sources) {
      const std::string path = (root_ / file).string();
      std::string command = KELVARO_CXX;
      command.append(" -DKELVARO_FIXTURE=\\\"a\\ b\\\" -I'").append(root_.string());
      // object_target reads the target from this -o path. No object is made there, since
      // listing_arguments drops -c, and -o with its value.
      command.append("' -std=c++20 -o CMakeFiles/").append(target).append(".dir/");
      command.append(std::to_string(n++)).append(".o -c \"").append(path).append("\"");
      // n has already been raised, so it is 1 for the first entry and the comma starts with the
      // second. The directory exists because SetUp wrote generated.hpp into it, and the compiler
      // is run there.
      json += std::string(n > 1 ? ",\n" : "") +
              "{\"directory\": " + json_string((root_ / "build").string()) +
              ", \"command\": " + json_string(command) + ", \"file\": " + json_string(path) + "}";
    }
    return json + "\n]\n";
  }

  TempDir work_{"kelvaro-layers-test"};
  fs::path root_;
  std::string rules_text_;
};

TEST_F(LayerCheckTree, EachWayOfIncludingIsHeldToTheRules) {
  struct Case {
    const char* what;
    const char* target;
    const char* file;
    const char* text;
    Lines expected;
  };
  const char* const low_reaches_high = "a header of high, which low does not link";
  // low/m.cpp lies in low's folder but is built in high, so high's right to its own header is not
  // enough. leak.hpp is found beside g.cpp, and the private header behind it is reported with the
  // way it came in. tools/l.cpp may include the layerless header that low/j.cpp may not, as
  // neither its target nor its folder is a layer. The empty tools/p.cpp shows that an unknown
  // target is reported even without includes.
  const Case cases[] = {
      {"angle brackets",
       "low",
       "low/a.cpp",
       "#include <high/high.hpp>\n",
       {std::string("low/a.cpp in low includes high/high.hpp, ") + low_reaches_high}},
      {"indented",
       "low",
       "low/b.cpp",
       "  #  include \"high/high.hpp\"\n",
       {std::string("low/b.cpp in low includes high/high.hpp, ") + low_reaches_high}},
      {"relative path",
       "low",
       "low/c.cpp",
       "#include \"../high/high.hpp\"\n",
       {std::string("low/c.cpp in low includes high/high.hpp, ") + low_reaches_high}},
      {"macro",
       "low",
       "low/d.cpp",
       "#define Q(x) #x\n#define HEADER(layer) Q(layer/layer.hpp)\n#include HEADER(high)\n",
       {std::string("low/d.cpp in low includes high/high.hpp, ") + low_reaches_high}},
      {"symbolic link",
       "low",
       "low/e.cpp",
       "#include \"up/high.hpp\"\n",
       {std::string("low/e.cpp in low includes high/high.hpp, ") + low_reaches_high}},
      {"a private header",
       "high",
       "high/f.cpp",
       "#include \"low/low_detail.hpp\"\n",
       {"high/f.cpp in high includes low/low_detail.hpp, which is private to low"}},
      {"a private header through a public one",
       "high",
       "high/g.cpp",
       "#include \"leak.hpp\"\n",
       {"high/g.cpp in high includes low/low_detail.hpp (through high/leak.hpp), which is "
        "private to low"}},
      {"own tests reach private headers",
       "low_tests",
       "tests/low/h.cpp",
       "#include \"low/low_detail.hpp\"\n#include \"low/low.hpp\"\n",
       {}},
      {"other tests do not",
       "high_tests",
       "tests/high/i.cpp",
       "#include <low/low_detail.hpp>\n",
       {"tests/high/i.cpp in high_tests includes low/low_detail.hpp, which is private to low"}},
      {"a header of no layer",
       "low",
       "low/j.cpp",
       "#include \"tools/tool.hpp\"\n",
       {"low/j.cpp in low includes tools/tool.hpp, which belongs to no layer"}},
      {"a layer not linked",
       "other",
       "tools/k.cpp",
       "#include \"low/low.hpp\"\n",
       {"tools/k.cpp in other includes low/low.hpp, a header of low, which other does not link"}},
      {"outside the layers", "other", "tools/l.cpp", "#include \"tools/tool.hpp\"\n", {}},
      {"a layer's source built elsewhere",
       "high",
       "low/m.cpp",
       "#include \"high/high.hpp\"\n",
       {std::string("low/m.cpp in high includes high/high.hpp, ") + low_reaches_high}},
      {"its own, a lower layer and the system",
       "high",
       "high/n.cpp",
       "#include \"high/high.hpp\"\n#include <vector>\n",
       {}},
      {"the build tree", "low", "low/o.cpp", "#include \"build/generated.hpp\"\n", {}},
      {"a target the rules do not know",
       "unknown",
       "tools/p.cpp",
       "",
       {"tools/p.cpp in unknown: the target is not in the layer rules"}},
  };
  std::vector<std::pair<std::string, std::string>> sources;
  for (const Case& c : cases) {
    write_file(root_ / c.file, c.text);
    // Kept in the order of cases, so index i means the same case in commands and in includes.
    sources.emplace_back(c.target, c.file);
  }
  const LayerRules rules = parse_layer_rules(rules_text_);
  const std::vector<CompileCommand> commands = parse_compile_commands(database(sources));
  ASSERT_EQ(commands.size(), sources.size());
  const std::vector<Includes> includes = list_includes(commands, kJobs);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    // The database has no "output" member, so the target has to come from the -o path.
    EXPECT_EQ(commands[i].target, cases[i].target);
    ASSERT_EQ(includes[i].error, "");
    EXPECT_EQ(layer_violations(rules, commands[i], includes[i]), cases[i].expected);
  }
}

TEST_F(LayerCheckTree, AFailingCompilerIsAFailureAndNotAPass) {
  // No header of this name is in the fixture, so the compiler stops with an error. The result then
  // has no files, which layer_violations would accept, so the failure has to show in error; the
  // header's name gets there through the messages that read_include_tree sets apart.
  write_file(root_ / "low/a.cpp", "#include \"low/missing.hpp\"\n");
  const std::vector<CompileCommand> commands =
      parse_compile_commands(database({{"low", "low/a.cpp"}}));
  const std::vector<Includes> includes = list_includes(commands, kJobs);
  ASSERT_EQ(includes.size(), 1U);
  EXPECT_NE(includes[0].error.find("low/missing.hpp"), std::string::npos) << includes[0].error;
}

TEST_F(LayerCheckTree, APrivatePatternThatNamesNoFileIsStale) {
  LayerRules rules = parse_layer_rules(rules_text_ + "private\tlow\tgone.hpp\n");
  // The list holds just gone.hpp, because the other pattern, *_detail.hpp, matches low_detail.hpp.
  EXPECT_EQ(stale_private_patterns(rules),
            Lines{"low declares private gone.hpp, which names no file of low"});
}

}  // namespace
