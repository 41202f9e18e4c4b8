/*
 * Checks the bytes that draw a text screen on a terminal by playing them into an emulator and
 * comparing its cells, colours and cursor with the encoded Screen. A FrameEncoder remembers what
 * it has sent, so many tests encode a full frame, edit the Screen and encode again; the second
 * result holds differences only and makes sense only on a terminal that received the first. Some
 * tests judge the resulting picture, others pin exact bytes or a byte limit. The encoder and
 * expect_shown must use the same profile, and a default-built encoder is compared as kAnsi.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "platform/cp437.hpp"
#include "platform/terminal_frame.hpp"
#include "tests/e2e/emulator.hpp"

namespace kelvaro::platform {
namespace {

using testing::EmulatedCell;
using testing::Emulator;

constexpr TerminalProfile kAnsi{ColourMode::kAnsi16, true};
constexpr TerminalProfile kTrue{ColourMode::kTrueColour, true};
constexpr TerminalProfile kMonoProfile{ColourMode::kMono, true};
constexpr TerminalProfile kAscii{ColourMode::kAnsi16, false};

// Screen attributes number colours with blue as bit 0 and red as bit 2, ANSI the other way round,
// so the two bits swap: 1 (blue) becomes 4 and 6 (brown) becomes 3. The bright bit is handled
// apart from this table.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Indexed by the attribute's own colour number, without the swap above, as 0xRRGGBB. Backgrounds
// use just the first eight entries, because the top attribute bit means blink.
constexpr std::uint32_t kVga[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The common start for the edit tests: a shaded grey field, a blank white-on-blue row 12 holding
// the cursor, and a white-on-red last row. The byte limits and exact strings below depend on these
// colours and on the cursor at row 12, column 5.
Screen field_screen() {
  Screen s;
  for (Cell& c : s.cells) c = {0xB2, 0x78};
  for (int c = 0; c < kCols; ++c) s.at(12, c) = {' ', 0x1F};
  for (int c = 0; c < kCols; ++c) s.at(24, c) = {' ', 0x4F};
  s.cursor = {12, 5, kUnderlineStart, kUnderlineEnd, true};
  return s;
}

// What the emulator shows must be what the screen holds, cell by cell, with
// the colours of the profile, and the cursor.
void expect_shown(const Emulator& e, const Screen& s, const TerminalProfile& p) {
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell& cell = s.at(r, c);
      const EmulatedCell shown = e.cell(r, c);
      // A zero cell has to appear as a blank in UTF-8 profiles; other values go through the code
      // page. Without UTF-8 the expected glyph is the ASCII substitute.
      const char32_t glyph = p.utf8 ? (cell.ch == 0 ? U' ' : cp437_to_unicode(cell.ch))
                                    : static_cast<char32_t>(cp437_ascii(cell.ch));
      const int fg = cell.attr & 0x0F;
      // Three bits only, since bit 7 is checked as blink: 0x9E gives background 1 and blink, not
      // background 9.
      const int bg = (cell.attr >> 4) & 0x07;
      ASSERT_EQ(shown.ch, glyph) << r << "," << c;
      ASSERT_EQ(shown.blink, (cell.attr & 0x80) != 0) << r << "," << c;
      switch (p.colour) {
        case ColourMode::kAnsi16:
          ASSERT_EQ(shown.fg, (fg & 8) + kAnsiOf[fg & 7]) << r << "," << c;
          ASSERT_EQ(shown.bg, kAnsiOf[bg]) << r << "," << c;
          break;
        case ColourMode::kTrueColour:
          ASSERT_EQ(shown.fg_rgb, kVga[fg]) << r << "," << c;
          ASSERT_EQ(shown.bg_rgb, kVga[bg]) << r << "," << c;
          break;
        case ColourMode::kMono:
          ASSERT_EQ(shown.fg, -1) << r << "," << c;
          ASSERT_EQ(shown.bg, -1) << r << "," << c;
          ASSERT_EQ(shown.bold, (fg & 8) != 0) << r << "," << c;
          ASSERT_EQ(shown.reverse, bg != 0) << r << "," << c;
          // Without colour, underline stands for foreground 1 or 9 on a zero background. With any
          // other background the cell is reversed instead, so the two never occur together.
          ASSERT_EQ(shown.underline, bg == 0 && (fg & 7) == 1) << r << "," << c;
          break;
      }
    }
  }
  ASSERT_EQ(e.cursor_visible(), s.cursor.visible);
  // Position and shape are compared only for a visible cursor, as the encoder may leave a hidden
  // one anywhere.
  if (s.cursor.visible) {
    ASSERT_EQ(e.cursor_row(), s.cursor.row);
    ASSERT_EQ(e.cursor_col(), s.cursor.col);
    ASSERT_EQ(e.cursor_shape(), cursor_is_block(s.cursor) ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                          : VTERM_PROP_CURSORSHAPE_UNDERLINE);
    ASSERT_FALSE(e.cursor_blink());
  }
}

// The bytes outside escape sequences: what the terminal prints.
std::string printed(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      out += bytes[i];
      continue;
    }
    EXPECT_LT(i + 1, bytes.size());
    EXPECT_EQ(bytes[i + 1], '[') << "only CSI sequences are sent";
    // Step over ESC and '[' first, because '[' itself lies in the range of final bytes and would
    // end the scan at once. The scan stops on the final byte and the for loop's increment passes
    // it; the space in "\x1b[4 q" lies below the range and is skipped too.
    i += 2;
    while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
  }
  return out;
}

// Replays bytes on a blank emulator of exactly the screen's size. To check a later frame, pass the
// first frame's bytes joined with the later ones, since a difference alone lacks its base.
std::unique_ptr<Emulator> terminal_of(const std::string& bytes) {
  auto e = std::make_unique<Emulator>(kRows, kCols);
  e->write(bytes);
  return e;
}

std::string profile_name(const ::testing::TestParamInfo<TerminalProfile>& info) {
  // Tested before the colour because kAscii shares kAnsi16 with kAnsi; naming by colour alone
  // would give two instances the same name, which GoogleTest rejects.
  if (!info.param.utf8) return "ascii";
  switch (info.param.colour) {
    case ColourMode::kAnsi16:
      return "ansi";
    case ColourMode::kTrueColour:
      return "truecolor";
    case ColourMode::kMono:
      return "mono";
  }
  return "unknown";
}

class FrameProfiles : public ::testing::TestWithParam<TerminalProfile> {};

TEST_P(FrameProfiles, FirstFrameShowsEveryCell) {
  Screen s;
  // Both multipliers are odd, so modulo 256 each product visits every byte value once in any 256
  // consecutive cells, covering all characters and all attributes.
  for (int i = 0; i < kCells; ++i) {
    s.cells[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 7),
                                            static_cast<std::uint8_t>(i * 13)};
  }
  s.cursor = {3, 70, kBlockStart, kBlockEnd, true};
  FrameEncoder enc(GetParam());
  Emulator e(kRows, kCols);
  // Stale text shows whether the first frame really replaces what the terminal held.
  e.write("left over from before");
  e.write(enc.encode(s));
  expect_shown(e, s, GetParam());
}

TEST_P(FrameProfiles, ChangedFramesKeepTheTerminalEqualToTheScreen) {
  // The fixed seed makes a failing frame number reproducible.
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Screen s = field_screen();
  FrameEncoder enc(GetParam());
  Emulator e(kRows, kCols);
  e.write(enc.encode(s));
  for (int frame = 0; frame < 300; ++frame) {
    // About one frame in four gets 200 runs of changes, the others zero to five, so both near-full
    // redraws and tiny or empty differences are exercised.
    const int changes = pick(4) == 0 ? 200 : pick(6);
    for (int i = 0; i < changes; ++i) {
      // Runs of cells with one attribute, as windows are drawn, or single cells.
      const int r = pick(kRows);
      const int c = pick(kCols);
      const int len = 1 + pick(pick(3) == 0 ? 40 : 3);
      const auto attr = static_cast<std::uint8_t>(pick(256));
      // A run is clipped at the right edge and does not wrap to the next row.
      for (int k = c; k < std::min(kCols, c + len); ++k) {
        s.at(r, k) = {static_cast<std::uint8_t>(pick(256)), attr};
      }
    }
    switch (pick(5)) {
      case 0:
        s.cursor.visible = !s.cursor.visible;
        break;
      case 1:
        // The two picks are independent, so start may exceed end; the shape shown must still agree
        // with cursor_is_block.
        s.cursor.start = static_cast<std::uint8_t>(pick(8));
        s.cursor.end = static_cast<std::uint8_t>(pick(8));
        break;
      default:
        s.cursor.row = pick(kRows);
        s.cursor.col = pick(kCols);
    }
    const std::string bytes = enc.encode(s);
    e.write(bytes);
    // An ASSERT inside expect_shown leaves only that helper. This wrapper ends the test at the
    // first bad frame, before later frames build on a wrong picture.
    ASSERT_NO_FATAL_FAILURE(expect_shown(e, s, GetParam())) << "frame " << frame;
  }
}

TEST_P(FrameProfiles, CellsOfControlBytesNeverSendAControlByte) {
  Screen s;
  int i = 0;
  for (Cell& c : s.cells) {
    // Cycles through 0 to 31 and then 0x7F, the 33 control values of ASCII.
    const int b = i % 33;
    c = {static_cast<std::uint8_t>(b == 32 ? 0x7F : b), static_cast<std::uint8_t>(i * 31)};
    ++i;
  }
  FrameEncoder enc(GetParam());
  std::string bytes = enc.encode(s);
  // ESC, CR and LF would start a sequence or move the cursor if sent raw. Here they arrive through
  // a changed frame, which also covers the path that sends differences.
  s.at(10, 10).ch = 0x1B;
  s.at(10, 11).ch = 0x0D;
  s.at(10, 12).ch = 0x0A;
  s.cursor.col = 13;
  s.cursor.row = 10;
  bytes += enc.encode(s);
  for (char c : printed(bytes)) {
    // Converted to unsigned so that UTF-8 bytes of 0x80 and above do not compare as negative.
    // Those bytes are allowed except in the ASCII profile, checked next.
    const auto b = static_cast<unsigned char>(c);
    ASSERT_TRUE(b >= 0x20 && b != 0x7F) << int{b};
    if (!GetParam().utf8) {
      ASSERT_LT(b, 0x80);
    }
  }
  expect_shown(*terminal_of(bytes), s, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Profiles, FrameProfiles,
                         ::testing::Values(kAnsi, kTrue, kMonoProfile, kAscii), profile_name);

TEST(FrameEncoder, UnchangedFrameSendsNothing) {
  Screen s = field_screen();
  FrameEncoder enc;
  enc.encode(s);
  EXPECT_EQ(enc.encode(s), "");
}

TEST(FrameEncoder, OnlyChangedCellsAreSent) {
  Screen s = field_screen();
  FrameEncoder enc;
  std::string bytes = enc.encode(s);
  s.at(3, 10) = {'X', 0x78};
  s.at(20, 70) = {'Y', 0x78};
  const std::string second = enc.encode(s);
  EXPECT_EQ(printed(second), "XY");
  // Sequences count from 1, so cell (3, 10) is addressed as 4;11. Y needs no colours because X
  // already set 90;47. The end returns to the cursor and restores 97;44, the colours of the cell
  // under it, so that a letter typed next needs no colour change.
  EXPECT_EQ(second, "\x1b[4;11H\x1b[90;47mX\x1b[21;71HY\x1b[13;6H\x1b[97;44m");
  expect_shown(*terminal_of(bytes + second), s, kAnsi);
}

TEST(FrameEncoder, SmallEditsCostAFewBytes) {
  struct Case {
    const char* name;
    void (*edit)(Screen&);
    std::size_t most;
  };
  // Each limit is a sum of sequence lengths. The letter before the cursor costs one left (3), the
  // letter (1) and one left again (3), making 7.
  const Case cases[] = {
      {"letter_at_the_cursor",
       [](Screen& s) {
         s.at(12, 5).ch = 'a';
         s.cursor.col = 6;
       },
       1},
      {"letter_before_the_cursor",
       [](Screen& s) {
         s.at(12, 4).ch = 'z';
         s.cursor.col = 4;
       },
       7},
      {"cursor_one_right", [](Screen& s) { s.cursor.col = 6; }, 3},
      // One left, the letter in its colours, then one right over a cell of
      // another colour (a move, not the cell again), and the field's colours.
      {"letter_in_another_colour_left_of_the_cursor",
       [](Screen& s) {
         // Adds up as 3 for the move left, 8 for "\x1b[30;47m", 1 for the letter, 3 for the move
         // right and 8 for "\x1b[97;44m".
         s.at(12, 4) = {'z', 0x70};
         s.cursor.col = 6;
       },
       23},
      {"cursor_three_right", [](Screen& s) { s.cursor.col = 8; }, 4},
      {"cursor_one_left", [](Screen& s) { s.cursor.col = 4; }, 3},
      {"cursor_two_left", [](Screen& s) { s.cursor.col = 3; }, 4},
      {"cursor_three_left", [](Screen& s) { s.cursor.col = 2; }, 4},
      {"cursor_home", [](Screen& s) { s.cursor.col = 0; }, 8},
      {"letter_elsewhere", [](Screen& s) { s.at(3, 40).ch = 'q'; }, 32},
      {"two_letters_apart_on_one_row",
       [](Screen& s) {
         s.at(12, 5).ch = 'a';
         // Resending the unchanged blank at column 6 costs one byte where a move costs three, so
         // "a b" fits the limit.
         s.at(12, 7).ch = 'b';
         s.cursor.col = 8;
       },
       3},
  };
  for (const Case& c : cases) {
    Screen s = field_screen();
    FrameEncoder enc;
    // The full frame is not counted against the limit; it is kept so the edit can be replayed on
    // top of it.
    std::string bytes = enc.encode(s);
    c.edit(s);
    const std::string edit = enc.encode(s);
    EXPECT_LE(edit.size(), c.most) << c.name << ": " << edit;
    expect_shown(*terminal_of(bytes + edit), s, kAnsi);
  }
}

TEST(FrameEncoder, LetterTypedAtTheCursorIsTheLetterAlone) {
  Screen s = field_screen();
  FrameEncoder enc;
  enc.encode(s);
  s.at(12, 5).ch = 'k';
  s.cursor.col = 6;
  EXPECT_EQ(enc.encode(s), "k");
}

TEST(FrameEncoder, CursorVisibilityAndShapeAreSentOnlyWhenTheyChange) {
  struct Step {
    const char* name;
    void (*edit)(Cursor&);
    const char* visibility;  // expected DECTCEM sequence, or "" for none
    const char* shape;       // expected DECSCUSR sequence, or "" for none
  };
  // The steps build on each other through one cursor and one encoder, so reordering them changes
  // what is expected. "block_again" changes the scan lines but not the resulting shape, hence
  // sends nothing.
  const Step steps[] = {
      {"first", [](Cursor&) {}, "\x1b[?25h", "\x1b[4 q"},
      {"moved", [](Cursor& c) { c.row = 20; }, "", ""},
      {"hidden", [](Cursor& c) { c.visible = false; }, "\x1b[?25l", ""},
      {"hidden_and_moved", [](Cursor& c) { c.col = 30; }, "", ""},
      {"shown_as_block",
       [](Cursor& c) {
         c.visible = true;
         c.start = kBlockStart;
         c.end = kBlockEnd;
       },
       "\x1b[?25h", "\x1b[2 q"},
      {"block_again", [](Cursor& c) { c.start = 1; }, "", ""},
      {"underline", [](Cursor& c) { c.start = 6; }, "", "\x1b[4 q"},
      {"block_once_more", [](Cursor& c) { c.start = 0; }, "", "\x1b[2 q"},
      // Scan lines 5 to 7 cover less than the lower half.
      {"three_lines_are_an_underline", [](Cursor& c) { c.start = 5; }, "", "\x1b[4 q"},
  };
  Screen s = field_screen();
  FrameEncoder enc;
  for (const Step& step : steps) {
    step.edit(s.cursor);
    const std::string bytes = enc.encode(s);
    auto count = [&](std::string_view what) {
      std::size_t n = 0;
      for (auto p = bytes.find(what); p != std::string::npos; p = bytes.find(what, p + 1)) ++n;
      return n;
    };
    // The prefix matches both the show and the hide sequence, so an extra one of either kind fails
    // the count.
    const std::size_t tcem = count("\x1b[?25");
    // No cell of this screen holds a 'q', so " q" can only be the end of a shape sequence.
    const std::size_t scusr = count(" q");
    EXPECT_EQ(tcem, *step.visibility != '\0' ? 1u : 0u) << step.name;
    EXPECT_EQ(scusr, *step.shape != '\0' ? 1u : 0u) << step.name;
    if (*step.visibility != '\0') {
      EXPECT_NE(bytes.find(step.visibility), std::string::npos) << step.name;
    }
    if (*step.shape != '\0') {
      EXPECT_NE(bytes.find(step.shape), std::string::npos) << step.name;
    }
  }
}

TEST(FrameEncoder, SgrFromScratch) {
  struct Case {
    std::uint8_t attr;
    ColourMode mode;
    const char* params;
  };
  // The leading 0 resets everything, so only active properties follow. For 0x9E, foreground 14 is
  // bright 6, which maps to 3 and gives 93; background 1 maps to 4 and gives 44; bit 7 adds 5.
  const Case cases[] = {
      {0x07, ColourMode::kAnsi16, "0;37;40"},
      {0x1F, ColourMode::kAnsi16, "0;97;44"},
      {0x4F, ColourMode::kAnsi16, "0;97;41"},
      {0x78, ColourMode::kAnsi16, "0;90;47"},
      {0x08, ColourMode::kAnsi16, "0;90;40"},
      {0x63, ColourMode::kAnsi16, "0;36;43"},
      {0x9E, ColourMode::kAnsi16, "0;93;44;5"},
      {0x1F, ColourMode::kTrueColour, "0;38;2;255;255;255;48;2;0;0;170"},
      {0x06, ColourMode::kTrueColour, "0;38;2;170;85;0;48;2;0;0;0"},
      {0xE8, ColourMode::kTrueColour, "0;38;2;85;85;85;48;2;170;85;0;5"},
      {0x07, ColourMode::kMono, "0"},
      {0x0F, ColourMode::kMono, "0;1"},
      {0x70, ColourMode::kMono, "0;7"},
      {0x1F, ColourMode::kMono, "0;1;7"},
      {0x87, ColourMode::kMono, "0;5"},
      {0x01, ColourMode::kMono, "0;4"},
      {0x09, ColourMode::kMono, "0;1;4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sgr_parameters(c.attr, c.mode), c.params) << std::hex << int{c.attr};
  }
}

TEST(FrameEncoder, SgrChangesOnlyWhatDiffers) {
  struct Case {
    TerminalProfile profile;
    std::uint8_t first, second;
    const char* between;  // the bytes between the two glyphs
  };
  // Turning a property off takes its own code: 22 for bold, 24 for underline, 25 for blink and 27
  // for reverse. What counts is the visible state, so two different attributes that look alike in
  // mono need no bytes between them.
  const Case cases[] = {
      {kAnsi, 0x1F, 0x1E, "\x1b[93m"},
      {kAnsi, 0x1F, 0x4F, "\x1b[41m"},
      {kAnsi, 0x1F, 0x9F, "\x1b[5m"},
      {kAnsi, 0x9F, 0x1F, "\x1b[25m"},
      {kAnsi, 0x1F, 0x1F, ""},
      {kMonoProfile, 0x1F, 0x2F, ""},  // both bright and reversed
      {kMonoProfile, 0x1F, 0x07, "\x1b[22;27m"},
      {kMonoProfile, 0x07, 0x01, "\x1b[4m"},
      {kMonoProfile, 0x01, 0x70, "\x1b[7;24m"},
  };
  for (const Case& c : cases) {
    Screen s;
    s.at(0, 0) = {'a', c.first};
    s.at(0, 1) = {'b', c.second};
    FrameEncoder enc(c.profile);
    const std::string bytes = enc.encode(s);
    const auto a = bytes.find('a');
    // The glyphs sit in neighbouring cells, so no cursor move comes between them and the gap holds
    // colour changes alone.
    const auto b = bytes.find('b');
    ASSERT_LT(a, b);
    EXPECT_EQ(bytes.substr(a + 1, b - a - 1), c.between)
        << std::hex << int{c.first} << " -> " << int{c.second};
  }
}

TEST(FrameEncoder, InvalidatedEncoderClearsAndSendsEverything) {
  Screen s = field_screen();
  FrameEncoder enc;
  const std::string first = enc.encode(s);
  enc.invalidate();
  const std::string again = enc.encode(s);
  // rfind with position 0 is a starts-with test. The colour reset must precede the clear, because
  // many terminals erase with the current background.
  EXPECT_EQ(again.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(printed(again), printed(first));
  // Larger than the screen, so cells that the frame itself never writes can be blanked only by the
  // clear.
  Emulator e(kRows + 5, kCols + 10);
  e.write(std::string(3000, 'x'));
  e.write(again);
  for (int r = 0; r < kRows + 5; ++r) {
    // Rows of the screen are checked from its right edge on, rows below it from column 0.
    for (int c = (r < kRows ? kCols : 0); c < kCols + 10; ++c) ASSERT_EQ(e.cell(r, c).ch, U' ');
  }
}

TEST(FrameEncoder, EncoderKnownBlankSkipsTheClear) {
  FrameEncoder enc;
  enc.invalidate(/*clear=*/false);
  // A new emulator is already blank, which is the state this caller promises by passing false.
  const std::string bytes = enc.encode(field_screen());
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
  expect_shown(*terminal_of(bytes), field_screen(), kAnsi);
}

