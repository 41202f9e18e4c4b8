// The typewriter used as a person uses it, in a pseudo-terminal: lines typed,
// one carried over, a paste, and a ruler edited, saved and loaded back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.hpp"
#include "tests/e2e/work_dir.hpp"

namespace kelvaro::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBuiltin =
    "M--------1---------2---------3---------4---------5---------6---------7--------M8";

class Typewriter : public InWorkDir {
 protected:
  // Starts the program and waits for the typing field.
  void start(PtySession& t, const std::vector<std::string>& args = {}) {
    t.start(KELVARO_PROGRAM, args);
    ASSERT_TRUE(t.wait_for([&] {
      return t.screen().contains("Press [ESC] to Exit") && t.screen().cursor_row() == 12;
    })) << t.output();
  }
  // Sends keys and waits until the cursor stands at (row, col).
  static bool type_to(PtySession& t, const std::string& bytes, int row, int col) {
    t.send(bytes);
    return t.wait_for(
        [&] { return t.screen().cursor_row() == row && t.screen().cursor_col() == col; });
  }
  static void finish(PtySession& t) {
    t.send("\x1b");
    EXPECT_EQ(t.wait_end(), "exit 0");
  }
};

TEST_F(Typewriter, LinesArePrintedWithTheirLeaderAndShownOnPaper) {
  // Margins at columns 5 and 45: a 42-column field from column 5.
  std::string r = std::string(5, '-') + "M" + std::string(39, '-') + "M" + std::string(34, '-');
  write("DEFAULT.RUL", r);
  PtySession t;
  start(t);
  ASSERT_EQ(t.screen().cursor_col(), 5);

  ASSERT_TRUE(type_to(t, "Dear Sir,\r", 12, 5));
  // 35 characters, a blank, and a word that runs into the field's last column.
  const std::string long_line = "I write to you about the typewriter carried";
  ASSERT_EQ(long_line.size(), 43U);
  ASSERT_TRUE(type_to(t, long_line.substr(0, 42), 12, 46));
  ASSERT_TRUE(type_to(t, "\r", 12, 5 + 6));  // "carrie" starts the next line
  ASSERT_TRUE(type_to(t, "d on.\r", 12, 5));
  // A paste of two lines types them in turn.
  ASSERT_TRUE(type_to(t, "\x1b[200~Yours,\rKelvaro\r\x1b[201~", 12, 5));

  const std::string leader(5, ' ');
  auto line = [&](const std::string& text) {
    return leader + text + std::string(42 - text.size(), ' ') + "\r\n";
  };
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10, 5, 7) == "Kelvaro"; }));
  EXPECT_EQ(read("KLVO.PRN"), line("Dear Sir,") + leader +
                                  "I write to you about the typewriter\r\n" + line("carried on.") +
                                  line("Yours,") + line("Kelvaro"));
  EXPECT_EQ(t.screen().row_text(6), leader + "Dear Sir," + std::string(66, ' '));
  EXPECT_EQ(t.screen().row_text(7, 0, 40), leader + "I write to you about the typewriter");
  EXPECT_EQ(t.screen().row_text(8, 0, 16), leader + "carried on.");
  EXPECT_EQ(t.screen().row_text(9, 0, 11), leader + "Yours,");
  finish(t);
}

// A pasted line that fills the field to its last column: the word there goes
// to the next line and the pasted line end ends that one, so the next pasted
// line starts a line of its own.
TEST_F(Typewriter, APastedLineThatFillsTheFieldKeepsItsLineEnd) {
  PtySession t;
  start(t);
  const std::string xs(70, 'x');
  t.send("\x1b[200~" + xs + " abcdefghi\rnext line\r\x1b[201~");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10, 0, 9) == "next line"; }));
  EXPECT_EQ(read("KLVO.PRN"), xs + "\r\n" + "abcdefghi" + std::string(71, ' ') + "\r\n" +
                                  "next line" + std::string(71, ' ') + "\r\n");
  EXPECT_EQ(t.screen().row_text(9, 0, 10), "abcdefghi ");
  finish(t);
}

// In insert mode the text right of the cursor goes after the paste, also when
// the paste fills the line and its end comes in a later read.
TEST_F(Typewriter, AnInsertModePasteKeepsTheTextRightOfTheCursorAfterIt) {
  PtySession t;
  start(t);
  ASSERT_TRUE(type_to(t, "END\x1b[H\x1b[2~", 12, 0));
  std::string words;
  for (int i = 0; i < 20; ++i) words += "word ";
  const std::string sixteen = words.substr(0, 80);
  t.send("\x1b[200~" + words);
  // The first sixteen words are printed; the rest wait in the field with the
  // paste not over yet.
  ASSERT_TRUE(t.wait_for([&] {
    return t.screen().row_text(10) == sixteen &&
           t.screen().row_text(12, 0, 24) == "word word word word     " &&
           t.screen().cursor_col() == 20 && t.screen().cursor_shape() == 2;
  })) << t.screen().row_text(10)
      << "\n"
      << t.screen().row_text(12);
  t.send("\x1b[201~");
  ASSERT_TRUE(t.wait_for([&] {
    return t.screen().row_text(12, 0, 24) == "word word word word END " &&
           t.screen().cursor_col() == 20 && t.screen().cursor_shape() == 1;
  })) << t.screen().row_text(12);
  ASSERT_TRUE(type_to(t, "x\r", 12, 0));
  ASSERT_TRUE(
      t.wait_for([&] { return t.screen().row_text(10, 0, 24) == "word word word word xEND"; }));
  EXPECT_EQ(read("KLVO.PRN"),
            sixteen + "\r\n" + "word word word word xEND" + std::string(56, ' ') + "\r\n");
  finish(t);
}

