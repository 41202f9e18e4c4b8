/*
 * Finds includes that break the declared layering by running the build's own compiler in a listing
 * mode and holding what it opened against the rules. parse_layer_rules and parse_compile_commands
 * make the two inputs, list_includes returns one result per command at the same index, and
 * layer_violations judges one such pair. Paths are matched by whole components, so both sides go
 * through canonical_path first. Malformed input throws std::runtime_error, while a compiler that
 * fails is reported in the error of its own result, which callers have to look at before judging
 * the files.
 */
#include "tests/cli/layer_check.hpp"

#include <fnmatch.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/cli/run_capture.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"

namespace kelvaro::testing {

namespace fs = std::filesystem;

namespace {

// Resolves symbolic links in the part of the path that exists and tolerates a missing tail, so two
// spellings of one file become one key. If the file system reports an error, the path is just
// tidied as text.
fs::path canonical_path(const fs::path& directory, const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::weakly_canonical(path.is_absolute() ? path : directory / path, ec);
  return ec ? (directory / path).lexically_normal() : full;
}

// Compares components, not characters: /src/kit holds /src/kit/menu.hpp but not
// /src/kitchen/menu.hpp. A trailing slash on the folder leaves an empty last component, which the
// second condition accepts.
bool is_within(const fs::path& path, const fs::path& folder) {
  auto [in_folder, in_path] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return in_folder == folder.end() || (in_folder->empty() && std::next(in_folder) == folder.end());
}

// Two tabs in a row give an empty field. The result has at least one element, so parse_layer_rules
// can read fields[0] without a check.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// A string member of an entry of the compilation database.
std::string string_member(const nlohmann::json& entry, const char* name) {
  const auto value = entry.find(name);
  if (value == entry.end() || !value->is_string())
    throw std::runtime_error("compile_commands.json: an entry without \"" + std::string(name) +
                             "\"");
  return value->get<std::string>();
}

// The arguments that preprocess the source and list what it includes instead
// of compiling it: the output and dependency options of the build go, -M
// (every file opened, into `deps`) and -H (the tree of includes, on standard
// error) come in.
std::vector<std::string> listing_arguments(const std::vector<std::string>& arguments,
                                           const std::string& deps) {
  static const std::set<std::string_view> kDropped = {"-c", "-MD", "-MMD", "-MP"};
  static const std::set<std::string_view> kDroppedWithValue = {"-o", "-MF", "-MT", "-MQ"};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (kDropped.count(arg) != 0) continue;
    if (kDroppedWithValue.count(arg) != 0) {
      ++i;
      continue;
    }
    out.push_back(arg);
  }
  // -MF sends the rule to a file, apart from the tree on standard error. The fixed name after -MT
  // keeps colons out of the left side of the rule, because rule_files splits at the first colon.
  out.insert(out.end(), {"-M", "-MF", deps, "-MT", "deps", "-H"});
  return out;
}

// The files of a make rule as the compiler writes it for -M.
std::vector<std::string> rule_files(const std::string& rule) {
  std::vector<std::string> files;
  const std::size_t colon = rule.find(':');
  if (colon == std::string::npos) return files;
  std::string file;
  for (std::size_t i = colon + 1; i < rule.size(); ++i) {
    const char c = rule[i];
    const char after = i + 1 < rule.size() ? rule[i + 1] : '\0';
    if (c == '\\' && (after == '\n' || after == '\r')) {
      ++i;
    } else if ((c == '\\' && (after == ' ' || after == '#' || after == '\\')) ||
               (c == '$' && after == '$')) {
      file += rule[++i];
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!file.empty()) files.push_back(std::move(file));
      file.clear();
    } else {
      file += c;
    }
  }
  if (!file.empty()) files.push_back(std::move(file));
  return files;
}

// -H's tree ("." per level, a space, the path) into who first included each
// header; the compiler's other lines into `messages`.
void read_include_tree(const std::string& text, const CompileCommand& command, Includes& includes,
                       std::string& messages) {
  // stack[d] is the file open at depth d, with the source at 0.
  std::vector<fs::path> stack = {canonical_path(command.directory, command.file)};
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t depth = line.find_first_not_of('.');
    if (depth == 0 || depth == std::string::npos || line[depth] != ' ') {
      messages += line + "\n";
      continue;
    }
    const fs::path header = canonical_path(command.directory, line.substr(depth + 1));
    if (depth > stack.size()) continue;
    // Closes the files at this depth and below before the includer is read from the top: with the
    // source, a.hpp and b.hpp open, a line of depth 1 cuts the stack back to the source. emplace
    // leaves an existing entry alone, so the first includer stays when a header is opened again.
    stack.resize(depth);
    includes.included_from.emplace(header, stack.back());
    stack.push_back(header);
  }
}

