// Fuzzing the terminal key decoder.
//
// The first byte chooses how the rest is used:
//
// - even: raw bytes, fed in pieces with a pause (the wait for the rest of a
//   sequence running out) between them, to two decoders (UTF-8 with DEL as
//   erase; no UTF-8 with BS as erase). Nothing may crash or hang; every mouse
//   event is a real one; nothing is pending after a pause; no more keys than
//   bytes come out.
// - odd: the rest steers a generator of terminal input whose every key is
//   known: typed letters, known key sequences, a lone ESC, pastes, and between
//   them sequences that must be dropped whole (unknown final bytes, over-long
//   or broken parameters, strings, sequences cut by a new ESC or by a pause,
//   mouse reports, broken UTF-8). The decoder must give exactly the known keys,
//   in order: a byte from inside a dropped sequence never comes out as a key.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_keys.hpp"
#include "tests/support/scan_code_table.hpp"

namespace {

using kelvaro::platform::KeyDecoder;
using kelvaro::platform::MouseEvent;

[[noreturn]] void fail(const char* what) {
  (void)std::fprintf(stderr, "fuzz_keys: %s\n", what);
  std::abort();
}

void check_mouse(KeyDecoder& d) {
  MouseEvent ev;
  while (d.next_mouse(ev)) {
    if (ev.row < 0 || ev.col < 0) fail("mouse event off the screen");
    if (ev.kind != MouseEvent::Kind::Move && (ev.button < 0 || ev.button > 2)) {
      fail("mouse event of no button");
    }
  }
}

void raw(const std::uint8_t* data, std::size_t size, std::uint8_t seed) {
  KeyDecoder decoders[2] = {KeyDecoder(true, 0x7F), KeyDecoder(false, 0x08)};
  for (KeyDecoder& d : decoders) {
    d.set_mouse_decoding(true);
    std::size_t keys = 0;
    std::size_t at = 0;
    std::uint32_t lcg = seed;
    while (at < size) {
      lcg = lcg * 1103515245u + 12345u;
      const std::size_t piece = std::min<std::size_t>(size - at, 1 + (lcg >> 16) % 97);
      d.feed(std::string_view(reinterpret_cast<const char*>(data + at), piece));
      at += piece;
      if ((lcg & 0x300) == 0) {
        d.expire();
        if (d.pending()) fail("pending after a pause");
      }
      while (d.has_key()) {
        d.pop_key();
        ++keys;
      }
      check_mouse(d);
    }
    d.expire();
    if (d.pending()) fail("pending after a pause");
    while (d.has_key()) {
      d.pop_key();
      ++keys;
    }
    if (keys > size) fail("more keys than bytes");
  }
}

// What the generated input must give: a key exactly, or any number of code
// page 437 characters (scan code 0, character 0x80 and above) from random
// UTF-8.
struct Expected {
  std::uint16_t key = 0;
  bool cp437_run = false;
};

class Generator {
 public:
  Generator(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  [[nodiscard]] bool done() const { return at_ >= size_; }
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint8_t pick(std::string_view set) {
    return static_cast<std::uint8_t>(set[next() % set.size()]);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A typed letter: the key that types it on the US keyboard, and the letter.
std::uint16_t typed(char c) {
  return static_cast<std::uint16_t>(kelvaro::test::key_that_types(c) << 8 |
                                    static_cast<std::uint8_t>(c));
}

// Final bytes that end a CSI (or SS3) sequence as nothing the decoder knows.
constexpr std::string_view kUnknownCsiFinals = "EGIJKLNOTUVWXY\\]_`efghijklnopqrstvwxyz{|}";
constexpr std::string_view kUnknownSs3Finals = "EGJKLNTUVWYZ[\\]^_`efghiz{|}~@";
// Bytes inside a sequence's parameters: parameter and intermediate bytes
// ('$' ends rxvt's sequences, so it is left out), and high bytes.
constexpr std::string_view kBody = "0123456789;:<=>? !\"#%&'()*+,-./\x80\xc3\xa9\xff";

struct KnownKey {
  const char* bytes;
  std::uint16_t key;
};
constexpr KnownKey kKnown[] = {
    {"\x1b[A", 0x4800},
    {"\x1bOB", 0x5000},
    {"\x1b[1;5D", 0x7300},
    {"\x1b[3~", 0x5300},
    {"\x1b[15;5~", 0x6200},
    {"\x1b[114;5u", 0x1312},
    {"\x1b[27u", 0x011B},
    {"\x1b[13;5u", 0x1C0A},
    {"\x1b[[A", 0x3B00},
    {"\x1b[7^", 0x7700},
    {"\x1bOa", 0x8D00},
    {"\x1b\x1b[A", 0x9800},
    {"\x1b"
     "a",
     0x1E00},
    {"\x1b"
     "5",
     0x7C00},
    {"\x1b[Z", 0x0F00},
    {"\x1b[24;3~", 0x8C00},
    {"\x1b[27;5;114~", 0x1312},
    {"\x1bO5P", 0x5E00},
};

void body(Generator& g, std::string& out, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) out += static_cast<char>(g.pick(kBody));
}

// A sequence that starts with ESC and must give nothing.
void dropped_sequence(Generator& g, std::string& out) {
  const std::uint8_t kind = g.next() % 5;
  const std::size_t length = g.next() % 80;  // beyond KeyDecoder::kMaxSequence at times
  if (kind == 0 || kind == 1) {
    out += kind == 0 ? "\x1b[" : "\x1bO";
    std::string b;
    body(g, b, length);
    // A sequence beginning "ESC [ [" is the Linux console's, "ESC [ M" a mouse report.
    if (kind == 0 && !b.empty() && (b[0] == '[' || b[0] == 'M')) b[0] = '0';
    out += b;
    const bool over = b.size() > KeyDecoder::kMaxSequence ||
                      b.find_first_of("\x80\xc3\xa9\xff") != std::string::npos;
    if (over) {
      out += static_cast<char>(0x40 + g.next() % 0x3F);  // any final byte
    } else {
      out += static_cast<char>(g.pick(kind == 0 ? kUnknownCsiFinals : kUnknownSs3Finals));
    }
  } else if (kind == 2) {
    out += '\x1b';
    out += static_cast<char>(g.pick("]P_^X"));
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t b = g.next();
      out += static_cast<char>(b < 0x20 || b == 0x7F ? 'x' : b);
    }
    out += (g.next() & 1) != 0 ? "\x07" : "\x1b\\";
  } else if (kind == 3) {
    // Mouse reports: SGR with any numbers, X10 with any three bytes.
    if ((g.next() & 1) != 0) {
      out += "\x1b[<" + std::to_string(g.next()) + ";" + std::to_string(g.next()) + ";" +
             std::to_string(g.next()) + ((g.next() & 1) != 0 ? "M" : "m");
    } else {
      out += "\x1b[M";
      for (int i = 0; i < 3; ++i) out += static_cast<char>(0x20 + g.next() % 0xE0);
    }
  } else {
    // Cut by a new ESC: then a sequence of its own, which says what comes out.
    out += (g.next() & 1) != 0 ? "\x1b[" : "\x1bO";
    std::string b;
    body(g, b, 1 + length % 20);
    if (!b.empty() && (b[0] == '[' || b[0] == 'M')) b[0] = '1';
    out += b;
    out += "\x1b[x";  // unknown: nothing
  }
}

void structured(const std::uint8_t* data, std::size_t size) {
  Generator g(data, size);
  KeyDecoder d(true, 0x7F);
  d.set_mouse_decoding(true);
  std::vector<Expected> expected;
  std::vector<std::uint16_t> got;
  std::string pending;
  auto flush = [&](bool pause) {
    d.feed(pending);
    pending.clear();
    if (pause) d.expire();
    while (d.has_key()) got.push_back(d.pop_key());
    check_mouse(d);
  };
  while (!g.done()) {
    switch (g.next() % 9) {
      case 0: {
        const char c = static_cast<char>('a' + g.next() % 26);
        pending += c;
        expected.push_back({typed(c)});
        break;
      }
      case 1:
      case 2:
        dropped_sequence(g, pending);
        break;
      case 3: {
        const KnownKey& k = kKnown[g.next() % std::size(kKnown)];
        pending += k.bytes;
        expected.push_back({k.key});
        break;
      }
      case 4:
        // A lone ESC and a pause: the Esc key.
        pending += '\x1b';
        flush(true);
        expected.push_back({0x011B});
        break;
      case 5: {
        // A sequence or character cut by a pause: nothing.
        const char* starts[] = {"\x1b[1", "\x1bO5",  "\x1b[<0;1", "\x1b\x1b[1", "\x1b]0;t",
                                "\x1bPq", "\x1b[M!", "\x1b[[",    "\xe2\x95"};
        const std::size_t which = g.next() % std::size(starts);
        pending += starts[which];
        const std::size_t n = g.next() % 8;
        for (std::size_t i = 0; i < n && which < 4; ++i)
          pending += static_cast<char>(g.pick("0123456789;"));
        for (std::size_t i = 0; i < n && (which == 4 || which == 5); ++i) {
          pending += static_cast<char>('a' + g.next() % 26);
        }
        flush(true);
        break;
      }
      case 6: {
        // Random high bytes: code page 437 characters or nothing.
        const std::size_t n = 1 + g.next() % 8;
        for (std::size_t i = 0; i < n; ++i) pending += static_cast<char>(0x80 | g.next());
        expected.push_back({0, true});
        break;
      }
      case 7: {
        // A paste of letters and line ends.
        pending += "\x1b[200~";
        const std::size_t n = g.next() % 16;
        bool after_cr = false;
        for (std::size_t i = 0; i < n; ++i) {
          const std::uint8_t b = g.next() % 30;
          if (b < 26) {
            pending += static_cast<char>('a' + b);
            expected.push_back({typed(static_cast<char>('a' + b))});
            after_cr = false;
          } else if (b < 28) {
            pending += '\r';
            expected.push_back({0x1C0D});
            after_cr = true;
          } else {
            pending += '\n';
            if (!after_cr) expected.push_back({0x1C0D});
            after_cr = false;
          }
        }
        pending += "\x1b[201~";
        break;
      }
      default:
        flush(false);  // a read ends here
        break;
    }
  }
  flush(true);
  if (d.pending()) fail("pending after a pause");

  // The keys must be the expected ones; a run of code page 437 characters
  // takes what it can (no expected key has scan code 0 and a character of
  // 0x80 or more).
  std::size_t k = 0;
  for (const Expected& e : expected) {
    if (e.cp437_run) {
      while (k < got.size() && (got[k] >> 8) == 0 && (got[k] & 0xFF) >= 0x80) ++k;
      continue;
    }
    if (k == got.size()) fail("a key is missing");
    if (got[k] != e.key) {
      (void)std::fprintf(stderr, "key %zu: got %04X, expected %04X\n", k, got[k], e.key);
      fail("a wrong key");
    }
    ++k;
  }
  if (k != got.size()) {
    (void)std::fprintf(stderr, "key %zu: %04X\n", k, got[k]);
    fail("a key that was not typed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    raw(data + 1, size - 1, data[0]);
  } else {
    structured(data + 1, size - 1);
  }
  return 0;
}
