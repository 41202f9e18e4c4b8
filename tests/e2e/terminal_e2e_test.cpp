// The terminal backend in a pseudo-terminal, through a small program of its
// own: glyphs, colours, cost of a frame, keys, size changes and signals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>

#include "platform/cp437.hpp"
#include "tests/e2e/pty_session.hpp"
#include "tests/e2e/shell_modes.hpp"

namespace kelvaro::testing {
namespace {

using platform::cp437_ascii;
using platform::cp437_to_unicode;

// Runs a probe program in a pseudo-terminal and compares what an emulated terminal then holds with
// what should be there. A test creates its own PtySession, feeds in any earlier screen contents
// first, and calls start_probe(), which returns once the first frame is up. It then sends keys, a
// signal or a new size; the probe is a separate process, so results are waited for before they are
// compared. Two suites repeat one body over a table of cases, one for colours and one for fatal
// signals, and take their test names from the cases' name fields.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
  return param_info.param.name;
}

// Stands on row 24 from column 2 on, in a grown terminal too.
constexpr std::string_view kProbeStatus = "Probe -- Press [ESC] to Exit";

bool probe_shown(const Emulator& s) {
  return s.alt_screen() && s.row_text(24).find(kProbeStatus) != std::string::npos &&
         (s.cell(23, 79).ch == U'\u2593' || s.cell(23, 79).ch == U'#');
}

// Starts the probe and waits for its first frame.
void start_probe(PtySession& t) {
  t.start(KELVARO_PROBE);
  // ASSERT_TRUE returns from the function it stands in, so a helper that uses it has to return
  // void.
  ASSERT_TRUE(t.wait_for([&] { return probe_shown(t.screen()); })) << t.output();
}

// Everything but the escape sequences' ESC is printable: no control byte from
// a cell ever reaches the terminal.
void expect_no_control_bytes(std::string_view output) {
  for (std::size_t i = 0; i < output.size(); ++i) {
    // Where char is signed, the bytes of a UTF-8 glyph would be negative and fail the comparison
    // below.
    const auto b = static_cast<unsigned char>(output[i]);
    // This refuses carriage return and line feed as well: 0x0A in the output fails the test, while
    // UTF-8 bytes from 0x80 up pass.
    ASSERT_TRUE(b >= 0x20 || b == 0x1B) << "byte " << int{b} << " at " << i;
  }
}

TEST(TerminalEndToEnd, EveryByteShowsAsItsGlyph) {
  PtySession t;
  start_probe(t);
  for (int b = 0; b < 256; ++b) {
    // Byte 0 is expected as a blank and is left out of the table lookup.
    const char32_t expected = b == 0 ? U' ' : cp437_to_unicode(static_cast<std::uint8_t>(b));
    // The probe lays the bytes out 32 to a row from row 2 on: byte 178 is looked for on row 2 + 5
    // = 7, column 18.
    EXPECT_EQ(t.screen().cell(2 + b / 32, b % 32).ch, expected) << "byte " << b;
  }
  // Looked at before ESC is sent, so what the program writes while leaving is not part of this
  // check.
  expect_no_control_bytes(t.output());
  t.send("\x1b");
  EXPECT_EQ(t.wait_end(), "exit 0");
}

TEST(TerminalEndToEnd, WithoutUtf8EveryByteShowsAsItsAsciiStandIn) {
  // LC_ALL takes precedence over LANG and the other LC_ variables, so the C locale holds whatever
  // the test's own environment says.
  PtySession t(with_env({"LC_ALL=C"}));
  start_probe(t);
  for (int b = 0; b < 256; ++b) {
    // Byte 0 needs no exception here: cp437_ascii() itself has to give what is shown for it.
    EXPECT_EQ(t.screen().cell(2 + b / 32, b % 32).ch,
              static_cast<char32_t>(cp437_ascii(static_cast<std::uint8_t>(b))))
        << "byte " << b;
  }
  // Each byte of a multi-byte UTF-8 character is 0x80 or above, so this also rules out one that
  // the emulator would not show.
  for (char c : t.output()) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  expect_no_control_bytes(t.output());
}

// One environment and what two sample cells must look like in it.
struct ColourCase {
  const char* name;
  std::vector<std::string> env;
  // The status line, 0x4F, and the shade background, 0x78, as shown.
  int status_fg, status_bg;
  bool status_reverse, status_bold;
  int shade_fg, shade_bg;
  bool shade_reverse;
  // Zero stands for "not checked", so a case cannot ask for a black foreground here.
  std::uint32_t status_fg_rgb = 0, status_bg_rgb = 0;  // checked when non-zero
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the raw bytes of the case.
void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalColours : public ::testing::TestWithParam<ColourCase> {};

// The attribute numbers its colours in PC order, the terminal in ANSI order: 0x4F is bright white
// (15) on red, which is 4 on the PC but 1 in ANSI. For 0x78 both orders agree, giving 8 on 7.
// Without colour, both attributes come out as reverse video, and the status line's bright
// foreground as bold.
TEST_P(TerminalColours, AttributesBecomeTheRightSgr) {
  const ColourCase& c = GetParam();
  PtySession t(with_env(c.env));
  start_probe(t);
  // Column 5 lies inside the status text, which starts at column 2.
  const EmulatedCell status = t.screen().cell(24, 5);
  const EmulatedCell shade = t.screen().cell(13, 5);
  EXPECT_EQ(status.fg, c.status_fg);
  EXPECT_EQ(status.bg, c.status_bg);
  EXPECT_EQ(status.reverse, c.status_reverse);
  EXPECT_EQ(status.bold, c.status_bold);
  EXPECT_EQ(shade.fg, c.shade_fg);
  EXPECT_EQ(shade.bg, c.shade_bg);
  EXPECT_EQ(shade.reverse, c.shade_reverse);
  // The foreground value decides for both: a case that sets only status_bg_rgb would have it
  // ignored.
  if (c.status_fg_rgb != 0) {
    EXPECT_EQ(status.fg_rgb, c.status_fg_rgb);
    EXPECT_EQ(status.bg_rgb, c.status_bg_rgb);
  }
}

// Index -1 is the terminal's default colour, -2 an RGB colour.
INSTANTIATE_TEST_SUITE_P(
    Environments, TerminalColours,
    ::testing::Values(
        ColourCase{"ansi", {}, 15, 1, false, false, 8, 7, false},
        ColourCase{"empty_no_color", {"NO_COLOR="}, 15, 1, false, false, 8, 7, false},
        ColourCase{"truecolor",
                   {"COLORTERM=truecolor"},
                   -2,
                   -2,
                   false,
                   false,
                   -2,
                   -2,
                   false,
                   0xFFFFFF,
                   0xAA0000},
        ColourCase{
            "24bit", {"COLORTERM=24bit"}, -2, -2, false, false, -2, -2, false, 0xFFFFFF, 0xAA0000},
        ColourCase{
            "no_color", {"NO_COLOR=1", "COLORTERM=truecolor"}, -1, -1, true, true, -1, -1, true},
        ColourCase{"vt100", {"TERM=vt100"}, -1, -1, true, true, -1, -1, true},
        ColourCase{"mono_suffix", {"TERM=xterm-mono"}, -1, -1, true, true, -1, -1, true}),
    case_name<ColourCase>);

// Holds the cost of a keystroke down: only the changed cell may be sent, with the cursor left to
// advance by itself.
TEST(TerminalEndToEnd, TypingALetterSendsAboutOneByte) {
  PtySession t;
  start_probe(t);
  const std::string letters = "kelvaro";
  for (std::size_t i = 0; i < letters.size(); ++i) {
    // Taken before the key is sent, so the answer to it lies entirely behind this offset.
    const std::size_t before = t.output().size();
    t.send(std::string(1, letters[i]));
    const int col = static_cast<int>(i) + 1;
    // Waiting for the cursor as well as the letter makes sure that a cursor move sent after the
    // letter is counted too.
    ASSERT_TRUE(t.wait_for([&] {
      return t.screen().cell(12, col - 1).ch == static_cast<char32_t>(letters[i]) &&
             t.screen().cursor_col() == col;
    }));
    const std::string sent = t.output().substr(before);
    // A letter with even a short cursor sequence such as ESC [ C would come to four bytes and
    // fail.
    EXPECT_LE(sent.size(), 2u) << "letter " << i << ": " << sent;
    EXPECT_NE(sent.find(letters[i]), std::string::npos);
  }
}

TEST(TerminalEndToEnd, CursorShapeAndVisibilityFollowTheScreen) {
  PtySession t;
  start_probe(t);
  EXPECT_TRUE(t.screen().cursor_visible());
  EXPECT_EQ(t.screen().cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_FALSE(t.screen().cursor_blink());
  // "~" turns the underline into a block, and "`" hides the cursor or shows it again.
  t.send("~");
  ASSERT_TRUE(
      t.wait_for([&] { return t.screen().cursor_shape() == VTERM_PROP_CURSORSHAPE_BLOCK; }));
  t.send("`");
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().cursor_visible(); }));
  t.send("`");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().cursor_visible(); }));
  EXPECT_EQ(t.screen().cursor_row(), 12);
  EXPECT_EQ(t.screen().cursor_col(), 0);
}

