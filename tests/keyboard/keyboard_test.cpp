// The key reader, hot keys, the pending-key queue and the mouse as keys.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "kit/menu.hpp"
#include "platform/keycodes.hpp"
#include "platform/screen.hpp"
#include "tests/keyboard/keyboard_fixture.hpp"
#include "tests/support/scan_code_table.hpp"
#include "tests/support/test_clock.hpp"

namespace kelvaro::test {
namespace {

using namespace kelvaro::platform::keys;

int runs = 0;
void count_run() {
  ++runs;
}
void queue_three_blanks() {
  kbputs("   ");
}

// The rule drawn from the keyboard itself: a printable character has the key
// that types it, shifted or not; a control character the key that types it
// with Ctrl, that of the character 0x40 above it, but ESC has the Esc key;
// DEL has Backspace. (The table that scancode gives is checked entry by entry
// against the hand-written one where it is kept, in the platform's tests.)
TEST(ScanCode, FollowsTheKeyboardRule) {
  for (int c = 0x20; c < 0x7F; ++c) {
    ASSERT_NE(key_that_types(static_cast<char>(c)), -1) << "no key for " << char(c);
    EXPECT_EQ(scancode(c), key_that_types(static_cast<char>(c))) << char(c);
  }
  for (int c = 0; c < 0x20; ++c) {
    const int expected = c == 0x1B ? 0x01 : key_that_types(static_cast<char>(c + 0x40));
    EXPECT_EQ(scancode(c), expected) << "control character " << c;
  }
  EXPECT_EQ(scancode('1'), 0x02);
  EXPECT_EQ(scancode('0'), 0x0B);
  EXPECT_EQ(scancode('a'), 0x1E);
  EXPECT_EQ(scancode('A'), 0x1E);
  EXPECT_EQ(scancode(0x7F), 0x0E);
  EXPECT_EQ(scancode(-1), 0);
  EXPECT_EQ(scancode(128), 0);
}

class Queue : public KeyTest {};

TEST_F(Queue, KbputsGivesEachCharacterItsKey) {
  struct Case {
    const char* text;
    std::uint16_t key;
  };
  const std::vector<Case> cases = {
      {" ", 0x3920}, {"a", 0x1E61},  {"A", 0x1E41},  {"1", 0x0231},    {"!", 0x0221},
      {"~", 0x297E}, {"\r", 0x320D}, {"\t", 0x1709}, {"\xE9", 0x00E9}, {"\x7F", 0x0E7F},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(kbputs(c.text), 0);
    EXPECT_EQ(getxch(), c.key) << "text " << int(static_cast<unsigned char>(c.text[0]));
    EXPECT_EQ(_kbinfo.key_source, 1);
  }
  EXPECT_EQ(kbputs(""), 0);
  EXPECT_EQ(_kbinfo.queue_head, nullptr);
}

TEST_F(Queue, QueuedKeysComeFirstInOrderAndAreNeverHot) {
  runs = 0;
  setonkey(kCtrlR, count_run, 0);
  backend.type('k');
  kbput(0x1E41);
  kbput(kCtrlR);
  kbput(0x3042);
  EXPECT_EQ(getxch(), 0x1E41);
  EXPECT_EQ(getxch(), kCtrlR);
  EXPECT_EQ(_kbinfo.key_source, 1);
  EXPECT_EQ(getxch(), 0x3042);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(getxch(), 'k');
  EXPECT_EQ(_kbinfo.key_source, 0);
}

TEST_F(Queue, KbclearEmptiesTheQueue) {
  kbclear();
  kbputs("abc");
  kbclear();
  EXPECT_EQ(_kbinfo.queue_head, nullptr);
  backend.type('z');
  EXPECT_EQ(getxch(), 'z');
}

// With no memory left for a key, kbput and kbputs say so and queue nothing,
// and setonkey says so and attaches nothing.
// The child fills its address space, kept small for it, to the last block a
// key would fit in; the sanitizers' allocators stop the program at that.
TEST_F(Queue, AKeyWithNoMemoryLeftForItIsToldAndNotQueued) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators end the run when memory runs out";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  GTEST_SKIP() << "the sanitizers' allocators end the run when memory runs out";
#endif
#endif
  ASSERT_EQ(kbput(0x1E61), 0);
  EXPECT_EXIT(
      {
        rlimit room{};
        (void)::getrlimit(RLIMIT_AS, &room);
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
          if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
          (void)std::fclose(statm);
        }
        room.rlim_cur = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE)) + (16U << 20);
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &room) != 0) ::_exit(2);
        // Each block holds the one taken before it, so nothing is freed.
        void* taken = nullptr;
        for (std::size_t size = std::size_t{1} << 20; size >= sizeof(void*); size /= 2) {
          while (void* block = ::operator new(size, std::nothrow)) {
            *static_cast<void**>(block) = taken;
            taken = block;
          }
        }
        const bool told = kbput(0x3062) == 1 && kbputs("c") == 1;
        const bool queued_alone = _kbinfo.queue_head != nullptr &&
                                  _kbinfo.queue_head->key == 0x1E61 &&
                                  _kbinfo.queue_head->next == nullptr;
        // A hot key is told too (1), and not attached.
        hot_key_entry* const hot_keys = _kbinfo.hot_key_list;
        const bool hot_key_told =
            setonkey(0x1111, count_run, 0) == 1 && _kbinfo.hot_key_list == hot_keys;
        ::_exit(told && queued_alone && hot_key_told ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  kbclear();
}

