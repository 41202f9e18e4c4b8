/*
 * Finds the configuration file, reads it whole within a size limit and cuts its text into numbered
 * settings. The caller takes the path from default_config_path, hands it to read_config_text and
 * passes the text on to config_lines. Faults are stored in the results, not thrown, so the caller
 * can word the message with the file's name and line.
 */
#include "app/config_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/files.hpp"

namespace kelvaro {
namespace {

bool blank(char ch) {
  return ch == ' ' || ch == '\t';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Compared as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be negative and
// count as a control character.
bool control(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return (byte < 0x20 && ch != '\t') || byte == 0x7F;
}

ConfigLine parse_line(int number, std::string_view line) {
  ConfigLine out;
  out.number = number;
  // The first '=' splits the line, so "printer = |lp -o a=b" keeps "|lp -o a=b" as its value. An
  // empty value passes here and is left to the option's own check.
  const std::size_t eq = line.find('=');
  const std::string_view name = trimmed(line.substr(0, eq));
  if (eq == std::string_view::npos || name.empty()) {
    out.fault = "expected 'name = value', not '" + shown(trimmed(line)) + "'";
    return out;
  }
  out.name = std::string(name);
  out.value = std::string(trimmed(line.substr(eq + 1)));
  return out;
}

}  // namespace

std::string shown(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable; an escape byte, 0x1B,
    // becomes \x1b.
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

std::vector<ConfigLine> config_lines(std::string_view text) {
  std::vector<ConfigLine> lines;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Checked on every line, comments too: such a byte is no part of a text
    // file, and the line could not be shown as it stands.
    if (const auto bad = std::find_if(line.begin(), line.end(), control); bad != line.end()) {
      ConfigLine faulty;
      faulty.number = number;
      faulty.fault = "a control character (" + shown(std::string(1, *bad)) + ") in the line";
      lines.push_back(std::move(faulty));
      continue;
    }
    const std::string_view content = trimmed(line);
    if (content.empty() || content.front() == '#') continue;
    lines.push_back(parse_line(number, line));
  }
  return lines;
}

std::string default_config_path(const char* xdg_config_home, const char* home) {
  // A relative XDG_CONFIG_HOME is no place at all, as the desktop's base
  // directories have it.
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/')
    return std::string(xdg_config_home) + "/kelvaro/config";
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/kelvaro/config";
  return {};
}

ConfigText read_config_text(const std::string& path, bool may_be_absent) {
  ConfigText out;
  std::FILE* f = platform::open_regular_file(path.c_str(), "rb");
  if (f == nullptr) {
    const int error = errno;
    // ENOTDIR means that a directory on the way is really a file, so the usual file cannot exist
    // either. Other errors, such as a refused permission, are failures even there.
    if (may_be_absent && (error == ENOENT || error == ENOTDIR)) return out;
    out.state = ConfigText::State::failed;
    out.fault = error == EINVAL ? "not a regular file" : std::strerror(error);
    return out;
  }
  // One byte more than the limit tells a file that is too large, whatever
  // its size said when it was opened.
  out.text.resize(kConfigLimit + 1);
  const std::size_t got = std::fread(out.text.data(), 1, out.text.size(), f);
  const bool failed = std::ferror(f) != 0;
  // Kept before fclose can change it.
  const int error = errno;
  (void)std::fclose(f);
  // Cut to the bytes read; the zero bytes left by the first resize would otherwise count as
  // control characters.
  out.text.resize(got);
  if (failed) {
    out.state = ConfigText::State::failed;
    out.fault = std::strerror(error);
  } else if (got > kConfigLimit) {
    // Exactly 65536 bytes still pass; 65537 do not.
    out.state = ConfigText::State::failed;
    out.fault = "larger than " + std::to_string(kConfigLimit / 1024) + " KiB";
  } else {
    out.state = ConfigText::State::read;
  }
  if (out.state == ConfigText::State::failed) out.text.clear();
  return out;
}

}  // namespace kelvaro