std::string exit_text(int wait_status) {
  if (WIFEXITED(wait_status))
    return "exited with status " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status))
    return "was killed by signal " + std::to_string(WTERMSIG(wait_status));
  return "ended with wait status " + std::to_string(wait_status);
}

std::string shown(const LayerRules& rules, const fs::path& path) {
  return is_within(path, rules.root) ? path.lexically_relative(rules.root).string() : path.string();
}

// Null for a target that is no layer, such as a test. The pointer leads into rules.layers.
const LayerRules::Layer* layer_of_target(const LayerRules& rules, const std::string& target) {
  for (const LayerRules::Layer& layer : rules.layers)
    if (layer.target == target) return &layer;
  return nullptr;
}

// With nested folders the layer declared first wins.
const LayerRules::Layer* layer_holding(const LayerRules& rules, const fs::path& path) {
  for (const LayerRules::Layer& layer : rules.layers)
    if (is_within(path, layer.folder)) return &layer;
  return nullptr;
}

// The pattern is matched against the path relative to the layer's folder. Without flags fnmatch
// lets * match a slash too, so *_detail.hpp also covers sub/low_detail.hpp.
bool is_private(const LayerRules::Layer& layer, const fs::path& header) {
  const std::string name = header.lexically_relative(layer.folder).string();
  return std::any_of(
      layer.private_patterns.begin(), layer.private_patterns.end(),
      [&](const std::string& pattern) { return fnmatch(pattern.c_str(), name.c_str(), 0) == 0; });
}

// The layers whose public headers a target may include: its own, those it
// links and those it tests.
std::set<std::string> reach(const LayerRules& rules, const std::string& target) {
  // Links are not followed further: if a links b and b links c, a reaches c only when its own
  // entry lists it.
  std::set<std::string> layers;
  if (layer_of_target(rules, target) != nullptr) layers.insert(target);
  if (auto it = rules.links.find(target); it != rules.links.end())
    layers.insert(it->second.begin(), it->second.end());
  if (auto it = rules.inside.find(target); it != rules.inside.end())
    layers.insert(it->second.begin(), it->second.end());
  return layers;
}

// The headers between the source and one it includes, the outermost first:
// " (through a.hpp -> b.hpp)", or nothing when the source includes it itself.
std::string through(const LayerRules& rules, const Includes& includes, const fs::path& header,
                    const fs::path& source) {
  // Climbs from the header to its includers and puts each in front, which yields the outermost
  // first. An includer was opened before what it includes, so following first includers runs back
  // towards the source and ends.
  std::vector<std::string> between;
  for (auto it = includes.included_from.find(header);
       it != includes.included_from.end() && it->second != source;
       it = includes.included_from.find(it->second))
    between.insert(between.begin(), shown(rules, it->second));
  std::string text;
  for (std::size_t i = 0; i < between.size(); ++i)
    text.append(i == 0 ? " (through " : " -> ").append(between[i]);
  return between.empty() ? text : text + ")";
}

}  // namespace

// Reads one declaration per line, the key first. A private line has to follow the layer it names;
// repeated target or inside lines for one name add to the same set.
LayerRules parse_layer_rules(std::string_view text) {
  LayerRules rules;
  std::istringstream in{std::string(text)};
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty()) continue;
    const std::vector<std::string> fields = split_tabs(line);
    const std::string& key = fields[0];
    const auto bad = [&] {
      return std::runtime_error("layer rules, line " + std::to_string(number) + ": " + line);
    };
    if ((key == "root" || key == "build") && fields.size() == 2) {
      (key == "root" ? rules.root : rules.build) = canonical_path("/", fields[1]);
    } else if (key == "layer" && fields.size() == 3) {
      rules.layers.push_back({fields[1], canonical_path("/", fields[2]), {}});
    } else if (key == "private" && fields.size() == 3) {
      auto layer = std::find_if(rules.layers.begin(), rules.layers.end(),
                                [&](const LayerRules::Layer& l) { return l.target == fields[1]; });
      if (layer == rules.layers.end()) throw bad();
      layer->private_patterns.push_back(fields[2]);
    } else if ((key == "target" || key == "inside") && fields.size() >= 2) {
      // operator[] makes the entry even when no layers follow: a target line with just the name
      // low gives low an empty set. layer_violations takes the presence of that entry as the sign
      // of a known target.
      auto& to = (key == "target" ? rules.links : rules.inside)[fields[1]];
      to.insert(fields.begin() + 2, fields.end());
    } else {
      throw bad();
    }
  }
  if (rules.root.empty()) throw std::runtime_error("layer rules: no source tree named");
  return rules;
}