// Where the key reader takes its next key: the keys the program queued for
// itself first, then its key source (the rest of a paste being flowed), then
// the terminal. The filter sees the key source's keys as pasted, as it does
// the terminal's pasted keys; the keys of the queue and of the source are
// never hot keys.
class KeySources : public KeyTest {
 protected:
  void SetUp() override {
    KeyTest::SetUp();
    filtered.clear();
    source.clear();
    runs = 0;
    setkeyfilter(note);
  }

  // What the filter saw, but the ends of pastes: each key and whether it was
  // pasted.
  static std::uint16_t note(std::uint16_t key, bool pasted) {
    if (key != kPasteEnd) filtered.emplace_back(key, pasted);
    return key;
  }
  static std::uint16_t from_source() {
    if (source.empty()) return 0;
    const std::uint16_t key = source.front();
    source.erase(source.begin());
    return key;
  }

  static std::vector<std::pair<std::uint16_t, bool>> filtered;
  static std::vector<std::uint16_t> source;
};

std::vector<std::pair<std::uint16_t, bool>> KeySources::filtered;
std::vector<std::uint16_t> KeySources::source;

TEST_F(KeySources, QueueFirstThenTheKeySourceThenTheTerminal) {
  setonkey(kTab, count_run, 0);
  setkeysource(from_source);
  source = {0x1E61, kTab};
  kbput(0x3062);
  kbput(kTab);
  backend.paste("c").type('d');
  std::vector<std::uint16_t> got(6);
  for (std::uint16_t& key : got) key = getxch();
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0x3062, kTab, 0x1E61, kTab, 0x2E63, 'd'}));
  EXPECT_EQ(runs, 0);
  const std::vector<std::pair<std::uint16_t, bool>> pasted = {
      {0x3062, false}, {kTab, false}, {0x1E61, true}, {kTab, true}, {0x2E63, true}, {'d', false}};
  EXPECT_EQ(filtered, pasted);
}

// While keys are held (the printer box is up), pasted keys are not read;
// once they are no longer held, the held ones come first, in order and as
// pasted, before anything typed after them.
TEST_F(KeySources, HeldPastedKeysComeNextInOrderAndAsPasted) {
  TestClock clock;
  kbhold(KeyHold{});
  backend.paste("xy").type_after(platform::kTypingRunMs, 'z');
  EXPECT_EQ(getxch(), 'z');
  kbrelease();
  backend.type('w');
  std::vector<std::uint16_t> got(3);
  for (std::uint16_t& key : got) key = getxch();
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0x2D78, 0x1579, 'w'}));
  const std::vector<std::pair<std::uint16_t, bool>> pasted = {
      {'z', false}, {0x2D78, true}, {0x1579, true}, {'w', false}};
  EXPECT_EQ(filtered, pasted);
}

// An idle function runs while no key is waiting, and the key that comes
// meanwhile is read as soon as it is there. (The headless terminal's key
// comes when the third run waits for it.)
int idle_runs = 0;
void wait_on_the_third_idle_run() {
  if (++idle_runs == 3) platform::wait_input();
}

TEST_F(KeySources, AnIdleFunctionRunsUntilAKeyIsWaiting) {
  idle_runs = 0;
  _kbinfo.idle_func = wait_on_the_third_idle_run;
  backend.type('k');
  EXPECT_EQ(getxch(), 'k');
  EXPECT_EQ(idle_runs, 3);
  _kbinfo.idle_func = nullptr;
}

class HotKeys : public KeyTest {};

