// Video mode, cursor, attribute mapping and whole-screen copies.

#include "platform/headless.hpp"
#include "tests/kit/kit_fixture.hpp"

namespace kit_test {
namespace {

TEST_F(KitTest, VideoInitTakesMonochromeFromTheBackend) {
  videoinit();
  EXPECT_FALSE(_vinfo.mono);  // no backend
  for (bool mono : {true, false}) {
    kelvaro::platform::HeadlessBackend backend({.mono = mono});
    kelvaro::platform::set_backend(&backend);
    videoinit();
    kelvaro::platform::set_backend(nullptr);
    EXPECT_EQ(_vinfo.mono, mono);
    EXPECT_EQ(_vinfo.mapattr, mono);
  }
}

TEST_F(KitTest, CursorPositionVisibilityAndShape) {
  gotoxy_(12, 49);
  int row = -1, col = -1;
  readcur(row, col);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 49);
  // A place off the screen puts the cursor on the nearest edge.
  gotoxy_(-1, 80);
  readcur(row, col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 79);
  gotoxy_(25, -1);
  readcur(row, col);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(col, 0);

  hidecur();
  EXPECT_FALSE(scr().cursor.visible);
  showcur();
  EXPECT_TRUE(scr().cursor.visible);

  hidecur();
  lgcursor();
  int start = -1, end = -1;
  getcursz(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 7);
  EXPECT_TRUE(scr().cursor.visible);

  hidecur();
  smcursor();
  getcursz(start, end);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 7);
  EXPECT_TRUE(scr().cursor.visible);

  setcursz(2, 5);
  getcursz(start, end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 5);
  EXPECT_EQ(row, scr().cursor.row);  // the shape leaves the place alone

  // A hidden cursor's shape carries its hiding, so putting a saved shape back
  // also hides or shows the cursor again.
  hidecur();
  getcursz(start, end);
  EXPECT_EQ(start, 2 | kHiddenShape);
  showcur();
  setcursz(start, end);
  EXPECT_FALSE(scr().cursor.visible);
  EXPECT_EQ(scr().cursor.start, 2);
  setcursz(2, 5);
  EXPECT_TRUE(scr().cursor.visible);
}

struct AttrCase {
  int attr;
  int mapped_colour, mapped_mono;
  int reversed_colour, reversed_mono;
};

class AttrTest : public KitTest, public ::testing::WithParamInterface<AttrCase> {};

TEST_P(AttrTest, MapAndReverseInBothModes) {
  const AttrCase& a = GetParam();
  EXPECT_EQ(mapattr(a.attr), a.mapped_colour);
  EXPECT_EQ(revsattr(a.attr), a.reversed_colour);
  _vinfo.mono = _vinfo.mapattr = true;
  EXPECT_EQ(mapattr(a.attr), a.mapped_mono);
  EXPECT_EQ(revsattr(a.attr), a.reversed_mono);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AttrTest,
    ::testing::Values(
        // The monochrome attributes map to themselves.
        AttrCase{0x07, 0x07, 0x07, 0x70, 0x70}, AttrCase{0x0F, 0x0F, 0x0F, 0x78, 0x70},
        AttrCase{0x70, 0x70, 0x70, 0x07, 0x07}, AttrCase{0x87, 0x87, 0x87, 0xF0, 0xF0},
        AttrCase{0x8F, 0x8F, 0x8F, 0xF8, 0xF0}, AttrCase{0xF0, 0xF0, 0xF0, 0x87, 0x87},
        // Background brighter than foreground: reverse.
        AttrCase{0x78, 0x78, 0x70, 0x0F, 0x0F}, AttrCase{0x74, 0x74, 0x70, 0x47, 0x07},
        AttrCase{0x71, 0x71, 0x70, 0x17, 0x07}, AttrCase{0x61, 0x61, 0x70, 0x16, 0x07},
        AttrCase{0xC1, 0xC1, 0xF0, 0x94, 0x87},
        // Intense foreground over a darker background: intense.
        AttrCase{0x1F, 0x1F, 0x0F, 0x79, 0x70}, AttrCase{0x4F, 0x4F, 0x0F, 0x7C, 0x70},
        AttrCase{0x08, 0x08, 0x0F, 0x08, 0x0F}, AttrCase{0x9F, 0x9F, 0x8F, 0xF9, 0xF0},
        // A light background is a bar: reverse (the ruler menu's bar).
        AttrCase{0x5E, 0x5E, 0x70, 0x6D, 0x70}, AttrCase{0x3F, 0x3F, 0x70, 0x7B, 0x70},
        // Yellow is a dialog's plain text, beside white as its emphasis (help
        // text and its cross-references; the menu's items).
        AttrCase{0x4E, 0x4E, 0x07, 0x6C, 0x70}, AttrCase{0x1E, 0x1E, 0x07, 0x69, 0x70},
        // Blue and light cyan: underline (the menu's quick-select letters).
        AttrCase{0x1B, 0x1B, 0x01, 0x39, 0x70}, AttrCase{0x01, 0x01, 0x01, 0x10, 0x70},
        AttrCase{0x09, 0x09, 0x01, 0x18, 0x0F}, AttrCase{0x81, 0x81, 0x81, 0x90, 0xF0},
        // Otherwise normal.
        AttrCase{0x13, 0x13, 0x07, 0x31, 0x70}, AttrCase{0x17, 0x17, 0x07, 0x71, 0x70},
        AttrCase{0x00, 0x00, 0x07, 0x00, 0x07}, AttrCase{0x77, 0x77, 0x70, 0x77, 0x70}));

TEST_F(KitTest, MonochromeMappingIsIdempotentAndLandsOnEightAttributes) {
  _vinfo.mono = _vinfo.mapattr = true;
  for (int a = 0; a < 256; ++a) {
    const int m = mapattr(a);
    EXPECT_TRUE(m == 0x07 || m == 0x0F || m == 0x70 || m == 0x01 || m == 0x87 || m == 0x8F ||
                m == 0xF0 || m == 0x81)
        << std::hex << a << " -> " << m;
    EXPECT_EQ(mapattr(m), m) << std::hex << a;
    EXPECT_EQ(m & 0x80, a & 0x80) << std::hex << a;
  }
}

TEST_F(KitTest, MonochromeWindowsPutMappedAttributesOnScreen) {
  _vinfo.mono = _vinfo.mapattr = true;
  wopen(16, 12, 21, 67, BT_DOUBLE, 0x74, 0x1F);
  wshadow(0x78);
  wprints(0, 0, 0x13, "x");
  EXPECT_EQ(scr().at(16, 12).attr, 0x70);  // border
  EXPECT_EQ(scr().at(18, 13).attr, 0x0F);  // interior
  EXPECT_EQ(scr().at(17, 13), (Cell{'x', 0x07}));
  EXPECT_EQ(scr().at(22, 14).attr, 0x70);  // shadow
}

TEST_F(KitTest, SavedScreenAndCursorComeBack) {
  scr().cursor = {.row = 7, .col = 33, .start = 0, .end = 7, .visible = false};
  const Screen before = scr();
  std::unique_ptr<SCRSAVE> saved = ssave();
  ASSERT_NE(saved, nullptr);
  wopen(0, 0, 24, 79, BT_DOUBLE, 0x1F, 0x1F);
  showcur();
  gotoxy_(1, 1);
  smcursor();
  srestore(std::move(saved));
  EXPECT_EQ(scr(), before);
  srestore(nullptr);  // nothing saved: nothing changes
  EXPECT_EQ(scr(), before);
}

}  // namespace
}  // namespace kit_test
