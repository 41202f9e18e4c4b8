// Each layer's reset puts that layer and every layer below it back to their
// start, whatever they hold: windows, a menu defined and not read, the mouse,
// the calls that link the kit to the layers above, queued keys, hot keys and
// the help definition. (A menu tree left behind by
// a reset in the wrong order shows as a leak under the sanitizers.)
#include <gtest/gtest.h>

#include "help/help.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "kit/mouse.hpp"
#include "kit/upcalls.hpp"
#include "tests/help/help_fixture.hpp"

namespace kelvaro::test {
namespace {

void nothing() {}

class LayerReset : public HelpTest {
 protected:
  LayerReset() : HelpTest(platform::HeadlessBackend::Options{.mouse = true}) {}

  // Something held in every layer.
  void hold_something_everywhere() {
    help_layer_link();
    define_help_and_open_window();
    ASSERT_NE(wopen(5, 5, 10, 30, BT_SINGLE, 0x07, 0x07), 0);
    ASSERT_EQ(wmenubeg(2, 27, 7, 52, BT_DOUBLE, 0x03, 0x13, nullptr), W_NOERROR);
    wmenuitem(0, 0, " One", 'O', 1, 0, nullptr, 0, 0);
    ASSERT_EQ(wmenuend(1, M_VERT, 25, 0, 0x1E, 0x1B, 0x1F, 0x5E), W_NOERROR);
    ASSERT_NE(msinit(), 0);
    mssupport(3);
    ASSERT_EQ(kbput(kEnter), 0);
    ASSERT_EQ(setonkey(kTab, nothing, 0), 0);
    ASSERT_NE(_winfo.helpptr, nullptr);
  }

  static void expect_kit_at_its_start() {
    EXPECT_EQ(_winfo.active, nullptr);
    EXPECT_EQ(_winfo.hidden, nullptr);
    EXPECT_EQ(_winfo.total, 0);
    EXPECT_EQ(_winfo.cmenu, nullptr);
    EXPECT_EQ(_winfo.menu, nullptr);
    EXPECT_EQ(_mouse, 0);
    EXPECT_EQ(kit_upcalls.read_menu_key, nullptr);
    EXPECT_EQ(kit_upcalls.help_push, nullptr);
    EXPECT_EQ(kit_upcalls.help_pop, nullptr);
  }
  static void expect_keyboard_at_its_start() {
    EXPECT_EQ(_kbinfo.queue_head, nullptr);
    EXPECT_EQ(_kbinfo.hot_key_list, nullptr);
  }
};

TEST_F(LayerReset, EachPutsItsLayerAndEveryLayerBelowBack) {
  struct Case {
    const char* name;
    void (*reset)();
    bool keyboard;  // the key layer is under it
    bool help;
  };
  const Case cases[] = {
      {"kit", kit_layer_reset, false, false},
      {"keyboard", keyboard_layer_reset, true, false},
      {"help", help_layer_reset, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold_something_everywhere();
    c.reset();
    expect_kit_at_its_start();
    if (c.keyboard) expect_keyboard_at_its_start();
    if (c.help) {
      EXPECT_EQ(_winfo.helpptr, nullptr);
      EXPECT_EQ(whelpcat(1), W_NOHLPDEF);
    }
    help_layer_reset();
  }
}

}  // namespace
}  // namespace kelvaro::test
