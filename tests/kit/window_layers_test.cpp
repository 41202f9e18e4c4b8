// What windows give back of the screen when their shadows are renewed, when
// hidden windows come back in another order than they went, and when a
// window is scrolled by more lines than it has.

#include <vector>

#include "tests/kit/kit_fixture.hpp"

namespace kit_test {
namespace {

// Where a window's shadow falls: the two columns right of it from its second
// row down, and the row below it from its third column to two past its right
// edge.
bool in_shadow(int r, int c, int srow, int scol, int erow, int ecol) {
  return (r > srow && r <= erow && (c == ecol + 1 || c == ecol + 2)) ||
         (r == erow + 1 && c >= scol + 2 && c <= ecol + 2);
}

TEST_F(KitTest, ANewShadowReplacesTheOldOneAndClosingGivesBackTheScreen) {
  const Screen before = scr();
  wopen(5, 10, 9, 30, BT_SINGLE, 0x1F, 0x1F);
  ASSERT_EQ(wshadow(0x08), W_NOERROR);
  ASSERT_EQ(wshadow(0x70), W_NOERROR);
  for (int r = 0; r < kelvaro::platform::kRows; ++r) {
    for (int c = 0; c < kelvaro::platform::kCols; ++c) {
      if (r >= 5 && r <= 9 && c >= 10 && c <= 30) continue;
      Cell want = before.at(r, c);
      if (in_shadow(r, c, 5, 10, 9, 30)) want.attr = 0x70;
      EXPECT_EQ(scr().at(r, c), want) << "row " << r << " col " << c;
    }
  }
  // Hidden and shown again, the window brings the new shadow along.
  whide();
  EXPECT_EQ(scr(), before);
  wunhide(0);
  EXPECT_EQ(scr().at(10, 20).attr, 0x70);
  wclose();
  EXPECT_EQ(scr(), before);
}

// Opens three windows side by side (so that each covers only the pattern) and
// hides them all, the last opened hidden first.
std::vector<int> three_hidden() {
  std::vector<int> handles;
  for (int i = 0; i < 3; ++i) {
    handles.push_back(wopen(2, 2 + 20 * i, 6, 15 + 20 * i, BT_SINGLE, 0x1F, 0x1F));
    wprints(0, 0, 0x1F, i == 0 ? "first" : i == 1 ? "second" : "third");
  }
  for (int i = 0; i < 3; ++i) whide();
  return handles;
}

TEST_F(KitTest, AWindowShownAgainByHandleLeavesTheOthersHiddenInTheirOrder) {
  const Screen before = scr();
  const std::vector<int> h = three_hidden();  // hidden: first (last), second, third
  EXPECT_EQ(scr(), before);

  // The middle one of the hidden list comes back by its handle.
  ASSERT_EQ(wunhide(h[1]), W_NOERROR);
  EXPECT_EQ(_winfo.active->handle, h[1]);
  EXPECT_EQ(cells_text(3, 23, 28), "second");

  // The others still come back one by one, the one hidden last first, and
  // then none is left.
  ASSERT_EQ(wunhide(0), W_NOERROR);
  EXPECT_EQ(_winfo.active->handle, h[0]);
  ASSERT_EQ(wunhide(0), W_NOERROR);
  EXPECT_EQ(_winfo.active->handle, h[2]);
  EXPECT_EQ(wunhide(0), W_NOACTIVE);
  EXPECT_EQ(_winfo.hidden, nullptr);
  EXPECT_EQ(cells_text(3, 3, 7), "first");
  EXPECT_EQ(cells_text(3, 43, 47), "third");

  // Three windows are shown, each once: closing them gives the screen back.
  std::vector<int> closed;
  while (_winfo.active != nullptr) {
    closed.push_back(_winfo.active->handle);
    wclose();
  }
  EXPECT_EQ(closed, (std::vector<int>{h[2], h[0], h[1]}));
  EXPECT_EQ(_winfo.total, 0);
  EXPECT_EQ(scr(), before);
}

TEST_F(KitTest, AWindowShownAgainByHandleFromTheEndOfTheHiddenList) {
  const Screen before = scr();
  const std::vector<int> h = three_hidden();
  ASSERT_EQ(wunhide(h[2]), W_NOERROR);  // hidden first: the end of the list
  ASSERT_EQ(wunhide(0), W_NOERROR);
  EXPECT_EQ(_winfo.active->handle, h[0]);
  ASSERT_EQ(wunhide(0), W_NOERROR);
  EXPECT_EQ(_winfo.active->handle, h[1]);
  EXPECT_EQ(wunhide(0), W_NOACTIVE);
  while (_winfo.active != nullptr) wclose();
  EXPECT_EQ(scr(), before);
}

// Scrolling by as many lines as the window has rows, or more, blanks its
// interior and nothing else.
TEST_F(KitTest, ScrollingByMoreLinesThanTheWindowHasBlanksOnlyItsInterior) {
  struct Case {
    int count;
    int direction;
  };
  for (const Case& k : {Case{5, SUP}, Case{6, SUP}, Case{40, SUP}, Case{5, SDOWN}, Case{6, SDOWN},
                        Case{40, SDOWN}}) {
    SCOPED_TRACE(std::to_string(k.count) + (k.direction == SUP ? " up" : " down"));
    kit_reset();
    fill_pattern();
    // Inside rows 9-13, columns 21-39.
    wopen(8, 20, 14, 40, BT_DOUBLE, 0x1E, 0x1F);
    for (int r = 0; r < 5; ++r) wprints(r, 0, 0x4F, "some text");
    const Screen drawn = scr();
    ASSERT_EQ(wscroll(k.count, k.direction), W_NOERROR);
    for (int r = 0; r < kelvaro::platform::kRows; ++r) {
      for (int c = 0; c < kelvaro::platform::kCols; ++c) {
        const bool interior = r >= 9 && r <= 13 && c >= 21 && c <= 39;
        const Cell want = interior ? Cell{' ', 0x1F} : drawn.at(r, c);
        EXPECT_EQ(scr().at(r, c), want) << "row " << r << " col " << c;
      }
    }
  }
}

}  // namespace
}  // namespace kit_test
