// The printer's character set: which characters beyond printable ASCII the
// typing field takes, the bytes that carry them to the printer, and how the
// paper window, the roll-back and the word carry-over show and count them.
// Typed characters come as the key decoder gives them: a code page 437 byte
// above 0x7F with scan code 0. The expected printer bytes are written out.
#include <filesystem>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "tests/app/app_fixture.hpp"

namespace kelvaro::test {
namespace {

// "Müller, déjà vu, straße, £5, ½" in code page 437: 30 columns.
const std::string kLetter =
    "M\x81ller, d\x82j\x85 vu, stra\xE1"
    "e, \x9C"
    "5, \xAB";

Options with(Charset charset) {
  Options o;
  o.charset = charset;
  return o;
}

class Charsets : public AppTest {
 protected:
  // Runs the program with the charset on the keys, then Esc; returns what was
  // printed.
  std::string printed(Charset charset, platform::HeadlessBackend& b) {
    std::filesystem::remove(dir / "KLVO.PRN");
    b.type(kEsc);
    EXPECT_EQ(run_program(b, with(charset)), 0);
    return read_file("KLVO.PRN");
  }
};

TEST_F(Charsets, EachSetPrintsWhatItCanInItsOwnBytes) {
  struct Case {
    const char* name;
    Charset charset;
    std::string typed;    // code page 437 bytes, as the keys bring them
    std::string shown;    // the paper window's cells after Enter
    std::string printed;  // the line's bytes before its blanks, CR and LF
  };
  const std::string dropped = "Mller, dj vu, strae, 5, ";
  const Case cases[] = {
      {"ascii drops every accented letter", Charset::ascii, kLetter, dropped, dropped},
      {"cp437 sends the bytes themselves", Charset::cp437, kLetter, kLetter, kLetter},
      {"latin1", Charset::latin1, kLetter, kLetter,
       "M\xFCller, d\xE9j\xE0 vu, stra\xDF"
       "e, \xA3"
       "5, \xBD"},
      {"utf-8", Charset::utf8, kLetter, kLetter,
       "M\xC3\xBCller, d\xC3\xA9j\xC3\xA0 vu, stra\xC3\x9F"
       "e, \xC2\xA3"
       "5, \xC2\xBD"},
      // A box-drawing line and the Greek alpha have no ISO 8859-1 byte.
      {"latin1 refuses what it cannot print", Charset::latin1, "a\xC4\xE0z", "az", "az"},
      {"utf-8 prints it", Charset::utf8, "a\xC4\xE0z", "a\xC4\xE0z", "a\xE2\x94\x80\xCE\xB1z"},
      {"cp437 prints it", Charset::cp437, "a\xC4\xE0z", "a\xC4\xE0z", "a\xC4\xE0z"},
      // The no-break space would be a blank that is none.
      {"no set takes 0xFF", Charset::utf8, "a\xFFz", "az", "az"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::HeadlessBackend b;
    b.type(keys(c.typed)).type(kEnter);
    std::string paper;
    b.at_wait([&paper](const platform::Screen& s) { paper = row_text(s, 10); });
    EXPECT_EQ(printed(c.charset, b), c.printed + blanks(80 - c.shown.size()) + "\r\n");
    EXPECT_EQ(paper, c.shown + blanks(80 - c.shown.size()));
  }
}

// The field's last column catches the accented word as it does any other:
// by columns, whatever the bytes that will print it.
TEST_F(Charsets, TheCarriedWordIsCountedInColumns) {
  const std::string before = std::string(10, '\x82') + std::string(60, 'x');  // 70 columns
  const std::string word = "d\x82j\x85vu\xE1\x81\x82";                        // 9 columns
  platform::HeadlessBackend b;
  b.type(keys(before + " " + word)).type(kEnter);
  std::string field;
  int cursor_col = -1;
  b.at_wait([&](const platform::Screen& s) {
    field = row_text(s, 12);
    cursor_col = s.cursor.col;
  });
  b.type(kEnter);
  std::string e_acutes;
  for (int i = 0; i < 10; ++i) e_acutes += "\xC3\xA9";
  EXPECT_EQ(printed(Charset::utf8, b), e_acutes + std::string(60, 'x') + "\r\n" +
                                           "d\xC3\xA9j\xC3\xA0vu\xC3\x9F\xC3\xBC\xC3\xA9" +
                                           blanks(71) + "\r\n");
  EXPECT_EQ(field, word + blanks(71));
  EXPECT_EQ(cursor_col, 9);
}

// A pasted accented letter that would overwrite the full last column ends
// the line, as a pasted ASCII letter does: nothing pasted is lost.
TEST_F(Charsets, APastedAccentedLetterOnTheFullLastColumnEndsTheLine) {
  platform::HeadlessBackend b;
  b.paste(std::string(75, 'x') + " M\x81ll\x82\xE1\n");
  EXPECT_EQ(printed(Charset::cp437, b),
            std::string(75, 'x') + "\r\n" + "M\x81ll\x82\xE1" + blanks(74) + "\r\n");
}

TEST_F(Charsets, TheRollBackShowsThemAgain) {
  platform::HeadlessBackend b;
  b.type(keys(kLetter)).type(kEnter);
  for (int i = 0; i < 11; ++i) b.type(keys("l")).type(kEnter);
  b.type(kPgUp);
  std::string top;
  b.at_wait([&top](const platform::Screen& s) { top = row_text(s, 0, 0, 30); });
  (void)printed(Charset::utf8, b);
  EXPECT_EQ(top, kLetter);
}

// ISO 8859-1 takes exactly the characters of code page 437 (0x80 to 0xFE)
// that it has, the last of its range (ÿ, 0xFF) included, and prints each as
// its own byte; the others are refused.
TEST_F(Charsets, Latin1TakesEveryCharacterItHasAndNoOther) {
  std::string every;
  for (int byte = 0x80; byte <= 0xFE; ++byte) every += static_cast<char>(byte);
  // Written out from the two code tables: the code page 437 bytes that ISO
  // 8859-1 has, in order, and their ISO 8859-1 bytes.
  const std::string taken =
      "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95"
      "\x96\x97\x98\x99\x9A\x9B\x9C\x9D\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xAA\xAB\xAC\xAD\xAE"
      "\xAF\xE1\xE6\xF1\xF6\xF8\xFA\xFD";
  const std::string latin1 =
      "\xC7\xFC\xE9\xE2\xE4\xE0\xE5\xE7\xEA\xEB\xE8\xEF\xEE\xEC\xC4\xC5\xC9\xE6\xC6\xF4\xF6\xF2"
      "\xFB\xF9\xFF\xD6\xDC\xA2\xA3\xA5\xE1\xED\xF3\xFA\xF1\xD1\xAA\xBA\xBF\xAC\xBD\xBC\xA1\xAB"
      "\xBB\xDF\xB5\xB1\xF7\xB0\xB7\xB2";
  ASSERT_EQ(taken.size(), 52U);
  platform::HeadlessBackend b;
  b.type(keys(every)).type(kEnter);
  std::string paper;
  b.at_wait([&paper](const platform::Screen& s) { paper = row_text(s, 10); });
  EXPECT_EQ(printed(Charset::latin1, b), latin1 + blanks(28) + "\r\n");
  EXPECT_EQ(paper, taken + blanks(28));
}

}  // namespace
}  // namespace kelvaro::test