std::vector<std::string> shell_words(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word being empty, so that '' still counts as an argument.
  bool in_word = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      if (++i < command.size()) word += command[i];
    } else if (c == '\'') {
      const std::size_t end = command.find('\'', i + 1);
      if (end == std::string_view::npos) throw std::runtime_error("unterminated ' in a command");
      word += command.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= command.size()) throw std::runtime_error("unterminated \" in a command");
        if (command[i] == '"') break;
        // Inside double quotes a backslash escapes just these five characters and is kept before
        // others: "a\"b\c" gives a"b\c.
        if (command[i] == '\\' && i + 1 < command.size() &&
            std::string_view("$`\"\\\n").find(command[i + 1]) != std::string_view::npos)
          ++i;
        word += command[i];
      }
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::string object_target(std::string_view object) {
  const std::string_view folder = "CMakeFiles/";
  const std::size_t start = object.find(folder);
  if (start == std::string_view::npos) return "";
  const std::size_t name = start + folder.size();
  const std::size_t end = object.find(".dir/", name);
  if (end == std::string_view::npos) return "";
  return std::string(object.substr(name, end - name));
}

std::vector<CompileCommand> parse_compile_commands(std::string_view json) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(json);
  } catch (const nlohmann::json::parse_error& e) {
    throw std::runtime_error(std::string("compile_commands.json: ") + e.what());
  }
  if (!document.is_array()) throw std::runtime_error("compile_commands.json: not an array");
  std::vector<CompileCommand> commands;
  for (const nlohmann::json& entry : document) {
    if (!entry.is_object())
      throw std::runtime_error("compile_commands.json: an entry not an object");
    CompileCommand command;
    command.directory = string_member(entry, "directory");
    command.file = string_member(entry, "file");
    if (const auto arguments = entry.find("arguments"); arguments != entry.end()) {
      if (!arguments->is_array())
        throw std::runtime_error("compile_commands.json: \"arguments\" not an array");
      for (const nlohmann::json& arg : *arguments) {
        if (!arg.is_string())
          throw std::runtime_error("compile_commands.json: an argument not a string");
        command.arguments.push_back(arg.get<std::string>());
      }
    } else {
      command.arguments = shell_words(string_member(entry, "command"));
    }
    if (command.arguments.empty()) throw std::runtime_error("compile_commands.json: empty command");
    std::string object;
    if (const auto output = entry.find("output"); output != entry.end() && output->is_string())
      object = output->get<std::string>();
    for (std::size_t i = 0; object.empty() && i + 1 < command.arguments.size(); ++i)
      if (command.arguments[i] == "-o") object = command.arguments[i + 1];
    command.target = object_target(object);
    commands.push_back(std::move(command));
  }
  return commands;
}

std::vector<Includes> list_includes(const std::vector<CompileCommand>& commands, int jobs) {
  const test::TempDir work("kelvaro-layers");
  // Sized before the threads start and not resized afterwards, so each worker can write the
  // element of its own index without a lock.
  std::vector<Includes> results(commands.size());
  // Each worker takes the next command, runs the compiler on it to its end
  // and reads what it listed; `jobs` of them at a time.
  std::atomic<std::size_t> next = 0;
  const auto work_on_commands = [&] {
    // The atomic increment hands out an index once; sitting in the condition, it also moves on
    // after a continue.
    for (std::size_t i; (i = next++) < commands.size();) {
      const CompileCommand& command = commands[i];
      Includes& result = results[i];
      // Named by index, since several commands may compile the same source.
      const fs::path deps = work.path() / (std::to_string(i) + ".d");
      RunOptions options;
      options.cwd = command.directory;
      Finished listed;
      // An exception that left a thread would end the program through std::terminate.
      try {
        listed = run_to_end(listing_arguments(command.arguments, deps.string()), options);
      } catch (const std::exception& e) {
        result.error = "cannot run the compiler: " + std::string(e.what());
        continue;
      }
      std::string messages;
      // Done before the status is checked, because the error text needs the messages it separates
      // from the tree.
      read_include_tree(listed.err, command, result, messages);
      if (listed.status != 0) {
        result.error = command.arguments[0] + " " + exit_text(listed.wait_status) + " on " +
                       command.file.string() + ":\n" + messages;
        continue;
      }
      for (const std::string& file : rule_files(test::read_bytes(deps)))
        result.files.push_back(canonical_path(command.directory, file));
      // A listing that names nothing is an error, since layer_violations would find nothing in it
      // to object to.
      if (result.files.empty())
        result.error = "no dependencies listed for " + command.file.string();
    }
  };
  std::vector<std::thread> workers;
  // One worker runs even when jobs is zero or negative; workers beyond the number of commands find
  // no index left and return.
  for (int w = 0; w < std::max(jobs, 1); ++w) workers.emplace_back(work_on_commands);
  for (std::thread& worker : workers) worker.join();
  return results;
}

