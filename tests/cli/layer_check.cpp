#include "tests/cli/layer_check.hpp"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "tests/support/file_bytes.hpp"

namespace kelvaro::testing {

namespace fs = std::filesystem;

namespace {

fs::path canonical_path(const fs::path& directory, const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::weakly_canonical(path.is_absolute() ? path : directory / path, ec);
  return ec ? (directory / path).lexically_normal() : full;
}

bool is_within(const fs::path& path, const fs::path& folder) {
  auto [in_folder, in_path] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return in_folder == folder.end() || (in_folder->empty() && std::next(in_folder) == folder.end());
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// The part of JSON that a compilation database is made of: arrays, objects
// and strings.
struct JsonValue {
  enum class Kind { kString, kArray, kObject } kind = Kind::kString;
  std::string text;
  std::vector<JsonValue> items;   // of an array, or an object's values
  std::vector<std::string> keys;  // of an object, one for each of its items

  [[nodiscard]] const JsonValue* member(std::string_view name) const;
};

const JsonValue* JsonValue::member(std::string_view name) const {
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == name) return &items[i];
  return nullptr;
}

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  JsonValue document() {
    JsonValue value = read_value();
    skip_space();
    if (at_ != text_.size()) fail("text after the end");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("compile_commands.json at byte " + std::to_string(at_) + ": " + what);
  }

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  bool take(char c) {
    skip_space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void expect(char c) {
    if (!take(c)) fail(std::string("expected '") + c + "'");
  }

  JsonValue read_value() {
    JsonValue value;
    if (take('[')) {
      value.kind = JsonValue::Kind::kArray;
      if (take(']')) return value;
      do value.items.push_back(read_value());
      while (take(','));
      expect(']');
    } else if (take('{')) {
      value.kind = JsonValue::Kind::kObject;
      if (take('}')) return value;
      do {
        value.keys.push_back(read_string());
        expect(':');
        value.items.push_back(read_value());
      } while (take(','));
      expect('}');
    } else {
      value.text = read_string();
    }
    return value;
  }

  unsigned read_hex4() {
    if (text_.size() - at_ < 4) fail("short \\u escape");
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      code <<= 4;
      if (c >= '0' && c <= '9')
        code |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        code |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        code |= static_cast<unsigned>(c - 'A' + 10);
      else
        fail("bad \\u escape");
    }
    return code;
  }

  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // What follows a backslash in a string, put into `out`.
  void read_escape(std::string& out) {
    static constexpr std::string_view kNamed = "\"\\/bfnrt";
    static constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
    if (at_ >= text_.size()) fail("unterminated string");
    const char e = text_[at_++];
    if (const std::size_t k = kNamed.find(e); k != std::string_view::npos) {
      out += kMeant[k];
      return;
    }
    if (e != 'u') fail("bad escape");
    std::uint32_t code = read_hex4();
    if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
      at_ += 2;
      const std::uint32_t low = read_hex4();
      if (low < 0xDC00 || low >= 0xE000) fail("unpaired surrogate");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code);
  }

  std::string read_string() {
    expect('"');
    std::string out;
    while (true) {
      if (at_ >= text_.size()) fail("unterminated string");
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c == '\\')
        read_escape(out);
      else
        out += c;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

std::string string_member(const JsonValue& entry, std::string_view name) {
  const JsonValue* value = entry.member(name);
  if (value == nullptr || value->kind != JsonValue::Kind::kString)
    throw std::runtime_error("compile_commands.json: an entry without \"" + std::string(name) +
                             "\"");
  return value->text;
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
    stack.resize(depth);
    includes.included_from.emplace(header, stack.back());
    stack.push_back(header);
  }
}

// Starts the compiler on one listing, its standard error to `log`.
pid_t start(const CompileCommand& command, const std::vector<std::string>& arguments,
            const fs::path& log) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& arg : arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::string directory = command.directory.string();
  const std::string log_path = log.string();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  const int err = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (null < 0 || err < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 ||
      dup2(err, STDERR_FILENO) < 0 || chdir(directory.c_str()) != 0)
    _exit(126);
  execvp(argv[0], argv.data());
  _exit(127);
}

std::string exit_text(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended with wait status " + std::to_string(status);
}