TEST_F(HotKeys, ReturnKeysAndKeysQueuedInsideTheFunction) {
  runs = 0;
  setonkey(kF1, count_run, 0);
  setonkey(0x3C00, count_run, kEsc);
  setonkey(kTab, queue_three_blanks, 0);
  backend.type({kF1, 'x', 0x3C00, kTab, 'y'});
  EXPECT_EQ(getxch(), 'x');  // F1 ran and read on
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(getxch(), kEsc);  // F2 ran and gave its return key
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(getxch(), kSpace);  // Tab's blanks come from the same call
  EXPECT_EQ(getxch(), kSpace);
  EXPECT_EQ(getxch(), kSpace);
  EXPECT_EQ(getxch(), 'y');
}

TEST_F(HotKeys, AttachReplaceDetach) {
  EXPECT_EQ(setonkey(0x1111, count_run, 5), 0);
  EXPECT_EQ(setonkey(0x2222, count_run, 0), 0);
  EXPECT_EQ(_kbinfo.hot_key_list->key, 0x2222);  // a new entry comes first
  EXPECT_EQ(setonkey(0x1111, queue_three_blanks, 9), 0);
  hot_key_entry* e = _kbinfo.hot_key_list->next;
  EXPECT_EQ(e->func, &queue_three_blanks);
  EXPECT_EQ(e->return_key, 5);  // the first return key stays
  EXPECT_EQ(setonkey(0x3333, nullptr, 0), 2);
  EXPECT_EQ(setonkey(0x2222, nullptr, 0), 0);
  EXPECT_EQ(_kbinfo.hot_key_list->key, 0x1111);
  EXPECT_EQ(_kbinfo.hot_key_list->prev, nullptr);
}

TEST_F(HotKeys, ChgonkeyPutsTheListAsideAndBack) {
  runs = 0;
  setonkey(kF1, count_run, 0);
  hot_key_entry* saved = chgonkey(nullptr);
  ASSERT_NE(saved, nullptr);
  backend.type({kF1, kF1, 'x'});
  EXPECT_EQ(getxch(), kF1);
  EXPECT_EQ(runs, 0);
  freonkey();  // an empty list: nothing happens
  chgonkey(saved);
  EXPECT_EQ(getxch(), 'x');
  EXPECT_EQ(runs, 1);
}

TEST_F(HotKeys, HookCallKeepsCursorAndCurrentMenu) {
  static _menu other;
  setonkey(
      kF1,
      [] {
        gotoxy_(1, 2);
        hidecur();
        setcursz(0, 7);
        _winfo.menu = &other;
      },
      0);
  _menu mine;
  _winfo.menu = &mine;
  gotoxy_(12, 30);
  smcursor();
  backend.type({kF1, 'q'});
  EXPECT_EQ(getxch(), 'q');
  EXPECT_EQ(_winfo.menu, &mine);
  int row = 0, col = 0, start = 0, end = 0;
  readcur(row, col);
  getcursz(start, end);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 30);
  EXPECT_EQ(start, platform::kUnderlineStart);
  EXPECT_EQ(end, platform::kUnderlineEnd);
  EXPECT_TRUE(platform::screen().cursor.visible);
}

TEST_F(HotKeys, MenuSearchOrder) {
  static std::string ran;
  // head: [a(K, no select) -> sub: [c(K, NOSEL, select)]] , b(K, select)
  //   -> sub2: [d(L, select), e(none, select)]
  _item c{};
  c.hotkey = 0x2500;
  c.fmask = M_NOSEL;
  c.select = [] { ran += "c"; };
  _menu sub{};
  sub.item = &c;
  _item b{};
  b.hotkey = 0x2500;
  b.select = [] { ran += "b"; };
  _item a{};
  a.hotkey = 0x2500;
  a.child = &sub;
  a.defined_before = &b;
  _item d{};  // found in a sub-menu before the next item
  d.hotkey = 0x2600;
  d.select = [] { ran += "d"; };
  _item e{};  // no hot key: its 0 is no key's
  e.select = [] { ran += "e"; };
  d.defined_before = &e;
  _menu sub2{};
  sub2.item = &d;
  b.child = &sub2;
  _menu head{};
  head.item = &a;
  _winfo.cmenu = &head;

  ran.clear();
  backend.type({0x2500, 0x2600, 0, 'z'});
  EXPECT_EQ(getxch(), 0);  // 0 is never searched
  EXPECT_EQ(ran, "bd");
  EXPECT_EQ(getxch(), 'z');
  _winfo.cmenu = nullptr;
  backend.type(0x2500);
  EXPECT_EQ(getxch(), 0x2500);
}