// Accented letters typed as the terminal sends them, in UTF-8: the field and
// the paper show them, one column each, and the printer file gets their UTF-8
// bytes.
TEST_F(Typewriter, AccentedLettersTypedInUtf8ArePrintedInUtf8) {
  PtySession t;
  start(t, {"--charset=utf-8", "--printer=letter.txt"});
  ASSERT_TRUE(type_to(t, "\xC3\xA9", 12, 1));
  EXPECT_EQ(t.screen().cell(12, 0).ch, U'\u00E9');
  ASSERT_TRUE(type_to(t, " d\xC3\xA9j\xC3\xA0 vu\r", 12, 0));
  ASSERT_TRUE(t.wait_for(
      [&] { return t.screen().row_text(10, 0, 9) == "\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu"; }));
  EXPECT_EQ(read("letter.txt"), "\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu" + std::string(71, ' ') + "\r\n");
  finish(t);
}

// A character that code page 437 lacks but has a look-alike of (ø and ∅ look
// like φ, β like ß) is no character of the set: typed or pasted, it is
// refused, and nothing of it reaches the paper in any set. The ohm sign is
// the omega itself, and is printed as the omega.
TEST_F(Typewriter, ALookAlikeIsNeverPrintedAsAnotherLetter) {
  struct Case {
    const char* charset;
    std::string omega;  // the printer's bytes for it
  };
  const Case cases[] = {{"utf-8", "\xCE\xA9"}, {"cp437", "\xEA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    std::filesystem::remove(dir_ / "letter.txt");
    PtySession t;
    start(t, {std::string("--charset=") + c.charset, "--printer=letter.txt"});
    ASSERT_TRUE(type_to(t,
                        "a\xC3\xB8"
                        "b\xE2\x88\x85"
                        "c\xCE\xB2"
                        "d\xE2\x84\xA6",
                        12, 5));
    t.send(
        "\x1b[200~ e\xC3\xB8"
        "f\x1b[201~");
    ASSERT_TRUE(t.wait_for([&] { return t.screen().cursor_col() == 8; }))
        << t.screen().row_text(12);
    ASSERT_TRUE(type_to(t, "\r", 12, 0));
    ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10, 0, 1) == "a"; }));
    EXPECT_EQ(read("letter.txt"), "abcd" + c.omega + " ef" + std::string(72, ' ') + "\r\n");
    finish(t);
  }
}

// F5 centres the line in the field between the margins, and Enter prints it
// as it is shown.
TEST_F(Typewriter, F5CentresTheLineAsShownAndAsPrinted) {
  // Margins at columns 10 and 70: 61 columns between them.
  write("DEFAULT.RUL",
        std::string(10, '-') + "M" + std::string(59, '-') + "M" + std::string(8, '-') + "8");
  PtySession t;
  start(t);
  ASSERT_TRUE(type_to(t, "Dear Sir,", 12, 19));
  const std::string centred = std::string(26, ' ') + "Dear Sir," + std::string(27, ' ');
  ASSERT_TRUE(type_to(t, "\x1b[15~", 12, 10 + 35)) << t.screen().row_text(12);
  EXPECT_EQ(t.screen().row_text(12, 10, 62), centred);
  t.send("\r");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10, 10, 62) == centred; }))
      << t.screen().row_text(10);
  EXPECT_EQ(read("KLVO.PRN"), std::string(10, ' ') + centred + "\r\n");
  finish(t);
}

// With --auto-return a key typed on a word in the field's last column starts
// the next line with that word.
TEST_F(Typewriter, WithAutoReturnTheCarriageReturnsAsTheKeyIsTyped) {
  PtySession t;
  start(t, {"--auto-return"});
  const std::string xs(74, 'x');
  ASSERT_TRUE(type_to(t, xs + " abcde", 12, 79));
  ASSERT_TRUE(type_to(t, "f", 12, 6));
  EXPECT_EQ(t.screen().row_text(12, 0, 7), "abcdef ");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10, 0, 75) == xs + " "; }));
  EXPECT_EQ(read("KLVO.PRN"), xs + "\r\n");
  finish(t);
}