struct TemporaryFolder {
  fs::path path;
  TemporaryFolder() {
    std::string name = (fs::temp_directory_path() / "kelvaro-layers-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path = name;
  }
  ~TemporaryFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

std::string shown(const LayerRules& rules, const fs::path& path) {
  return is_within(path, rules.root) ? path.lexically_relative(rules.root).string() : path.string();
}

const LayerRules::Layer* layer_of_target(const LayerRules& rules, const std::string& target) {
  for (const LayerRules::Layer& layer : rules.layers)
    if (layer.target == target) return &layer;
  return nullptr;
}

const LayerRules::Layer* layer_holding(const LayerRules& rules, const fs::path& path) {
  for (const LayerRules::Layer& layer : rules.layers)
    if (is_within(path, layer.folder)) return &layer;
  return nullptr;
}

bool is_private(const LayerRules::Layer& layer, const fs::path& header) {
  const std::string name = header.lexically_relative(layer.folder).string();
  return std::any_of(
      layer.private_patterns.begin(), layer.private_patterns.end(),
      [&](const std::string& pattern) { return fnmatch(pattern.c_str(), name.c_str(), 0) == 0; });
}

// The layers whose public headers a target may include: its own, those it
// links and those it tests.
std::set<std::string> reach(const LayerRules& rules, const std::string& target) {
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
  const JsonValue document = JsonReader(json).document();
  if (document.kind != JsonValue::Kind::kArray)
    throw std::runtime_error("compile_commands.json: not an array");
  std::vector<CompileCommand> commands;
  for (const JsonValue& entry : document.items) {
    CompileCommand command;
    command.directory = string_member(entry, "directory");
    command.file = string_member(entry, "file");
    if (const JsonValue* arguments = entry.member("arguments"); arguments != nullptr) {
      for (const JsonValue& arg : arguments->items) command.arguments.push_back(arg.text);
    } else {
      command.arguments = shell_words(string_member(entry, "command"));
    }
    if (command.arguments.empty()) throw std::runtime_error("compile_commands.json: empty command");
    std::string object;
    if (const JsonValue* output = entry.member("output"); output != nullptr) object = output->text;
    for (std::size_t i = 0; object.empty() && i + 1 < command.arguments.size(); ++i)
      if (command.arguments[i] == "-o") object = command.arguments[i + 1];
    command.target = object_target(object);
    commands.push_back(std::move(command));
  }
  return commands;
}

std::vector<Includes> list_includes(const std::vector<CompileCommand>& commands, int jobs) {
  const TemporaryFolder work;
  std::vector<Includes> results(commands.size());
  std::deque<std::pair<pid_t, std::size_t>> running;
  const auto deps = [&](std::size_t i) { return work.path / (std::to_string(i) + ".d"); };
  const auto log = [&](std::size_t i) { return work.path / (std::to_string(i) + ".log"); };
  std::size_t next = 0;
  while (next < commands.size() || !running.empty()) {
    while (next < commands.size() && running.size() < static_cast<std::size_t>(std::max(jobs, 1))) {
      const pid_t pid =
          start(commands[next], listing_arguments(commands[next].arguments, deps(next).string()),
                log(next));
      if (pid < 0)
        results[next].error = "cannot start the compiler";
      else
        running.emplace_back(pid, next);
      ++next;
    }
    if (running.empty()) continue;
    // The oldest first: waiting on our own children only, in the kernel.
    const auto [pid, i] = running.front();
    running.pop_front();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    const CompileCommand& command = commands[i];
    Includes& result = results[i];
    std::string messages;
    read_include_tree(test::read_bytes(log(i)), command, result, messages);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      result.error = command.arguments[0] + " " + exit_text(status) + " on " +
                     command.file.string() + ":\n" + messages;
      continue;
    }
    for (const std::string& file : rule_files(test::read_bytes(deps(i))))
      result.files.push_back(canonical_path(command.directory, file));
    if (result.files.empty()) result.error = "no dependencies listed for " + command.file.string();
  }
  return results;
}

std::vector<std::string> layer_violations(const LayerRules& rules, const CompileCommand& command,
                                          const Includes& includes) {
  const fs::path source = canonical_path(command.directory, command.file);
  const std::string subject = shown(rules, source) + " in " + command.target;
  if (rules.links.count(command.target) == 0)
    return {subject + ": the target is not in the layer rules"};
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
    if (rules.build != rules.root && is_within(header, rules.build)) continue;
    const LayerRules::Layer* layer = layer_holding(rules, header);
    std::string why;
    if (layer == nullptr) {
      if (own == nullptr && home == nullptr) continue;
      why = "which belongs to no layer";
    } else if (target_reach.count(layer->target) == 0) {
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
      std::error_code ec;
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
