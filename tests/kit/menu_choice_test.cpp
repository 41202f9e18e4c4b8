// What a menu leaves behind when it ends after an item function left a window
// open, and menus whose first and last items cannot be chosen.

#include <vector>

#include "tests/kit/menu_fixture.hpp"

namespace menu_test {
namespace {

int left_open = 0;

// Opens a window of its own and leaves it open and active.
void open_and_leave() {
  left_open = wopen(15, 0, 20, 30, BT_SINGLE, 0x07, 0x07);
}

// The ruler menu's place with Load running a function; Exit ends the menu.
void define_with_function() {
  ASSERT_EQ(wmenubeg(2, 27, 7, 52, BT_DOUBLE, 0x03, 0x13, nullptr), W_NOERROR);
  ASSERT_EQ(wmenuitem(0, 0, " Load an existing ruler", 'L', 1, 0, open_and_leave, 0, 12),
            W_NOERROR);
  ASSERT_EQ(wmenuitem(1, 0, " Exit", 'x', 4, 0, nullptr, 0, 1), W_NOERROR);
  ASSERT_EQ(wmenuend(1, M_VERT, 25, 0, 0x1E, 0x1B, 0x1F, 0x5E), W_NOERROR);
}

// However the menu ends, the window that was active before it is active
// again, also when an item function left another window on top.
TEST_F(MenuTest, TheWindowActiveBeforeTheMenuIsActiveAgainAfterIt) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> keys;
    int tag;
  };
  const std::vector<Case> cases = {
      {"Exit chosen", {kEnter, ch('x')}, 4},
      {"Exit by Enter", {kEnter, kDown, kEnter}, 4},
      {"Esc", {kEnter, kEsc}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    help_layer_reset();
    help_layer_link();
    const int base = wopen(10, 10, 13, 70, BT_SINGLE, 0x07, 0x07);
    define_with_function();
    left_open = 0;
    backend.type(c.keys.front());
    backend.at_wait([](const Screen&) {
      // The menu is back on top, over the window the function left.
      EXPECT_NE(left_open, 0);
      EXPECT_NE(_winfo.active->handle, left_open);
    });
    backend.type(std::vector<std::uint16_t>(c.keys.begin() + 1, c.keys.end()));
    EXPECT_EQ(wmenuget(), c.tag);
    ASSERT_NE(_winfo.active, nullptr);
    EXPECT_EQ(_winfo.active->handle, base);
    EXPECT_EQ(_winfo.total, 2) << "the window the function left stays open";
  }
}

// A heading that cannot be chosen first, then two items.
void define_with_heading(int initial) {
  ASSERT_EQ(wmenubeg(0, 0, 5, 20, BT_SINGLE, 0x07, 0x07, nullptr), W_NOERROR);
  wmenuitem(0, 0, "Heading", 'h', 1, M_NOSEL, nullptr, 0, 0);
  wmenuitem(1, 0, "One", 'o', 2, 0, nullptr, 0, 0);
  wmenuitem(2, 0, "Two", 't', 3, 0, nullptr, 0, 0);
  wmenuitem(3, 0, "Footer", 'f', 4, M_NOSEL, nullptr, 0, 0);
  wmenuend(initial, M_VERT, 0, 0, 0x07, 0x0F, 0x08, 0x70);
}

TEST_F(MenuTest, TheBarNeverRestsOnAnItemThatCannotBeChosen) {
  struct Case {
    const char* what;
    int initial;
    std::vector<std::uint16_t> keys;
    int tag;
  };
  const std::vector<Case> cases = {
      {"the initial tag is the heading", 1, {kEnter}, 2},
      {"the initial tag is the footer", 4, {kEnter}, 2},
      {"Home", 3, {kHome, kEnter}, 2},
      {"End", 2, {kEnd, kEnter}, 3},
      {"Up from the first that can be chosen", 2, {kUp, kEnter}, 3},
      {"Down from the last that can be chosen", 3, {kDown, kEnter}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    define_with_heading(c.initial);
    backend.type(c.keys);
    EXPECT_EQ(wmenuget(), c.tag);
  }
}

}  // namespace
}  // namespace menu_test