class MouseKeys : public KeyTest {
 protected:
  MouseKeys() : KeyTest(platform::HeadlessBackend::Options{.mouse = true}) {}
  void SetUp() override {
    KeyTest::SetUp();
    ASSERT_NE(msinit(), 0);
    mssupport(3);
  }
};

TEST_F(MouseKeys, PointerLeavingTheHomeBoxGivesArrows) {
  struct Case {
    int row, col;
    std::uint16_t key;  // 0: none
  };
  const std::vector<Case> cases = {
      {10, 40, kUp},
      {14, 50, kDown},
      {12, 36, kLeft},
      {12, 44, kRight},
      // The home box's four corners: rows 11 to 13, columns 37 to 43.
      {11, 43, 0},
      {11, 37, 0},
      {13, 37, 0},
      {13, 43, 0},
  };
  for (const Case& c : cases) {
    // A fresh driver: its first report only tells where the real pointer is.
    mouse_reset();
    ASSERT_NE(msinit(), 0);
    mssupport(3);
    backend.mouse_move(30, 60);
    backend.mouse_move(30 + c.row - 12, 60 + c.col - 40);
    backend.type('k');
    std::uint16_t got = getxch();
    if (c.key != 0) {
      EXPECT_EQ(got, c.key) << c.row << "," << c.col;
      EXPECT_EQ(_kbinfo.key_source, 2);
      EXPECT_EQ(getxch(), 'k');
    } else {
      EXPECT_EQ(got, 'k') << c.row << "," << c.col;
    }
  }
}

// Before anything places it, and before a report has told where the real
// pointer is, the pointer stands on a cell of the screen, no button down.
TEST_F(MouseKeys, ThePointerStandsOnTheScreenBeforeItIsPlaced) {
  int buttons = -1;
  int row = -1;
  int col = -1;
  msstatus(buttons, row, col);
  EXPECT_TRUE(row >= 0 && row < platform::kRows) << row;
  EXPECT_TRUE(col >= 0 && col < platform::kCols) << col;
  EXPECT_EQ(buttons, 0);
}

TEST_F(MouseKeys, ClicksAreEnterAndEsc) {
  backend.click(MS_LEFT);
  EXPECT_EQ(getxch(), kEnter);
  EXPECT_EQ(_kbinfo.key_source, 2);
  backend.click(MS_RIGHT);
  EXPECT_EQ(getxch(), kEsc);
}

// A support level is kept within 0 to 3; 0 turns the mouse off for good, so
// that no level asked for later turns it on again.
TEST_F(MouseKeys, SupportLevelsAreKeptWithinZeroToThree) {
  struct Case {
    int asked;
    int level;
  };
  for (const Case& c : {Case{4, 3}, Case{3, 3}, Case{2, 2}, Case{1, 1}, Case{-1, 0}}) {
    mssupport(c.asked);
    EXPECT_EQ(_mouse, c.level) << c.asked;
  }
  mssupport(3);
  EXPECT_EQ(_mouse, 0);
  backend.click(MS_LEFT);
  backend.type('k');
  EXPECT_EQ(getxch(), 'k');  // the click is no Enter now
}

// The mouse has three buttons: any other number has never been released.
TEST_F(MouseKeys, NoButtonButTheThreeIsEverReleased) {
  backend.click(MS_LEFT);
  EXPECT_EQ(getxch(), kEnter);
  for (const int button : {-1, 3}) {
    int row = -1;
    int col = -1;
    EXPECT_EQ(msbreles(button), 0) << button;
    EXPECT_EQ(msbrelpos(button, row, col), 0) << button;
  }
  int row = -1;
  int col = -1;
  EXPECT_EQ(msbrelpos(MS_LEFT, row, col), 1);
}

// A button's release cell is told only for a release since the buttons were
// last cleared: before any, and again after msbclear, there is none.
TEST_F(MouseKeys, AReleaseCellOnlyForAReleaseSinceTheButtonsWereCleared) {
  int row = -1;
  int col = -1;
  for (const int button : {MS_LEFT, MS_RIGHT, MS_MIDDLE})
    EXPECT_EQ(msbrelpos(button, row, col), 0) << button;
  backend.click(MS_LEFT);
  EXPECT_EQ(getxch(), kEnter);
  EXPECT_EQ(msbrelpos(MS_LEFT, row, col), 1);
  EXPECT_EQ(msbrelpos(MS_RIGHT, row, col), 0);
  msbclear();
  EXPECT_EQ(msbrelpos(MS_LEFT, row, col), 0);
}