TEST_F(Typewriter, RulerEditedSavedAndLoadedBackSetsTheMargins) {
  PtySession t;
  start(t);
  const std::string right = "\x1b[C";
  auto rights = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += right;
    return s;
  };
  // Edit: margins from 0 and 78 to 10 and 60.
  t.send("\x12");
  ASSERT_TRUE(t.wait_for_text(" Load an existing ruler"));
  ASSERT_TRUE(type_to(t, "e", 11, 0));
  ASSERT_TRUE(type_to(t,
                      std::string("-")
                          .append(rights(9))
                          .append("m")
                          .append(rights(49))
                          .append("m")
                          .append(rights(17))
                          .append("-"),
                      11, 79));
  t.send("\r");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(11).substr(0, 12) == "---------1M-"; }));
  // Save it as NARROW.
  t.send("s");
  ASSERT_TRUE(t.wait_for_text("Enter ruler name:"));
  ASSERT_TRUE(type_to(t, "narrow", 4, 51));
  t.send("\r");
  ASSERT_TRUE(t.wait_for([&] { return fs::exists(dir_ / "NARROW.RUL"); }));
  // Edit again (margin back to column 0), then load NARROW back.
  ASSERT_TRUE(type_to(t, "e", 11, 0));
  ASSERT_TRUE(type_to(t, std::string("m").append(rights(9)).append("-"), 11, 11));
  t.send("\r");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(11).substr(0, 2) == "M-"; }));
  t.send("l");
  ASSERT_TRUE(t.wait_for_text("NARROW.RUL"));
  t.send("n");
  t.send("\r");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(11).substr(0, 11) == "---------1M"; }));
  t.send("x");
  ASSERT_TRUE(t.wait_for([&] {
    return t.screen().cursor_row() == 12 && t.screen().cursor_col() == 10 &&
           !t.screen().contains("Load an existing ruler");
  }));
  ASSERT_TRUE(type_to(t, "hello\r", 12, 10));
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10, 10, 5) == "hello"; }));

  std::string narrow = kBuiltin;
  narrow[0] = '-';
  narrow[78] = '-';
  narrow[10] = 'M';
  narrow[60] = 'M';
  EXPECT_EQ(read("NARROW.RUL"), narrow);
  EXPECT_EQ(read("KLVO.PRN"), std::string(10, ' ') + "hello" + std::string(47, ' ') + "\r\n");
  finish(t);
}

TEST_F(Typewriter, WheelNotchesOverThePaperRollItBack) {
  PtySession t(with_env({"KLVO_MOUSE=1"}));
  start(t);
  std::string typed;
  for (int n = 1; n <= 30; ++n)
    typed.append("l").append(std::to_string(100 + n).substr(1)).append("\r");
  t.send(typed);
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10, 0, 3) == "l30"; }));
  // The lines in view are told on the place row, the background row under
  // the typing row, against its right edge.
  auto view = [&](int top, int bottom, const std::string& place) {
    return t.wait_for([&] {
      const Emulator& e = t.screen();
      return e.row_text(0, 0, 3) == std::string("l").append(std::to_string(100 + top).substr(1)) &&
             e.row_text(10, 0, 3) ==
                 std::string("l").append(std::to_string(100 + bottom).substr(1)) &&
             (place.empty() ? e.row_text(13).find("lines") == std::string::npos
                            : e.row_text(13, 80 - static_cast<int>(place.size()),
                                         static_cast<int>(place.size())) == place);
    });
  };
  // SGR wheel reports with the pointer on row 6, column 41 of the terminal.
  t.send("\x1b[<64;41;6M\x1b[<64;41;6M");
  ASSERT_TRUE(view(14, 24, " lines 14-24 of 30 ")) << t.screen().row_text(13);
  // The place shows in the paper's colours, on the background's; the paper's
  // top row keeps its line and its colours to the end.
  const EmulatedCell place = t.screen().cell(13, 79);
  const EmulatedCell background = t.screen().cell(13, 40);
  EXPECT_EQ(place.bg, 4);       // blue
  EXPECT_EQ(place.fg, 15);      // bright white
  EXPECT_EQ(background.bg, 7);  // light grey
  EXPECT_EQ(t.screen().cell(0, 79).bg, 4);
  EXPECT_EQ(t.screen().row_text(0, 3, 77), std::string(77, ' '));
  t.send("\x1b[<65;41;6M");
  ASSERT_TRUE(view(17, 27, " lines 17-27 of 30 ")) << t.screen().row_text(13);
  t.send("\x1b[<65;41;6M\x1b[<65;41;6M");
  ASSERT_TRUE(view(20, 30, "")) << t.screen().row_text(13);
  // The keys do the same; typing goes on in the field meanwhile.
  t.send("\x1b[5~abc");
  ASSERT_TRUE(view(9, 19, " lines 9-19 of 30 ")) << t.screen().row_text(13);
  ASSERT_TRUE(type_to(t, "\r", 12, 0));
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10, 0, 4) == "abc "; }));
  EXPECT_EQ(t.screen().row_text(13).find("lines"), std::string::npos) << t.screen().row_text(13);
  EXPECT_EQ(t.screen().cell(13, 79).bg, 7);
  finish(t);
}

}  // namespace
}  // namespace kelvaro::testing