TEST(TerminalProfile, ChosenFromTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorterm;
    const char* no_color;
    bool utf8;
    TerminalProfile expected;
  };
  // The rows show precedence: a non-empty no_color beats truecolor, while an empty one counts as
  // unset. A terminal type without colour, such as vt220, stays mono even when colorterm asks for
  // more. The utf8 flag passes through unchanged.
  const Case cases[] = {
      {"xterm-256color", nullptr, nullptr, true, {ColourMode::kAnsi16, true}},
      {"xterm-256color", "truecolor", nullptr, true, {ColourMode::kTrueColour, true}},
      {"xterm-256color", "24bit", nullptr, false, {ColourMode::kTrueColour, false}},
      {"xterm-256color", "yes", nullptr, true, {ColourMode::kAnsi16, true}},
      {"xterm-256color", "truecolor", "1", true, {ColourMode::kMono, true}},
      {"xterm-256color", nullptr, "", true, {ColourMode::kAnsi16, true}},
      {"linux", nullptr, nullptr, true, {ColourMode::kAnsi16, true}},
      {"vte-256color", nullptr, nullptr, true, {ColourMode::kAnsi16, true}},
      {"dumb", nullptr, nullptr, true, {ColourMode::kMono, true}},
      {"vt100", nullptr, nullptr, true, {ColourMode::kMono, true}},
      {"vt220", "truecolor", nullptr, true, {ColourMode::kMono, true}},
      {"xterm-mono", nullptr, nullptr, true, {ColourMode::kMono, true}},
      {"screen-m", nullptr, nullptr, true, {ColourMode::kMono, true}},
      {"", nullptr, nullptr, true, {ColourMode::kMono, true}},
      {nullptr, nullptr, nullptr, true, {ColourMode::kMono, true}},
  };
  for (const Case& c : cases) {
    const TerminalProfile p = choose_profile(c.term, c.colorterm, c.no_color, c.utf8);
    // Null pointers are replaced by a placeholder, since streaming a null char pointer is
    // undefined.
    EXPECT_EQ(p, c.expected) << (c.term ? c.term : "(unset)") << " "
                             << (c.colorterm ? c.colorterm : "-") << " "
                             << (c.no_color ? c.no_color : "-");
  }
}

