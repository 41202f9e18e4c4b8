#include "platform/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvaro::platform {
namespace {

std::vector<std::uint16_t> keys_of(KeyDecoder& d) {
  std::vector<std::uint16_t> keys;
  while (d.has_key()) keys.push_back(d.pop_key());
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::uint16_t> keys;
  bool escape_pending = false;
};

TEST(KeyDecoder, BytesBecomePcKeyCodes) {
  const Case cases[] = {
      {"letters", "aZ5 ~", {0x0061, 0x005A, 0x0035, 0x0020, 0x007E}},
      {"enter", "\r", {0x1C0D}},
      {"ctrl_enter", "\n", {0x1C0A}},
      {"tab", "\t", {0x0F09}},
      {"backspace", "\x7f\x08", {0x0E08, 0x0E08}},
      {"ctrl_letters", "\x01\x12\x1a", {0x1E01, 0x1312, 0x2C1A}},
      {"nul", std::string(1, '\0'), {}},
      {"lone_esc", "\x1b", {}, true},
      {"esc_twice", "\x1b\x1b", {0x011B}, true},
      {"csi_dropped",
       "\x1b[A"
       "x",
       {'x'}},
      {"csi_params_dropped", "\x1b[1;5C\x1b[200~y", {'y'}},
      {"ss3_dropped",
       "\x1bOP"
       "q",
       {'q'}},
      {"ss3_with_params_dropped",
       "\x1bO5Q"
       "q",
       {'q'}},
      {"osc_bel_dropped",
       "\x1b]11;rgb:0/0/0\x07"
       "k",
       {'k'}},
      {"osc_st_dropped",
       "\x1b]0;t\x1b\\"
       "k",
       {'k'}},
      {"dcs_dropped",
       "\x1bP1$r0m\x1b\\"
       "k",
       {'k'}},
      {"alt_letter_dropped",
       "\x1b"
       "a"
       "b",
       {'b'}},
      {"esc_intermediate_dropped",
       "\x1b(B"
       "c",
       {'c'}},
      {"control_ends_csi", "\x1b[1\r", {0x1C0D}},
      {"esc_restarts_csi",
       "\x1b[1\x1b[B"
       "d",
       {'d'}},
      {"utf8_e_acute", "\xc3\xa9", {0x0082}},
      {"utf8_box_line", "\xe2\x95\x90", {0x00CD}},
      {"utf8_shade", "\xe2\x96\x93", {0x00B2}},
      {"utf8_glyph_of_control_dropped",
       "\xe2\x98\xba"
       "e",
       {'e'}},
      {"utf8_unknown_dropped",
       "\xe4\xb8\x80\xf0\x9f\x98\x80"
       "f",
       {'f'}},
      {"utf8_broken_dropped",
       "\xc3"
       "g",
       {'g'}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    d.feed(c.bytes);
    EXPECT_EQ(keys_of(d), c.keys) << c.name;
    EXPECT_EQ(d.escape_pending(), c.escape_pending) << c.name;
  }
}

TEST(KeyDecoder, LoneEscIsEscOnlyOnceTheWaitIsOver) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_FALSE(d.has_key());
  d.escape_timeout();
  EXPECT_EQ(keys_of(d), std::vector<std::uint16_t>{0x011B});
  EXPECT_FALSE(d.escape_pending());
  d.escape_timeout();  // nothing pending: nothing happens
  EXPECT_FALSE(d.has_key());
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsStillDroppedWhole) {
  const std::string sequence = "\x1b[15;5~";
  for (std::size_t cut = 1; cut < sequence.size(); ++cut) {
    KeyDecoder d;
    d.feed(sequence.substr(0, cut));
    d.feed(sequence.substr(cut) + "z");
    EXPECT_EQ(keys_of(d), std::vector<std::uint16_t>{'z'}) << "cut at " << cut;
  }
}

TEST(KeyDecoder, Utf8SplitAcrossReads) {
  KeyDecoder d;
  d.feed("\xe2\x95");
  EXPECT_FALSE(d.has_key());
  d.feed("\x90");
  EXPECT_EQ(keys_of(d), std::vector<std::uint16_t>{0x00CD});
}

TEST(KeyDecoder, WithoutUtf8HighBytesAreDropped) {
  KeyDecoder d(false);
  d.feed("\xc3\xa9h\xe9");
  EXPECT_EQ(keys_of(d), std::vector<std::uint16_t>{'h'});
}

}  // namespace
}  // namespace kelvaro::platform
