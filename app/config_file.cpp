#include "app/config_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/files.hpp"
#include "platform/utf8.hpp"

namespace kelvaro {
namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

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

// The characters that print as nothing, or steer the text around them,
// rather than showing a glyph: Unicode's format characters (the soft hyphen,
// the byte-order mark, the zero-width and bidirectional controls, the tags
// and the like) and the line and paragraph separators. Ranges, first and
// last, in order.
constexpr std::pair<char32_t, char32_t> kInvisible[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// Whether the character shows as itself in a message: not a control
// character (C0, DEL, C1), not one of kInvisible, and no noncharacter.
bool printable(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
  if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;
  const auto* range = std::upper_bound(
      std::begin(kInvisible), std::end(kInvisible), cp,
      [](char32_t c, const std::pair<char32_t, char32_t>& r) { return c < r.first; });
  return range == std::begin(kInvisible) || cp > std::prev(range)->second;
}

void append_escaped(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

}  // namespace

std::string shown(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = platform::utf8_at(text, i, cp);
    if (len == 0) {
      // A byte of no well-formed character; the next is looked at anew.
      append_escaped(out, text.substr(i, 1));
      ++i;
      continue;
    }
    if (printable(cp)) {
      out.append(text.substr(i, len));
    } else {
      append_escaped(out, text.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::vector<ConfigLine> config_lines(std::string_view text) {
  std::vector<ConfigLine> lines;
  // The byte-order mark that some editors write first.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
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

ConfigText read_config_text(const std::string& path, bool usual) {
  ConfigText out;
  std::FILE* f = platform::open_regular_file(path.c_str(), "rb");
  if (f == nullptr) {
    const int error = errno;
    if (usual && (error == ENOENT || error == ENOTDIR)) return out;
    out.state = usual && (error == EACCES || error == EPERM) ? ConfigText::State::left_out
                                                             : ConfigText::State::failed;
    out.fault = error == EINVAL ? "not a regular file" : std::strerror(error);
    return out;
  }
  // One byte more than the limit tells a file that is too large, whatever
  // its size said when it was opened.
  out.text.resize(kConfigLimit + 1);
  const std::size_t got = std::fread(out.text.data(), 1, out.text.size(), f);
  const bool failed = std::ferror(f) != 0;
  const int error = errno;
  (void)std::fclose(f);
  out.text.resize(got);
  if (failed) {
    out.state = ConfigText::State::failed;
    out.fault = std::strerror(error);
  } else if (got > kConfigLimit) {
    out.state = ConfigText::State::failed;
    out.fault = "larger than " + std::to_string(kConfigLimit / 1024) + " KiB";
  } else {
    out.state = ConfigText::State::read;
  }
  if (out.state == ConfigText::State::failed) out.text.clear();
  return out;
}

}  // namespace kelvaro
