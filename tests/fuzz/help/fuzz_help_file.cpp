// Fuzzing the help file reader and the help window.
//
// The first byte picks the category asked for (the first index record's
// number, or 1, 0x4141 or -1), the next eight steer the keys pressed in the
// help window, the rest is the help file. Each input is read twice:
//
// - through the reader's operations on a stream in memory: the look-up, every
//   page shown in turn, the move to a few pages, and the look-up of every
//   cross-reference a page offered;
// - through the help key on the headless backend, with the file written to a
//   directory of its own that help looks in as the program's data directory,
//   the keys from the input, then Esc.
//
// Nothing may crash or read out of bounds, every run must end within a few
// keys, and after the help window has closed the screen, the windows, the
// hot keys and the pending-key queue must be as they were.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "help/help.hpp"
#include "help/help_file.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "kit/mouse.hpp"
#include "platform/headless.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using kelvaro::platform::HeadlessBackend;
using namespace kelvaro::platform::keys;

[[noreturn]] void fail(const char* what) {
  (void)std::fprintf(stderr, "fuzz_help_file: %s\n", what);
  std::abort();
}

constexpr std::uint16_t kKeys[] = {
    kPgDn, kPgUp, kEnter, kDown, kUp,  kLeft, kRight, kHome,
    kEnd,  'a',   'T',    kF1,   kTab, kPgDn, kEnter, kEsc,
};

// A name the working directory is unlikely to hold, so that help finds the
// copy in the data directory.
char help_name[] = "FUZZHELP.HLP";
std::vector<std::string> data_dirs;
std::string help_path;

void reset(HeadlessBackend& backend) {
  kelvaro::platform::screen() = kelvaro::platform::Screen{};
  kelvaro::platform::set_backend(&backend);
  help_layer_reset();
  help_layer_link();
  help_close();
}

void drop_page_menu() {
  help_free_refs();
  menu_reset();
  help_now.menu_begun = false;
  help_now.lines = 0;
}

// Reads the category the file is at page by page, and looks up what the
// pages refer to.
void read_category() {
  const long start = std::ftell(help_now.file);
  std::vector<std::string> refs;
  for (int page = 0; page < 64; ++page) {
    wcclear(0x4E);
    const bool last = help_show_page();
    for (int i = 0; i < help_now.nrefs; ++i) refs.emplace_back(help_now.refs[i]);
    if (help_now.nrefs > kHelpRefMax) fail("reference table overrun");
    drop_page_menu();
    if (last) break;
    if (whelpskip(start, page + 1) != page + 1) fail("a page break was not found again");
  }
  whelpskip(start, 1000);
  for (std::size_t i = 0; i < refs.size() && i < 8; ++i) {
    if (whelpfindn(refs[i].c_str())) {
      wcclear(0x4E);
      help_show_page();
      drop_page_menu();
    }
  }
}

int first_number(const std::uint8_t* file, std::size_t size) {
  std::size_t i = 0;
  while (i < size && i < kHelpLineMax && file[i] != '\n') ++i;
  if (i + 3 > size) return 1;
  return static_cast<std::int16_t>(file[i + 1] | file[i + 2] << 8);
}

void through_the_reader(int category, const std::uint8_t* file, std::size_t size) {
  HeadlessBackend::Options options;
  options.esc_after_script = 10000;
  HeadlessBackend backend(options);
  reset(backend);
  static char name[] = "KLVO.HLP";
  whelpdef(name, kF1, 0x4E, 0x4E, 0x4F, 0x74, nullptr);
  wopen(3, 8, 21, 71, BT_SINGLE, 0x4E, 0x4E);
  wtextattr(0x4E);
  std::string copy(reinterpret_cast<const char*>(file), size);
  copy.push_back('\0');  // fmemopen wants a buffer of at least one byte
  std::FILE* f = fmemopen(copy.data(), size == 0 ? 1 : size, "rb");
  if (f == nullptr) return;
  help_use_stream(f);
  if (whelpfind(category)) read_category();
  help_close();
  menu_reset();
}

void through_the_help_key(int category, const std::uint8_t* steer, const std::uint8_t* file,
                          std::size_t size) {
  std::FILE* out = std::fopen(help_path.c_str(), "wb");
  if (out == nullptr) fail("cannot write the help file");
  if (size > 0 && std::fwrite(file, 1, size, out) != size) fail("cannot write the help file");
  if (std::fclose(out) != 0) fail("cannot write the help file");

  HeadlessBackend::Options options;
  options.esc_after_script = 200;
  HeadlessBackend backend(options);
  reset(backend);
  whelpdef(help_name, kF1, 0x4E, 0x4E, 0x4F, 0x74, nullptr);
  whelpcat(category);
  wopen(12, 0, 12, 79, BT_NONE, 0x1F, 0x1F);
  const kelvaro::platform::Screen before = kelvaro::platform::screen();
  hot_key_entry* hot_keys = _kbinfo.hot_key_list;
  for (int i = 0; i < 8; ++i) {
    backend.type(kKeys[steer[i] & 0x0F]);
    if ((steer[i] & 0x10) != 0) backend.type(kKeys[steer[i] >> 4]);
  }
  try {
    whelpshow();
  } catch (const kelvaro::platform::ScriptExhausted&) {
    fail("help did not end with Esc");
  }
  if (kelvaro::platform::screen().cells != before.cells) fail("the screen is not as it was");
  if (_winfo.total != 1) fail("a window was left open");
  if (_kbinfo.hot_key_list != hot_keys || hot_keys->next != nullptr) fail("hot keys changed");
  if (_kbinfo.queue_head != nullptr) fail("keys left in the queue");
  if (_winfo.help != category) fail("the category changed");
  if (_winfo.cmenu != nullptr) fail("a menu was left");
  menu_reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Removed when the fuzzer ends.
  static const kelvaro::test::TempDir dir("kelvaro-fuzz-help");
  data_dirs.emplace_back(dir.path().string());
  help_path = (dir.path() / help_name).string();
  help_set_data_dirs(&data_dirs);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::uint8_t* file = data + 9;
  const std::size_t file_size = size - 9;
  int category = 1;
  switch (data[0] & 3) {
    case 0:
      category = first_number(file, file_size);
      break;
    case 1:
      category = 0x4141;
      break;
    case 2:
      category = -1;
      break;
    default:
      break;
  }
  if (category == 0) category = 1;
  through_the_reader(category, file, file_size);
  through_the_help_key(category, data + 1, file, file_size);
  kelvaro::platform::set_backend(nullptr);
  return 0;
}