TEST(TerminalEndToEnd, GrownTerminalIsRepaintedAtTheTopLeft) {
  PtySession t;
  start_probe(t);
  t.resize(40, 120);
  // A full repaint after the resize clears what the emulator kept.
  const std::size_t before = t.output().size();
  // The old frame is 25 by 80, or 2000 cells, so more than 2000 new bytes mean far more than a few
  // changed cells. Without this wait the next one could succeed at once on the frame from before
  // the resize.
  ASSERT_TRUE(t.wait_for([&] { return t.output().size() > before + 2000; }));
  ASSERT_TRUE(t.wait_for([&] { return probe_shown(t.screen()); }));
  EXPECT_EQ(t.screen().row_text(24).find(kProbeStatus), 2u);
  for (int r = 0; r < 40; ++r) {
    // Beside the frame, on rows 0 to 24, the check starts at column 80; below it, at column 0.
    for (int c = (r < 25 ? 80 : 0); c < 120; ++c) {
      ASSERT_EQ(t.screen().cell(r, c).ch, U' ') << r << "," << c;
      // -1 is the terminal's default background: the area outside the frame must not be filled
      // with a colour of the program's.
      ASSERT_EQ(t.screen().cell(r, c).bg, -1) << r << "," << c;
    }
  }
}

TEST(TerminalEndToEnd, BrokenPipeDoesNotEndTheProgram) {
  PtySession t;
  start_probe(t);
  // The default action of SIGPIPE ends a process, so the "z" shown afterwards proves that the
  // program handles or ignores it.
  t.signal(SIGPIPE);
  t.send("z");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().cell(12, 0).ch == U'z'; }));
  t.send("\x1b");
  EXPECT_EQ(t.wait_end(), "exit 0");
}

