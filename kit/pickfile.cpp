// The file picker: a pick list of a directory's subdirectories and matching
// files, walked from directory to directory without changing the process's
// current directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>

#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "kit/menu_internal.hpp"
#include "platform/cp437.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"
#include "platform/utf8.hpp"

namespace {

// The most entries a listing holds.
constexpr std::size_t kMaxEntries = 500;

struct Entry {
  std::string name;  // as on disk
  bool dir = false;
};

// Names in order of their letters, case folded; names that differ only in
// case in byte order.
bool name_before(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = ascii_upper(static_cast<unsigned char>(a[i]));
    const int cb = ascii_upper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool entry_before(const Entry& a, const Entry& b) {
  return name_before(a.name, b.name);
}

// '*' any run of characters, '?' any one character, all else itself, letter
// case ignored.
bool matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || ascii_upper(static_cast<unsigned char>(pattern[p])) ==
                                         ascii_upper(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A name as it is shown: each character as its code page 437 glyph; a
// control character, a character that code page 437 lacks and a byte that is
// not part of well-formed UTF-8 as '?'.
std::string shown(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    const std::size_t len = kelvaro::platform::utf8_at(name, i, cp);
    if (len == 0) {
      out += '?';
      ++i;
      continue;
    }
    i += len;
    const int b =
        cp < 0x20 || (cp >= 0x7F && cp < 0xA0) ? -1 : kelvaro::platform::unicode_to_cp437(cp);
    out += b <= 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(ascii_upper(static_cast<unsigned char>(c)));
  return out;
}

std::string join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string parent_of(const std::string& dir) {
  const std::size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return dir.substr(0, slash);
}

bool is_directory(int dirfd_, const dirent* d) {
  if (d->d_type == DT_DIR) return true;
  if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return fstatat(dirfd_, d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(int dirfd_, const dirent* d) {
  if (d->d_type == DT_REG) return true;
  if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return fstatat(dirfd_, d->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Reads a directory once, keeping the first kMaxEntries entries by name:
// the subdirectories (the parent as "..", except at the root) and the regular
// files that match the pattern. The parent is always among them, in its place
// by name, however many names come before it: it is the way out. False when
// the directory cannot be read.
bool list_directory(const std::string& dir, std::string_view pattern, std::vector<Entry>& out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  const int fd = dirfd(d);
  const bool root = dir == "/";
  bool parent = false;
  // A heap with the last entry by name on top, so that an entry before it
  // takes its place once the heap is full.
  std::vector<Entry> heap;
  bool ok = true;
  try {
    heap.reserve(kMaxEntries);
    while (const dirent* e = readdir(d)) {
      const std::string_view name = e->d_name;
      if (name == "." || (name == ".." && root)) continue;
      if (name == "..") {
        parent = true;
        continue;
      }
      const bool dir_entry = is_directory(fd, e);
      if (!dir_entry && (!matches(pattern, name) || !is_regular_file(fd, e))) continue;
      if (heap.size() == kMaxEntries) {
        if (!name_before(name, heap.front().name)) continue;
        std::pop_heap(heap.begin(), heap.end(), entry_before);
        heap.back().name.assign(name);
        heap.back().dir = dir_entry;
      } else {
        heap.push_back(Entry{std::string(name), dir_entry});
      }
      std::push_heap(heap.begin(), heap.end(), entry_before);
    }
    if (parent) {
      // The parent takes the place of the last name when the listing is full.
      if (heap.size() == kMaxEntries) {
        std::pop_heap(heap.begin(), heap.end(), entry_before);
        heap.pop_back();
      }
      heap.push_back(Entry{"..", true});
      std::push_heap(heap.begin(), heap.end(), entry_before);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  closedir(d);
  if (!ok) return false;
  std::sort_heap(heap.begin(), heap.end(), entry_before);
  out = std::move(heap);
  return true;
}

// The title: the path and the pattern in upper case, with a blank either side
// where the top border has room for them; its end when it is too long for
// the border.
std::string title_for(const std::string& dir, std::string_view pattern, int inner_width) {
  std::string t = shown(upper(join(dir, pattern)));
  if (static_cast<int>(t.size()) + 2 <= inner_width) return " " + t + " ";
  if (inner_width <= 0) return "";
  if (static_cast<int>(t.size()) <= inner_width) return t;
  return t.substr(t.size() - static_cast<std::size_t>(inner_width));
}

// The program's error box, over the middle of the screen in white on red,
// until a key is pressed; keys typed before it showed, moves of the mouse and
// a hot key that ran in it (the 0 that the key reader then hands back to a
// waiting menu) do not answer it.
void tell(const char* message) {
  const CURSOR cursor = savecur();
  if (wopen(14, 20, 17, 60, BT_DOUBLE, 0x4F, 0x4F) == 0) return;
  wshadow(0x08);
  wcenters(0, 0x4F, message);
  wcenters(1, 0x4F, "Press any key to continue.");
  hidecur();
  while (kelvaro::platform::key_waiting()) kelvaro::platform::wait_key();
  for (;;) {
    const MenuKey k = menu_wait_key();
    if (k.key == 0) continue;
    if (!k.from_mouse || k.key == kelvaro::platform::keys::kEnter ||
        k.key == kelvaro::platform::keys::kEsc)
      break;
  }
  wclose();
  restorecur(cursor);
}

}  // namespace

std::string wpickfile(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr,
                      int barattr, int title, const char* pattern, void (*open)()) {
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return {};
  std::string dir = cwd;
  std::free(cwd);
  const std::string_view pat = pattern != nullptr ? pattern : "*";
  const PickPlace place{srow, scol, erow, ecol, btype, battr, wattr, barattr, open};
  const int border = wborder_width(btype);
  std::string came_from;  // the directory left for its parent, to put the bar on

  try {
    std::vector<Entry> entries;
    if (!list_directory(dir, pat, entries)) return {};
    for (;;) {
      if (entries.empty()) return {};
      std::vector<std::string> names;
      names.reserve(entries.size());
      int initial = 0;
      for (const Entry& e : entries) {
        if (e.dir && e.name == came_from) initial = static_cast<int>(names.size());
        names.push_back(shown(e.name) + (e.dir ? "\\" : ""));
      }
      const std::string heading =
          title != 0 ? title_for(dir, pat, ecol - scol + 1 - 2 * border) : std::string();
      // A directory chosen is read while its parent's listing is still up, so
      // that one that cannot be read leaves the user in that listing.
      std::vector<Entry> next;
      std::string next_dir;
      const auto enter = [&](int i) {
        const Entry& e = entries[static_cast<std::size_t>(i)];
        if (!e.dir) return true;
        next_dir = e.name == ".." ? parent_of(dir) : join(dir, e.name);
        if (list_directory(next_dir, pat, next)) return true;
        tell("ERROR: Directory cannot be read.");
        return false;
      };
      const int chosen = pick_list(place, names, initial, heading, enter);
      if (chosen < 0) return {};
      const Entry& e = entries[static_cast<std::size_t>(chosen)];
      if (!e.dir) return join(dir, e.name);
      came_from = e.name == ".." ? dir.substr(dir.find_last_of('/') + 1) : std::string();
      dir = std::move(next_dir);
      entries = std::move(next);
    }
  } catch (const std::bad_alloc&) {
    wresult(W_ALLOCERR);
    return {};
  }
}