TEST_F(MouseKeys, HotKeyWhileAMenuWaits) {
  runs = 0;
  setonkey(kF1, count_run, 0);
  _kbinfo.menu_waiting = 1;
  backend.type(kF1);
  EXPECT_EQ(getxch(), 0);
  EXPECT_EQ(runs, 1);
  mssupport(1);
  backend.type({kF1, 'b'});
  EXPECT_EQ(getxch(), 'b');
  EXPECT_EQ(runs, 2);
}

TEST_F(MouseKeys, WaitkeyEndsOnlyOnClickOrKeyboard) {
  backend.mouse_move(12, 40);  // the first report tells where the real pointer is
  backend.mouse_move(5, 40);   // an arrow made by the mouse is dropped
  backend.click(MS_LEFT);
  EXPECT_EQ(waitkey(), 0x0D);
  backend.mouse_move(20, 40);
  backend.click(MS_RIGHT);
  EXPECT_EQ(waitkey(), 0x1B);
  backend.type('q');
  EXPECT_EQ(waitkey(), 'q');
}

// A box that waits with waitkey while a menu waits too (opened from a hot key
// of the menu's wait, with the mouse taken by menus): a hot key run in it, for
// which the key reader hands the menu 0, does not end the wait; the key typed
// after it does.
TEST_F(MouseKeys, WaitkeyReadsOnAfterAHotKeyWhileAMenuWaits) {
  runs = 0;
  setonkey(kF1, count_run, 0);
  _kbinfo.menu_waiting = 1;
  backend.type({kF1, 'q'});
  EXPECT_EQ(waitkey(), 'q');
  EXPECT_EQ(runs, 1);
  _kbinfo.menu_waiting = 0;
}

int wheel_row = -1;
void note_wheel_row() {
  int col = 0;
  ++runs;
  if (mswheelpos(wheel_row, col) == 0) wheel_row = -1;
}

TEST_F(MouseKeys, AWheelNotchIsAKeyOnlyToAHotKey) {
  // Without a hot key for it, a notch is dropped and the wait goes on.
  backend.mouse_move(12, 40);
  backend.mouse_move(12, 41);  // inside the home box: no arrow
  backend.wheel(-1);
  backend.wheel(1);
  backend.type('k');
  EXPECT_EQ(getxch(), 'k');
  // With one, its function runs in the key's place, and knows where the
  // pointer was; notches come one by one, up before down as turned.
  runs = 0;
  setonkey(kWheelUp, note_wheel_row, 0);
  setonkey(kWheelDown, count_run, 0);
  backend.mouse_move(5, 41);
  backend.wheel(-2);
  backend.wheel(1);
  backend.type('z');
  EXPECT_EQ(getxch(), kUp);  // the move itself is an arrow, as ever
  EXPECT_EQ(getxch(), 'z');
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(wheel_row, 5);
}

// Clicks are no typing. A hot key run while a box waits ends the run of
// typing, so that the key after it is judged as after a pause; the clicks
// that answer the box and come after it do not bring that run back: the next
// box, with nothing typed since, rings no bell.
TEST_F(MouseKeys, ClicksAfterAHotKeyInABoxAreNoRunOfTyping) {
  TestClock clock;
  runs = 0;
  setonkey(kF1, count_run, 0);
  kbhold(KeyHold{.bell = true});
  backend.type_after(platform::kTypingRunMs, kF1);
  backend.click(MS_RIGHT);
  EXPECT_EQ(getxch(), kEsc);  // F1 ran; the click answers
  EXPECT_EQ(runs, 1);
  kbrelease();
  backend.click(MS_LEFT);
  EXPECT_EQ(getxch(), kEnter);
  kbhold(KeyHold{.bell = true});
  backend.click(MS_LEFT);
  EXPECT_EQ(getxch(), kEnter);
  kbrelease();
  EXPECT_TRUE(backend.bells().empty());
}

class Waitkey : public KeyTest {};

TEST_F(Waitkey, DiscardsTypeAheadButNotTheQueue) {
  backend.type_ahead({'x', 'a', 'b'});
  backend.type('c');
  EXPECT_EQ(getxch(), 'x');
  EXPECT_EQ(waitkey(), 'c');  // a and b were typed ahead
  kbput(0x1E61);
  EXPECT_EQ(waitkey(), 'a');
  backend.type(kF1);
  EXPECT_EQ(waitkey(), 0);
}

}  // namespace
}  // namespace kelvaro::test
