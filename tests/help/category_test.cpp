// The help definition, the current category and the category stack.
#include <gtest/gtest.h>

#include "help/help.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "platform/keycodes.hpp"

namespace kelvaro::test {
namespace {

using platform::keys::kF1;

class HelpCategory : public ::testing::Test {
 protected:
  // The reset comes before the link so that each test starts with help undefined, category 0 and
  // nothing stacked, whatever the test before it left behind.
  void SetUp() override {
    help_layer_reset();
    help_layer_link();
  }
  void TearDown() override { help_layer_reset(); }
  // A writable array, not a literal: whelpdef turns the name into capitals in place, as the check
  // for "KLVO.HLP" below shows.
  char file[16] = "klvo.hlp";
};

TEST_F(HelpCategory, EverythingIsRefusedWhileHelpIsUndefined) {
  EXPECT_EQ(whelpcat(1), W_NOHLPDEF);
  EXPECT_EQ(whelppcat(1), W_NOHLPDEF);
  EXPECT_EQ(whelpush(), W_NOHLPDEF);
  EXPECT_EQ(whelpushc(3), W_NOHLPDEF);
  EXPECT_EQ(whelpop(), W_NOHLPDEF);
  EXPECT_EQ(whelpopc(), W_NOHLPDEF);
  EXPECT_EQ(whelpclr(), W_NOHLPDEF);
  EXPECT_EQ(whelpwin(1, 1, 10, 10, 0, 1), W_NOHLPDEF);
  // A null name undefines help, and with nothing defined that is refused too.
  EXPECT_EQ(whelpdef(nullptr, 0, 0, 0, 0, 0, nullptr), W_NOHLPDEF);
  EXPECT_EQ(_winfo.errno_, W_NOHLPDEF);
  // whelpcat(1) and whelpushc(3) were refused above, so neither may have left its category behind.
  EXPECT_EQ(_winfo.help, 0);
}

TEST_F(HelpCategory, DefineAttachesTheKeyAndUndefineDetachesIt) {
  ASSERT_EQ(whelpdef(file, kF1, 0x4E, 0x4E, 0x4F, 0x74, nullptr), W_NOERROR);
  EXPECT_STREQ(file, "KLVO.HLP");
  ASSERT_NE(_kbinfo.hot_key_list, nullptr);
  EXPECT_EQ(_kbinfo.hot_key_list->key, kF1);
  EXPECT_EQ(_kbinfo.hot_key_list->return_key, 0);
  ASSERT_NE(_winfo.helpptr, nullptr);
  EXPECT_EQ(_winfo.helpptr->winattr, 0x4E);
  EXPECT_EQ(_winfo.helpptr->srow, 3);
  EXPECT_EQ(_winfo.helpptr->ecol, 71);
  // Category 7 and the pushed 9 give the undefine something to clear; without them the zero
  // expected below would prove nothing.
  whelpcat(7);
  whelpushc(9);
  EXPECT_EQ(whelpdef(nullptr, 0, 0, 0, 0, 0, nullptr), W_NOERROR);
  EXPECT_EQ(_kbinfo.hot_key_list, nullptr);
  EXPECT_EQ(_winfo.helpptr, nullptr);
  EXPECT_EQ(_winfo.help, 0);
}

TEST_F(HelpCategory, StackOverflowUnderflowAndThePops) {
  ASSERT_EQ(whelpdef(file, kF1, 0x4E, 0x4E, 0x4F, 0x74, nullptr), W_NOERROR);
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(whelpushc(i), W_NOERROR) << i;
  EXPECT_EQ(whelpushc(21), W_HLPSTKOV);
  // ptr is the index of the top entry: twenty pushes leave it at 19, and the refused push of 21
  // must not move it.
  EXPECT_EQ(_winfo.helpptr->ptr, 19);
  EXPECT_EQ(whelpop(), W_NOERROR);
  EXPECT_EQ(_winfo.help, 20);
  EXPECT_EQ(whelpopc(), W_NOERROR);  // drops 19 without making it current
  EXPECT_EQ(_winfo.help, 20);
  EXPECT_EQ(whelpop(), W_NOERROR);
  EXPECT_EQ(_winfo.help, 18);
  EXPECT_EQ(whelpclr(), W_NOERROR);
  // Seventeen entries, 1 to 17, were still stacked here. whelpclr drops them and the current
  // category together, so both pops that follow underflow.
  EXPECT_EQ(_winfo.help, 0);
  EXPECT_EQ(whelpop(), W_HLPSTKUN);
  EXPECT_EQ(whelpopc(), W_HLPSTKUN);
}

TEST_F(HelpCategory, WhelpcatSetsTheWindowsCategoryAndWhelpopDoesNot) {
  ASSERT_EQ(whelpdef(file, kF1, 0x4E, 0x4E, 0x4F, 0x74, nullptr), W_NOERROR);
  wopen(2, 2, 10, 40, BT_SINGLE, 0x1F, 0x1F);
  EXPECT_EQ(whelpcat(10), W_NOERROR);
  EXPECT_EQ(_winfo.active->help, 10);
  EXPECT_EQ(whelppcat(11), W_NOERROR);  // pushes 10
  EXPECT_EQ(_winfo.help, 11);
  EXPECT_EQ(_winfo.active->help, 11);
  EXPECT_EQ(whelpop(), W_NOERROR);
  EXPECT_EQ(_winfo.help, 10);
  // The pop changes the current category alone. The window keeps the 11 that whelppcat gave it, so
  // the two differ from here on.
  EXPECT_EQ(_winfo.active->help, 11);
}

// Help undefined and defined again starts afresh: no category, nothing
// stacked from before.
TEST_F(HelpCategory, DefinedAgainHelpStartsWithAnEmptyStack) {
  ASSERT_EQ(whelpdef(file, kF1, 0x4E, 0x4E, 0x4F, 0x74, nullptr), W_NOERROR);
  whelpcat(7);
  whelpushc(9);
  whelpushc(8);
  ASSERT_EQ(whelpdef(nullptr, 0, 0, 0, 0, 0, nullptr), W_NOERROR);
  ASSERT_EQ(whelpdef(file, kF1, 0x4E, 0x4E, 0x4F, 0x74, nullptr), W_NOERROR);
  EXPECT_EQ(_winfo.help, 0);
  // -1 is the empty stack, since ptr is the index of the top entry and 0 would mean one entry.
  EXPECT_EQ(_winfo.helpptr->ptr, -1);
  EXPECT_EQ(whelpop(), W_HLPSTKUN);
  EXPECT_EQ(_winfo.help, 0);
}

}  // namespace
}  // namespace kelvaro::test