// A case either sends a signal or types a key that makes the probe crash. With neither, the test
// picks a real-time signal.
struct FatalCase {
  const char* name;
  int signal;       // sent to the program, or
  const char* key;  // typed
  // Read for key cases only; a signal that is sent must itself be the one that ends the program.
  int ends_with;
};

void PrintTo(const FatalCase& c, std::ostream* os) {
  *os << c.name;
}

class FatalSignals : public ::testing::TestWithParam<FatalCase> {};

// Under AddressSanitizer a crash is left to the program's own handler.
SessionOptions without_sanitizer_handlers() {
  // The handler settings go behind the options already present, because the sanitizer lets a later
  // setting override an earlier one.
  const char* asan = std::getenv("ASAN_OPTIONS");
  return with_env(
      {std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
       ":handle_segv=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0:handle_sigbus=0"});
}

TEST_P(FatalSignals, GiveTheTerminalBackCleanAndEndByTheSignal) {
  const FatalCase& c = GetParam();
  PtySession t(without_sanitizer_handlers());
  // Leaves the cursor at row 7, column 33, where it must stand again at the end.
  t.prefill(filled_screen(25, 80, 7, 33));
  t.prefill(kShellModes);
  // Taken after both prefills and before the start, so it holds exactly what the program must
  // bring back.
  const std::vector<std::string> before = t.screen().all_rows();
  const termios modes_before = t.initial_modes();
  start_probe(t);
  t.send("~`");  // a block cursor, hidden: both must be undone
  // Keys are handled in order, so a hidden cursor means that the "~" before it has taken effect
  // too.
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().cursor_visible(); }));
  // For a case with a key this is 0 and goes unused.
  const int sig = c.signal == 0 && c.key == nullptr ? SIGRTMIN + 1 : c.signal;
  if (c.key != nullptr) {
    t.send(c.key);
  } else {
    t.signal(sig);
  }
  const std::optional<int> status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  // The program has to die of the signal itself: an ordinary exit with status 143 after SIGTERM
  // would fail here.
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  EXPECT_EQ(WTERMSIG(*status), c.key != nullptr ? c.ends_with : sig);

  const Emulator& s = t.screen();
  EXPECT_FALSE(s.alt_screen());
  EXPECT_EQ(s.all_rows(), before);
  EXPECT_EQ(s.cursor_row(), 7);
  EXPECT_EQ(s.cursor_col(), 33);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_shape(), VTERM_PROP_CURSORSHAPE_BLOCK);  // the terminal's default
  EXPECT_TRUE(s.cursor_blink());
  const termios modes = t.terminal_modes();
  EXPECT_EQ(modes.c_lflag, modes_before.c_lflag);
  EXPECT_EQ(modes.c_iflag, modes_before.c_iflag);
  EXPECT_EQ(modes.c_oflag, modes_before.c_oflag);
  EXPECT_EQ(modes.c_cflag, modes_before.c_cflag);
  expect_shell_modes(t.emulator());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignals,
    ::testing::Values(FatalCase{"term", SIGTERM, nullptr, SIGTERM},
                      FatalCase{"hangup", SIGHUP, nullptr, SIGHUP},
                      FatalCase{"interrupt", SIGINT, nullptr, SIGINT},
                      FatalCase{"quit", SIGQUIT, nullptr, SIGQUIT},
                      FatalCase{"illegal_instruction", SIGILL, nullptr, SIGILL},
                      FatalCase{"trap", SIGTRAP, nullptr, SIGTRAP},
                      FatalCase{"bad_system_call", SIGSYS, nullptr, SIGSYS},
                      FatalCase{"cpu_limit", SIGXCPU, nullptr, SIGXCPU},
                      FatalCase{"user1", SIGUSR1, nullptr, SIGUSR1},
                      FatalCase{"user2", SIGUSR2, nullptr, SIGUSR2},
                      FatalCase{"alarm", SIGALRM, nullptr, SIGALRM},
                      FatalCase{"virtual_alarm", SIGVTALRM, nullptr, SIGVTALRM},
                      FatalCase{"profiling", SIGPROF, nullptr, SIGPROF},
                      FatalCase{"power", SIGPWR, nullptr, SIGPWR},
                      FatalCase{"io", SIGIO, nullptr, SIGIO},
                      FatalCase{"stack_fault", SIGSTKFLT, nullptr, SIGSTKFLT},
                      FatalCase{"real_time", 0, nullptr, 0},  // SIGRTMIN + 1, below
                      FatalCase{"abort", 0, "!", SIGABRT}, FatalCase{"segfault", 0, "&", SIGSEGV},
                      FatalCase{"stack_overflow", 0, "%", SIGSEGV}),
    case_name<FatalCase>);