std::vector<std::string> layer_violations(const LayerRules& rules, const CompileCommand& command,
                                          const Includes& includes) {
  const fs::path source = canonical_path(command.directory, command.file);
  const std::string subject = shown(rules, source) + " in " + command.target;
  if (rules.links.count(command.target) == 0)
    return {subject + ": the target is not in the layer rules"};
  // own comes from the target and home from the source's place. They differ when low/m.cpp is
  // built in high, and then a header has to be within reach of both.
  const LayerRules::Layer* own = layer_of_target(rules, command.target);
  // A source in a layer's folder is that layer's, whichever target builds it.
  const LayerRules::Layer* home = layer_holding(rules, source);
  const std::set<std::string> target_reach = reach(rules, command.target);
  const std::set<std::string> home_reach =
      home != nullptr ? reach(rules, home->target) : std::set<std::string>{};
  std::set<std::string> privileged;
  if (auto it = rules.inside.find(command.target); it != rules.inside.end())
    privileged = it->second;
  if (own != nullptr) privileged.insert(own->target);
  if (home != nullptr) privileged.insert(home->target);

  std::vector<std::string> violations;
  for (const fs::path& header : includes.files) {
    if (header == source || !is_within(header, rules.root)) continue;
    // When the build tree is the source tree itself, this exemption would excuse every project
    // header, so it is left out.
    if (rules.build != rules.root && is_within(header, rules.build)) continue;
    const LayerRules::Layer* layer = layer_holding(rules, header);
    std::string why;
    if (layer == nullptr) {
      if (own == nullptr && home == nullptr) continue;
      why = "which belongs to no layer";
    } else if (target_reach.count(layer->target) == 0) {
      // The first branch that fits gives the reason, so a header yields at most one line: a
      // private header of a layer that is not linked is reported as not linked, not as private.
      why = "a header of " + layer->target + ", which " + command.target + " does not link";
    } else if (home != nullptr && home_reach.count(layer->target) == 0) {
      why = "a header of " + layer->target + ", which " + home->target + " does not link";
    } else if (is_private(*layer, header) && privileged.count(layer->target) == 0) {
      why = "which is private to " + layer->target;
    } else {
      continue;
    }
    std::string line = subject + " includes " + shown(rules, header);
    line.append(through(rules, includes, header, source)).append(", ").append(why);
    violations.push_back(std::move(line));
  }
  return violations;
}

std::vector<std::string> stale_private_patterns(const LayerRules& rules) {
  std::vector<std::string> stale;
  for (const LayerRules::Layer& layer : rules.layers) {
    for (const std::string& pattern : layer.private_patterns) {
      bool matched = false;
      // With an error_code a missing or unreadable folder does not throw; the walk ends there, and
      // the pattern counts as stale unless it had matched already.
      std::error_code ec;
      // Links to directories are not followed, so files behind one do not count. A temporary layer
      // with this one pattern lets is_private do the matching, so a pattern is judged here as in
      // layer_violations.
      for (fs::recursive_directory_iterator it(layer.folder, ec), end; !ec && it != end;
           it.increment(ec))
        matched = matched ||
                  (it->is_regular_file() && is_private({"", layer.folder, {pattern}}, it->path()));
      if (!matched)
        stale.push_back(layer.target + " declares private " + pattern +
                        ", which names no file of " + shown(rules, layer.folder));
    }
  }
  return stale;
}

}  // namespace kelvaro::testing