TEST(TooSmallNotice, FitsTheTerminalAndNamesBothSizes) {
  struct Case {
    int rows, cols;
  };
  // The first two sizes miss by a single row or column; the last leaves just one line of 12
  // columns.
  const Case cases[] = {{24, 80}, {25, 79}, {20, 60}, {10, 30}, {5, 20}, {1, 12}};
  for (const Case& c : cases) {
    Emulator e(c.rows, c.cols);
    // Every cell starts as '#', so any the notice fails to clear is found below.
    e.write(std::string(static_cast<std::size_t>(c.rows * c.cols), '#'));
    e.write(too_small_notice(c.rows, c.cols));
    // Width comes first here, the reverse of the argument order of too_small_notice.
    const std::string size = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    std::string all;
    int lines = 0;
    for (int r = 0; r < c.rows; ++r) {
      const std::string row = e.row_text(r);
      EXPECT_EQ(row.find('#'), std::string::npos) << size;
      const auto first = row.find_first_not_of(' ');
      // Blank rows have no text to centre and do not count as lines.
      if (first == std::string::npos) continue;
      ++lines;
      const auto last = row.find_last_not_of(' ');
      // Centred: the blanks on either side differ by one at most.
      EXPECT_LE(std::abs(static_cast<int>(first) - static_cast<int>(row.size() - 1 - last)), 1)
          << size << ": '" << row << "'";
      // Joined with a space so text from two rows cannot run together into a size that no row
      // shows.
      all += row.substr(first, last - first + 1) + " ";
    }
    EXPECT_GE(lines, 1);
    // Narrower terminals need only show some centred text; both sizes are required from 20 columns
    // up.
    if (c.cols >= 20) {
      EXPECT_NE(all.find("80x25"), std::string::npos) << size << ": " << all;
      EXPECT_NE(all.find(size), std::string::npos) << size << ": " << all;
    }
    EXPECT_FALSE(e.cursor_visible());
  }
}

}  // namespace
}  // namespace kelvaro::platform