TEST(TerminalEndToEnd, StandardErrorWrittenMeanwhileIsShownAfterTheTerminalIsBack) {
  PtySession t(without_sanitizer_handlers());
  // Puts the cursor at row 7, column 33, where the report is looked for below.
  t.prefill(filled_screen(25, 80, 7, 33));
  start_probe(t);
  // This key makes the probe write to standard error while its screen is up and then end by
  // SIGABRT.
  t.send("?");
  const std::optional<int> status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGABRT);
  EXPECT_FALSE(t.screen().alt_screen());
  // Written where the shell's cursor was, on the normal screen.
  EXPECT_EQ(t.screen().row_text(7, 33, 33), "probe: a report on standard error");
}

// In the sanitizer build a crash is reported by the sanitizer, which then
// ends the program: its report is on the normal screen afterwards.
TEST(TerminalEndToEnd, SanitizerReportIsShownAfterTheTerminalIsBack) {
  if (std::getenv("ASAN_OPTIONS") == nullptr) GTEST_SKIP() << "only in the sanitizer build";
  // Unlike the tests above, this keeps the sanitizer's own handlers, since its report is what is
  // wanted.
  PtySession t;
  t.prefill(filled_screen(25, 80, 7, 33));
  start_probe(t);
  t.send("&");
  // Only that the program ends is asked; the sanitizer settles in which way.
  ASSERT_TRUE(t.wait_exit().has_value());
  EXPECT_FALSE(t.screen().alt_screen());
  EXPECT_TRUE(t.screen().contains("ERROR: AddressSanitizer: SEGV")) << t.output();
}

}  // namespace
}  // namespace kelvaro::testing
