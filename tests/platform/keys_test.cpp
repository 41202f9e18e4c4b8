#include "platform/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/keycodes.hpp"
#include "tests/support/scan_code_table.hpp"

namespace kelvaro::platform {
namespace {

using Keys = std::vector<std::uint16_t>;

// Mouse events as text, for readable comparisons: "press 0 12,40".
std::string describe(const MouseEvent& ev) {
  // The last branch takes whatever kind is left, so a new MouseEvent::Kind needs its own line here
  // or it would read as "wheel down".
  const char* kind = ev.kind == MouseEvent::Kind::Move      ? "move"
                     : ev.kind == MouseEvent::Kind::Press   ? "press"
                     : ev.kind == MouseEvent::Kind::Release ? "release"
                     : ev.kind == MouseEvent::Kind::WheelUp ? "wheel up"
                                                            : "wheel down";
  // The longest text, "release" with three numbers of eleven characters each, takes 44 bytes with
  // its separators and the terminating zero.
  char text[48];
  // Moves and wheel turns are written without a button, so a row in the tables says nothing about
  // the button field of such events.
  if (ev.kind != MouseEvent::Kind::Press && ev.kind != MouseEvent::Kind::Release) {
    (void)std::snprintf(text, sizeof text, "%s %d,%d", kind, ev.row, ev.col);
  } else {
    (void)std::snprintf(text, sizeof text, "%s %d %d,%d", kind, ev.button, ev.row, ev.col);
  }
  return text;
}

// Empties the key queue, oldest key first. A second call gives an empty list until more bytes are
// fed.
Keys keys_of(KeyDecoder& d) {
  Keys keys;
  while (d.has_key()) keys.push_back(d.pop_key());
  return keys;
}

// Empties the mouse queue in the same way; next_mouse fills ev and returns false once there is
// nothing left to take.
std::vector<std::string> mouse_of(KeyDecoder& d) {
  std::vector<std::string> events;
  MouseEvent ev;
  while (d.next_mouse(ev)) events.push_back(describe(ev));
  return events;
}

// Comparing these strings instead of the vectors makes a failed check print codes such as "1E61
// 3062 " in place of decimal numbers. The space at the end does no harm, as both sides are written
// by this function.
std::string hex(const Keys& keys) {
  std::string s;
  for (std::uint16_t k : keys) {
    char code[8];
    (void)std::snprintf(code, sizeof code, "%04X ", k);
    s += code;
  }
  return s;
}

// What the terminal sends, in pieces with a pause between them and after the
// last (a pause is longer than the wait for the rest of a sequence).
struct Case {
  // Printed with a failed check, which is the way to find the row in the long table.
  const char* name;
  std::vector<std::string> pieces;
  Keys keys;
  // Left empty, it demands that no mouse event came. SGR reports give the column before the row,
  // both counted from 1, while events count from 0 with the row first: "<0;41;13M" is "press 0
  // 12,40". The protocol's button 1 is the middle one and 2 the right, which the events number 2
  // and 1.
  std::vector<std::string> mouse = {};
  // The terminal's erase character. It decides which of 0x7F and 0x08 is Backspace, 0x0E08; the
  // other one becomes Ctrl-Backspace, 0x0E7F.
  std::uint8_t erase = 0x7F;
  // When false, bytes from 0x80 up give no key, so "\xc3\xa9h\xe9" leaves just the h.
  bool utf8 = true;
};

// What one run of a case gave, in the same shape as the expectations in Case.
struct Decoded {
  Keys keys;
  std::vector<std::string> mouse;
  // Set if the decoder was still waiting for more bytes after any of the pauses; expire() has to
  // settle whatever is unfinished.
  bool pending_after_pause = false;
};

Decoded decode(const Case& c, bool byte_by_byte) {
  KeyDecoder d(c.utf8, c.erase);
  d.set_mouse_decoding(true);
  Decoded out;
  for (const std::string& piece : c.pieces) {
    if (byte_by_byte) {
      for (char b : piece) d.feed(std::string_view(&b, 1));
    } else {
      d.feed(piece);
    }
    d.expire();
    out.pending_after_pause = out.pending_after_pause || d.pending();
  }
  out.keys = keys_of(d);
  out.mouse = mouse_of(d);
  return out;
}

// Takes the character first and the count second, the reverse of std::string's constructor.
std::string repeated(char c, std::size_t n) {
  return std::string(n, c);
}

// Every encoding the decoder knows, each delivered whole and byte by byte.
TEST(KeyDecoder, BytesBecomePcKeyCodes) {
  const std::string nul(1, '\0');
  const Case cases[] = {
      // Typed characters and control keys.
      {"letters", {"aZ5 ~!"}, {0x1E61, 0x2C5A, 0x0635, 0x3920, 0x297E, 0x0221}},
      {"enter", {"\r"}, {0x1C0D}},
      {"ctrl_enter", {"\n"}, {0x1C0A}},
      {"tab", {"\t"}, {0x0F09}},
      {"backspace", {"\x7f\x08"}, {0x0E08, 0x0E7F}},
      {"backspace_when_erase_is_bs", {"\x08\x7f"}, {0x0E08, 0x0E7F}, {}, 0x08},
      {"ctrl_letters",
       {"\x01\x12\x14\x15\x19\x1a"},
       {0x1E01, 0x1312, 0x1414, 0x1615, 0x1519, 0x2C1A}},
      {"ctrl_punctuation", {"\x1c\x1d\x1e\x1f"}, {0x2B1C, 0x1B1D, 0x071E, 0x0C1F}},
      {"nul", {nul}, {0x0300}},
      // ESC alone, and ESC with a key: Alt.
      {"lone_esc", {"\x1b"}, {0x011B}},
      {"esc_then_letter_after_a_pause", {"\x1b", "a"}, {0x011B, 0x1E61}},
      {"esc_twice", {"\x1b\x1b"}, {0x011B, 0x011B}},
      {"esc_three_times", {"\x1b\x1b\x1b"}, {0x011B, 0x011B, 0x011B}},
      {"alt_letter",
       {"\x1b"
        "a"
        "b"},
       {0x1E00, 0x3062}},
      {"alt_shifted_letter", {"\x1bZ"}, {0x2C00}},
      {"alt_digits",
       {"\x1b"
        "1"
        "\x1b"
        "9"
        "\x1b"
        "0"
        "\x1b!"},
       {0x7800, 0x8000, 0x8100, 0x7800}},
      {"alt_minus_equals", {"\x1b-\x1b="}, {0x8200, 0x8300}},
      {"alt_punctuation", {"\x1b;\x1b,\x1b/"}, {0x2700, 0x3300, 0x3500}},
      {"alt_space", {"\x1b "}, {0x3920}},  // the PC's Alt-Space is the space
      {"alt_enter_tab_backspace", {"\x1b\r\x1b\t\x1b\x7f"}, {0x1C00, 0xA500, 0x0E00}},
      {"alt_ctrl_letter", {"\x1b\x12"}, {0x1300}},
      {"esc_esc_letter",
       {"\x1b\x1b"
        "a"},
       {0x011B, 0x1E00}},
      {"alt_left_bracket", {"\x1b["}, {0x1A00}},
      {"alt_capital_o", {"\x1bO"}, {0x1800}},
      {"alt_capital_p", {"\x1bP"}, {0x1900}},
      {"alt_right_bracket", {"\x1b]"}, {0x1B00}},
      // xterm: CSI and SS3 letter forms, the modifier parameter.
      {"xterm_arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"xterm_home_end", {"\x1b[H\x1b[F"}, {0x4700, 0x4F00}},
      {"xterm_ss3_arrows", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"xterm_ss3_home_end", {"\x1bOH\x1bOF"}, {0x4700, 0x4F00}},
      {"xterm_ss3_f1_f4", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"xterm_ctrl_arrows",
       {"\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D"},
       {0x8D00, 0x9100, 0x7400, 0x7300}},
      {"xterm_ctrl_home_end", {"\x1b[1;5H\x1b[1;5F"}, {0x7700, 0x7500}},
      {"xterm_alt_arrows",
       {"\x1b[1;3A\x1b[1;3B\x1b[1;3C\x1b[1;3D"},
       {0x9800, 0xA000, 0x9D00, 0x9B00}},
      {"xterm_alt_home_end", {"\x1b[1;3H\x1b[1;3F"}, {0x9700, 0x9F00}},
      {"xterm_shift_arrow_is_the_arrow", {"\x1b[1;2A"}, {0x4800}},
      {"xterm_meta_counts_as_alt", {"\x1b[1;9A"}, {0x9800}},
      {"xterm_ctrl_alt_alt_wins", {"\x1b[1;7D"}, {0x9B00}},
      {"xterm_modified_f1_f4",
       {"\x1b[1;5P\x1b[1;2Q\x1b[1;3S\x1b[1;5R"},
       {0x5E00, 0x5500, 0x6B00, 0x6000}},
      {"xterm_old_modified_ss3", {"\x1bO5P\x1bO2Q"}, {0x5E00, 0x5500}},
      {"shift_tab", {"\x1b[Z"}, {0x0F00}},
      {"keypad_application_mode",
       {"\x1bOM\x1bOp\x1bOy\x1bOk\x1bOX"},
       {0x1C0D, 0x0B30, 0x0A39, 0x0D2B, 0x0D3D}},
      // vt220 CSI n ~, as xterm, screen, tmux and the Linux console send it.
      {"vt220_editing_keys",
       {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~"},
       {0x4700, 0x5200, 0x5300, 0x4F00, 0x4900, 0x5100}},
      {"vt220_f1_f5",
       {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"},
       {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
      {"vt220_f6_f12",
       {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
       {0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600}},
      {"vt220_ctrl_editing_keys",
       {"\x1b[5;5~\x1b[6;5~\x1b[2;5~\x1b[3;5~"},
       {0x8400, 0x7600, 0x9200, 0x9300}},
      {"vt220_alt_editing_keys",
       {"\x1b[5;3~\x1b[6;3~\x1b[2;3~\x1b[3;3~"},
       {0x9900, 0xA100, 0xA200, 0xA300}},
      {"vt220_modified_f_keys",
       {"\x1b[15;2~\x1b[21;5~\x1b[17;3~\x1b[11;5~"},
       {0x5800, 0x6700, 0x6D00, 0x5E00}},
      {"vt220_shift_f10", {"\x1b[21;2~"}, {0x5D00}},
      {"vt220_modified_f11_f12",
       {"\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~"},
       {0x8700, 0x8800, 0x8900, 0x8A00, 0x8B00, 0x8C00}},
      // rxvt: its own Home and End, Ctrl ^, Shift $, Ctrl-Shift @, lower-case
      // arrows, Alt as a leading ESC.
      {"rxvt_home_end", {"\x1b[7~\x1b[8~"}, {0x4700, 0x4F00}},
      {"rxvt_ctrl_keys",
       {"\x1b[7^\x1b[8^\x1b[5^\x1b[6^\x1b[2^\x1b[3^"},
       {0x7700, 0x7500, 0x8400, 0x7600, 0x9200, 0x9300}},
      {"rxvt_ctrl_f_keys", {"\x1b[11^\x1b[21^\x1b[24^"}, {0x5E00, 0x6700, 0x8A00}},
      {"rxvt_shift_keys", {"\x1b[3$\x1b[23$\x1b[24$"}, {0x5300, 0x8700, 0x8800}},
      {"rxvt_shift_f3_f10",
       {"\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~"},
       {0x5600, 0x5700, 0x5800, 0x5900, 0x5A00, 0x5B00, 0x5C00, 0x5D00}},
      {"rxvt_ctrl_shift", {"\x1b[23@\x1b[26^"}, {0x8900, 0x6100}},
      {"rxvt_shift_arrows", {"\x1b[a\x1b[b\x1b[c\x1b[d"}, {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"rxvt_ctrl_arrows", {"\x1bOa\x1bOb\x1bOc\x1bOd"}, {0x8D00, 0x9100, 0x7400, 0x7300}},
      {"rxvt_alt_keys",
       {"\x1b\x1b[A\x1b\x1b[D\x1b\x1b[5~\x1b\x1bOP"},
       {0x9800, 0x9B00, 0x9900, 0x6800}},
      {"rxvt_alt_right", {"\x1b\x1b[C"}, {0x9D00}},
      // rxvt's arrows carry no number: with one it is no key.
      {"rxvt_arrows_with_a_number_dropped",
       {"\x1b[2a\x1b[5d"
        "k"},
       {0x256B}},
      // '$' right after ESC [ ends the sequence (rxvt's Shift form, with no
      // key's number), even after a sequence that had a private marker.
      {"rxvt_shift_form_without_a_number_after_a_private_reply",
       {"\x1b[?1;2c\x1b[$"
        "k"},
       {0x256B}},
      // The Linux console.
      {"linux_f1_f5",
       {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
       {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
      // A control byte after ESC [ [ (DEL too) ends the sequence and is read
      // as itself.
      {"control_ends_linux_f", {"\x1b[[\r\x1b[[\x7f"}, {0x1C0D, 0x0E08}},
      {"linux_keypad_5_dropped",
       {"\x1b[G"
        "k"},
       {0x256B}},
      // The kitty keyboard protocol, and xterm's modifyOtherKeys form.
      {"kitty_esc", {"\x1b[27u"}, {0x011B}},
      {"kitty_enter", {"\x1b[13u\x1b[13;5u\x1b[13;3u\x1b[13;2u"}, {0x1C0D, 0x1C0A, 0x1C00, 0x1C0D}},
      {"kitty_backspace", {"\x1b[127u\x1b[127;5u\x1b[127;3u"}, {0x0E08, 0x0E7F, 0x0E00}},
      {"kitty_tab", {"\x1b[9u\x1b[9;2u\x1b[9;5u\x1b[9;3u"}, {0x0F09, 0x0F00, 0x9400, 0xA500}},
      {"kitty_ctrl_letters",
       {"\x1b[114;5u\x1b[116;5u\x1b[117;5u\x1b[121;5u\x1b[114;6u"},
       {0x1312, 0x1414, 0x1615, 0x1519, 0x1312}},
      {"kitty_ctrl_i_is_not_tab", {"\x1b[105;5u\x1b[109;5u"}, {0x1709, 0x320D}},
      {"kitty_ctrl_punctuation", {"\x1b[91;5u\x1b[50;5u\x1b[32;5u"}, {0x1A1B, 0x0300, 0x3920}},
      {"kitty_alt", {"\x1b[97;3u\x1b[97;4u\x1b[49;3u\x1b[27;3u"}, {0x1E00, 0x1E00, 0x7800, 0x0100}},
      {"kitty_shift", {"\x1b[97;2u\x1b[49;2u\x1b[49:33;2u"}, {0x1E41, 0x0221, 0x0221}},
      // Past ASCII no table says what Shift makes: without its shifted form
      // the key types its own character, with it the shifted one (e acute,
      // then E acute).
      {"kitty_shift_past_ascii", {"\x1b[233;2u\x1b[233:201;2u"}, {0x0082, 0x0090}},
      {"kitty_lock_modifiers_ignored", {"\x1b[97;65u\x1b[114;133u"}, {0x1E61, 0x1312}},
      // kitty's Hyper (16) and Meta (32) are Alt as Meta is; every modifier
      // and both locks held is the largest modifier parameter there is.
      {"kitty_hyper_and_meta_count_as_alt", {"\x1b[97;17u\x1b[97;33u"}, {0x1E00, 0x1E00}},
      {"kitty_every_modifier_and_both_locks", {"\x1b[97;256u\x1b[1;256A"}, {0x1E00, 0x9800}},
      {"kitty_non_ascii", {"\x1b[233u"}, {0x0082}},
      {"kitty_first_and_last_glyph_of_the_upper_half", {"\x1b[199u\x1b[160u"}, {0x0080, 0x00FF}},
      {"kitty_keypad",
       {"\x1b[57399u\x1b[57414u\x1b[57413u\x1b[57417;5u\x1b[57426u"},
       {0x0B30, 0x1C0D, 0x0D2B, 0x7300, 0x5300}},
      {"kitty_legacy_functional_keys",
       {"\x1b[P\x1b[13~\x1b[1;5H\x1b[1;5:1A"},
       {0x3B00, 0x3D00, 0x7700, 0x8D00}},
      {"kitty_releases_dropped", {"\x1b[97;5:3u\x1b[1;1:3A\x1b[3;1:3~"}, {}},
      {"kitty_other_keys_dropped", {"\x1b[57358u\x1b[57376u\x1b[57441;2u"}, {}},
      // Past U+10FFFF there is no character, whatever its shifted form says.
      {"kitty_past_the_last_code_point_dropped",
       {"\x1b[1114112:233;2u"
        "f"},
       {0x2166}},
      // A code point under the blank that is none of its keys (13 Enter, 9
      // Tab, 27 Esc) types nothing.
      {"kitty_control_code_points_dropped", {"\x1b[31u\x1b[1u"}, {}},
      {"xterm_modify_other_keys", {"\x1b[27;5;114~\x1b[27;5;13~"}, {0x1312, 0x1C0A}},
      // UTF-8.
      {"utf8_e_acute", {"\xc3\xa9"}, {0x0082}},
      {"utf8_first_and_last_glyph_of_the_upper_half", {"\xc3\x87\xc2\xa0"}, {0x0080, 0x00FF}},
      {"utf8_box_line", {"\xe2\x95\x90"}, {0x00CD}},
      {"utf8_shade", {"\xe2\x96\x93"}, {0x00B2}},
      // A character that only looks like a glyph is another character: o
      // with stroke and the empty set are no phi, beta no sharp s, the
      // summation no sigma, element-of no epsilon. The ohm sign is the
      // omega and the Greek mu the micro sign, by Unicode's own forms.
      {"utf8_look_alikes_dropped",
       {"a\xc3\xb8"
        "b\xe2\x88\x85"
        "c\xce\xb2"
        "d\xe2\x88\x91"
        "e\xe2\x88\x88"
        "f"},
       {0x1E61, 0x3062, 0x2E63, 0x2064, 0x1265, 0x2166}},
      {"utf8_same_characters_taken", {"\xe2\x84\xa6\xce\xbc"}, {0x00EA, 0x00E6}},
      {"kitty_look_alike_dropped",
       {"\x1b[248u\x1b[8709u"
        "f"},
       {0x2166}},
      {"paste_look_alike_dropped", {"\x1b[200~a\xc3\xb8z\x1b[201~"}, {0x1E61, 0x2C7A}},
      {"utf8_glyph_of_control_dropped",
       {"\xe2\x98\xba"
        "e"},
       {0x1265}},
      {"utf8_unknown_dropped",
       {"\xe4\xb8\x80\xf0\x9f\x98\x80"
        "f"},
       {0x2166}},
      {"utf8_broken_dropped",
       {"\xc3"
        "g"},
       {0x2267}},
      {"utf8_cut_by_a_pause",
       {"\xe2\x95",
        "\x90"
        "g"},
       {0x2267}},
      {"utf8_overlong_dropped",
       {"\xc0\xaf\xe0\x80\xaf"
        "g"},
       {0x2267}},
      {"utf8_surrogate_dropped",
       {"\xed\xa0\x80"
        "g"},
       {0x2267}},
      {"utf8_stray_bytes_dropped",
       {"\x80\xbf\xf5\xff"
        "g"},
       {0x2267}},
      {"alt_utf8_dropped",
       {"\x1b\xc3\xa9"
        "g"},
       {0x2267}},
      {"without_utf8_high_bytes_dropped", {"\xc3\xa9h\xe9"}, {0x2368}, {}, 0x7F, false},
      // Bracketed paste.
      {"paste_lines_end_with_enter",
       {"\x1b[200~ab\r\ncd\ref\ngh\x1b[201~"},
       {0x1E61, 0x3062, 0x1C0D, 0x2E63, 0x2064, 0x1C0D, 0x1265, 0x2166, 0x1C0D, 0x2267, 0x2368}},
      {"paste_tab_and_utf8", {"\x1b[200~a\t\xc3\xa9\x1b[201~"}, {0x1E61, 0x0F09, 0x0082}},
      {"paste_control_bytes_dropped",
       {"\x1b[200~a\x01\x7f\x08\x1b"
        "b\x1b[201~"},
       {0x1E61}},
      {"paste_sequences_dropped", {"\x1b[200~a\x1b[Ab\x1b[201~"}, {0x1E61, 0x3062}},
      {"paste_cr_lf_across_reads", {"\x1b[200~a\r", "\nb\x1b[201~"}, {0x1E61, 0x1C0D, 0x3062}},
      {"after_paste_lf_is_ctrl_enter", {"\x1b[200~\x1b[201~\n"}, {0x1C0A}},
      {"paste_ended_by_esc", {"\x1b[200~a\x1b", "\n"}, {0x1E61, 0x011B, 0x1C0A}},
      // A paste begins and ends only at the marks as they stand: with a
      // modifier they begin nothing (Ctrl-A and Up are typed) and end nothing
      // (Ctrl-A stays dropped inside the paste).
      {"paste_marks_with_a_modifier_begin_no_paste",
       {"\x1b[200;2~\x01\x1b[A\x1b[201;2~\x02"},
       {0x1E01, 0x4800, 0x3002}},
      {"paste_marks_with_a_modifier_end_no_paste",
       {"\x1b[200~a\x1b[201;2~\x01\x1b[201~\x02"},
       {0x1E61, 0x3002}},
      // Unknown and malformed sequences: dropped whole.
      {"csi_unknown_final",
       {"\x1b[1;5x"
        "k"},
       {0x256B}},
      {"csi_private_reply",
       {"\x1b[?1;2c"
        "k"},
       {0x256B}},
      {"csi_mode_report",
       {"\x1b[?2004;1$y"
        "k"},
       {0x256B}},
      {"cursor_position_report",
       {"\x1b[12;40R"
        "k"},
       {0x256B}},
      {"csi_intermediate",
       {"\x1b[1 q"
        "k"},
       {0x256B}},
      {"csi_bad_modifiers",
       {"\x1b[1;0A\x1b[1;300A\x1b[2;5;5A"
        "\x1b[1;257A\x1b[97;257u\x1b[5;0~\x1b[5;257~"
        "k"},
       {0x256B}},
      {"ss3_unknown_final",
       {"\x1bOz"
        "k"},
       {0x256B}},
      {"ss3_with_params_unknown",
       {"\x1bO5z"
        "k"},
       {0x256B}},
      {"linux_unknown",
       {"\x1b[[Z"
        "k"},
       {0x256B}},
      {"osc_bel",
       {"\x1b]11;rgb:0/0/0\x07"
        "k"},
       {0x256B}},
      {"osc_title_bel",
       {"\x1b]0;title\x07"
        "d"},
       {0x2064}},
      {"osc_st",
       {"\x1b]0;t\x1b\\"
        "k"},
       {0x256B}},
      {"dcs",
       {"\x1bP1$r0m\x1b\\"
        "k"},
       {0x256B}},
      {"apc",
       {"\x1b_Gi=1;OK\x1b\\"
        "k"},
       {0x256B}},
      {"pm_and_sos",
       {"\x1b^x\x1b\\\x1bXy\x1b\\"
        "k"},
       {0x256B}},
      {"overlong_parameters",
       {"\x1b[" + repeated('1', 100) +
        "A"
        "k"},
       {0x256B}},
      // The longest sequence kept, 64 bytes between the introducer and the
      // final byte (leading zeros make its number no larger), and one byte
      // more.
      {"longest_sequence", {"\x1b[" + repeated('0', 62) + "97u"}, {0x1E61}},
      {"one_byte_past_the_longest_sequence",
       {"\x1b[" + repeated('0', 63) +
        "97u"
        "k"},
       {0x256B}},
      // The largest number read, seven digits, and one past it, which drops
      // its sequence.
      {"largest_number", {"\x1b[<0;9999999;1M"}, {}, {"press 0 0,9999998"}},
      {"one_past_the_largest_number",
       {"\x1b[<0;10000000;1M"
        "k"},
       {0x256B}},
      {"overlong_ss3",
       {"\x1bO" + repeated('5', 100) +
        "P"
        "k"},
       {0x256B}},
      {"high_bytes_inside_csi",
       {"\x1b[1\xc3\xa9"
        "A"
        "k"},
       {0x256B}},
      {"too_many_parameters",
       {"\x1b[1;2;3;4;5;6;7;8;9u"
        "k"},
       {0x256B}},
      {"esc_restarts_csi",
       {"\x1b[1;5\x1b[B"
        "d"},
       {0x5000, 0x2064}},
      {"esc_restarts_string", {"\x1b]0;ti\x1b[A"}, {0x4800}},
      {"control_ends_csi", {"\x1b[1\r"}, {0x1C0D}},
      {"control_ends_string", {"\x1b]0;ti\r"}, {0x1C0D}},
      {"csi_cut_by_a_pause", {"\x1b[1;5", "k"}, {0x256B}},
      {"string_cut_by_a_pause", {"\x1b]0;title", "k"}, {0x256B}},
      {"x10_report_not_typed",
       {"\x1b[M !!"
        "k"},
       {0x256B},
       {"press 0 0,0"}},
      // Mouse reports: SGR, X10 and urxvt.
      {"sgr_left", {"\x1b[<0;41;13M\x1b[<0;41;13m"}, {}, {"press 0 12,40", "release 0 12,40"}},
      {"sgr_right_middle", {"\x1b[<2;1;1M\x1b[<1;80;25m"}, {}, {"press 1 0,0", "release 2 24,79"}},
      {"sgr_motion", {"\x1b[<35;5;6M\x1b[<32;7;8M"}, {}, {"move 7,6"}},
      {"sgr_click_around_motion",
       {"\x1b[<0;1;1M\x1b[<32;2;2M\x1b[<32;3;3M\x1b[<0;3;3m"},
       {},
       {"press 0 0,0", "move 2,2", "release 0 2,2"}},
      {"sgr_modifiers_kept_out", {"\x1b[<16;4;5M"}, {}, {"press 0 4,3"}},
      {"sgr_wheel",
       {"\x1b[<64;5;6M\x1b[<65;7;8M\x1b[<80;1;1M"},
       {},
       {"wheel up 5,4", "wheel down 7,6", "wheel up 0,0"}},
      {"sideways_wheel_wheel_release_and_extra_buttons_dropped",
       {"\x1b[<66;5;6M\x1b[<67;5;6M\x1b[<64;5;6m\x1b[<96;5;6M\x1b[<128;1;1M"
        "k"},
       {0x256B}},
      {"x10_and_urxvt_wheel", {"\x1b[M`$%\x1b[97;10;5M"}, {}, {"wheel up 4,3", "wheel down 4,9"}},
      {"sgr_malformed_dropped",
       {"\x1b[<0;0;1M\x1b[<0;5M\x1b[<0:1;2;3M"
        "k"},
       {0x256B}},
      // urxvt sends a move with no button held as button bits 3 without the
      // motion bit; in SGR form that is no release.
      {"sgr_move_without_a_button", {"\x1b[<31;5;6M"}, {}, {"move 5,4"}},
      {"sgr_button_bits_3_are_no_release",
       {"\x1b[<0;1;1M\x1b[<3;2;2M\x1b[<0;2;2m\x1b[<3;9;9M\x1b[<3;9;9m"},
       {},
       {"press 0 0,0", "move 1,1", "release 0 1,1", "move 8,8"}},
      {"x10", {"\x1b[M\"$%\x1b[M#$%\x1b[MC&'"}, {}, {"press 1 4,3", "release 1 4,3", "move 6,5"}},
      {"x10_at_the_corner", {"\x1b[M !!\x1b[M#!!"}, {}, {"press 0 0,0", "release 0 0,0"}},
      {"urxvt", {"\x1b[32;10;5M\x1b[35;10;5M"}, {}, {"press 0 4,9", "release 0 4,9"}},
  };
  for (const Case& c : cases) {
    for (bool byte_by_byte : {false, true}) {
      const Decoded got = decode(c, byte_by_byte);
      const char* how = byte_by_byte ? " (byte by byte)" : "";
      EXPECT_EQ(hex(got.keys), hex(c.keys)) << c.name << how;
      EXPECT_EQ(got.mouse, c.mouse) << c.name << how;
      EXPECT_FALSE(got.pending_after_pause) << c.name << how;
    }
  }
}

// The program knows the keys it acts on by name: each name is the code that
// the key's sequence decodes to, or the program waits for a key that no
// keyboard sends (Ctrl-Backspace in a form would delete no word, Ctrl-Home
// go to no first field).
TEST(KeyDecoder, TheNamedKeysAreTheCodesTheirSequencesGive) {
  namespace k = keys;
  const std::pair<std::uint16_t, std::string> named[] = {
      {k::kEsc, "\x1b"},
      {k::kBackspace, "\x7f"},
      {k::kCtrlBackspace, "\x08"},
      {k::kShiftTab, "\x1b[Z"},
      {k::kTab, "\t"},
      {k::kCtrlL, "\x0c"},
      {k::kCtrlR, "\x12"},
      {k::kCtrlT, "\x14"},
      {k::kCtrlY, "\x19"},
      {k::kCtrlU, "\x15"},
      {k::kSpace, " "},
      {k::kCtrlEnter, "\n"},
      {k::kEnter, "\r"},
      {k::kDot, "."},
      {k::kF1, "\x1bOP"},
      {k::kF5, "\x1b[15~"},
      {k::kF6, "\x1b[17~"},
      {k::kHome, "\x1b[H"},
      {k::kUp, "\x1b[A"},
      {k::kPgUp, "\x1b[5~"},
      {k::kLeft, "\x1b[D"},
      {k::kRight, "\x1b[C"},
      {k::kEnd, "\x1b[F"},
      {k::kDown, "\x1b[B"},
      {k::kPgDn, "\x1b[6~"},
      {k::kIns, "\x1b[2~"},
      {k::kDel, "\x1b[3~"},
      {k::kCtrlLeft, "\x1b[1;5D"},
      {k::kCtrlRight, "\x1b[1;5C"},
      {k::kCtrlEnd, "\x1b[1;5F"},
      {k::kCtrlHome, "\x1b[1;5H"},
  };
  for (const auto& [code, sequence] : named) {
    KeyDecoder d;
    d.feed(sequence);
    d.expire();
    EXPECT_EQ(hex(keys_of(d)), hex({code})) << hex({code});
  }
}

// The scan codes that the decoder and the keyboard's queue give characters
// are the US keyboard's, entry by entry; outside 0 to 127 there is none.
TEST(ScanCodeTable, IsTheUsKeyboardsTable) {
  const std::array<int, 128> table = test::us_scan_codes();
  for (int c = 0; c < 128; ++c) {
    // The table marks an entry that was not filled in with -1. Stopping here keeps a hole in the
    // expected table from being reported as a wrong scan code.
    ASSERT_NE(table.at(static_cast<std::size_t>(c)), -1) << "the hand-written row of " << c;
    EXPECT_EQ(pc_scan_code(c), table.at(static_cast<std::size_t>(c))) << "character " << c;
  }
  // Arguments are whole ints and must not be cut to a byte: 0x1C0D is Enter's key code, and its
  // low byte alone, 0x0D, would find scan code 0x1C.
  for (int c : {-1, 128, 255, 0x1C0D}) EXPECT_EQ(pc_scan_code(c), 0) << c;
}

// Every byte below 0x80 but ESC and the keys of their own (Enter, Ctrl-Enter,
// Tab, Backspace) is its scan code and itself.
TEST(KeyDecoder, OtherAsciiBytesFollowTheScanCodeTable) {
  const std::array<int, 128> table = test::us_scan_codes();
  for (int c = 0; c < 0x80; ++c) {
    // ESC by itself waits for more bytes, and the other five have codes that the tables above
    // check by name.
    if (c == 0x1B || c == 0x0D || c == 0x0A || c == 0x09 || c == 0x08 || c == 0x7F) continue;
    KeyDecoder d;
    // A string of length one, so that the zero byte is fed as well.
    d.feed(std::string(1, static_cast<char>(c)));
    const int code = table.at(static_cast<std::size_t>(c));
    // The shift binds tighter than the bar: for 'a' this is 0x1E00 | 0x61, or 0x1E61.
    EXPECT_EQ(hex(keys_of(d)), hex({static_cast<std::uint16_t>(code << 8 | c)})) << c;
    EXPECT_FALSE(d.pending());
  }
}

TEST(KeyDecoder, SequenceWaitsForItsLastByte) {
  const std::string sequences[] = {
      "\x1b[1;5D", "\x1bOP",         "\x1b[15;5~",     "\x1b[114;5u", "\x1b[[A",
      "\x1b[7^",   "\x1b\x1b[A",     "\x1b[<0;41;13M", "\x1b[M !!",   "\xe2\x95\x90",
      "\x1b[200~", "\x1b]0;t\x1b\\", "\x1b[27;5;114~",
  };
  for (const std::string& s : sequences) {
    KeyDecoder d;
    d.set_mouse_decoding(true);
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      d.feed(s.substr(i, 1));
      ASSERT_FALSE(d.has_key() || d.has_mouse()) << "after " << i + 1 << " of " << s.substr(1);
      ASSERT_TRUE(d.pending()) << "after " << i + 1 << " of " << s.substr(1);
    }
    d.feed(s.substr(s.size() - 1));
    EXPECT_FALSE(d.pending()) << s.substr(1);
  }
}

// An ESC may be the key or the start of a sequence, and the byte alone cannot tell. The decoder
// holds it back until expire() says that nothing followed.
TEST(KeyDecoder, LoneEscIsEscOnlyOnceTheWaitIsOver) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_FALSE(d.has_key());
  EXPECT_TRUE(d.pending());
  d.expire();
  EXPECT_EQ(keys_of(d), Keys{0x011B});
  EXPECT_FALSE(d.pending());
  d.expire();  // nothing pending: nothing happens
  EXPECT_FALSE(d.has_key());
}

TEST(KeyDecoder, SequenceSplitAcrossReadsDecodesOnceComplete) {
  const std::string sequence = "\x1b[15;5~";
  // Tries each cut that leaves both halves with at least one byte. There is no expire() between
  // the two feeds, so the halves must join.
  for (std::size_t cut = 1; cut < sequence.size(); ++cut) {
    KeyDecoder d;
    d.feed(sequence.substr(0, cut));
    // The z shows that decoding is back to plain characters right after the sequence: Ctrl-F5 is
    // 0x6200, z is 0x2C7A.
    d.feed(sequence.substr(cut) + "z");
    EXPECT_EQ(keys_of(d), (Keys{0x6200, 0x2C7A})) << "cut at " << cut;
  }
}

TEST(KeyDecoder, EndlessSequenceIsDroppedAndDecodingGoesOn) {
  struct Endless {
    const char* start;
    const char* end;
  };
  for (const Endless& e : {Endless{"\x1b[", "A"}, Endless{"\x1bO", "P"}, Endless{"\x1b[<", "M"},
                           Endless{"\x1b]", "\x07"}, Endless{"\x1bP", "\x1b\\"}}) {
    KeyDecoder d;
    d.set_mouse_decoding(true);
    d.feed(e.start);
    const std::string chunk(64 * 1024, '7');
    for (int i = 0; i < 16; ++i) d.feed(chunk);  // a megabyte
    d.feed(e.end);
    d.feed("k\x1b[A");
    EXPECT_EQ(keys_of(d), (Keys{0x256B, 0x4800})) << e.start + 1;
    EXPECT_FALSE(d.has_mouse());
  }
}

TEST(KeyDecoder, MouseReportsNotTakenAreDroppedWhole) {
  KeyDecoder d;
  d.set_mouse_decoding(true);
  d.feed("\x1b[<0;1;1M");
  EXPECT_TRUE(d.has_mouse());
  d.set_mouse_decoding(false);  // what had come is dropped too
  EXPECT_FALSE(d.has_mouse());
  d.feed(
      "\x1b[<0;1;1M\x1b[M !!\x1b[32;1;1M"
      "k");
  EXPECT_FALSE(d.has_mouse());
  EXPECT_EQ(keys_of(d), Keys{0x256B});
}

TEST(KeyDecoder, MouseQueueKeepsTheLatestReports) {
  KeyDecoder d;
  d.set_mouse_decoding(true);
  std::string clicks;
  for (int i = 0; i < 1000; ++i) clicks += "\x1b[<0;1;1M\x1b[<0;1;1m";
  d.feed(clicks + "\x1b[<2;9;9M");
  std::vector<std::string> events = mouse_of(d);
  ASSERT_EQ(events.size(), KeyDecoder::kMaxMouseEvents);
  EXPECT_EQ(events.back(), "press 1 8,8");
}

}  // namespace
}  // namespace kelvaro::platform

namespace kelvaro::platform {
namespace {

// Each key tells whether it came inside a bracketed paste; a sequence's key
// inside a paste is no part of it and is dropped.
TEST(KeyDecoder, KeysKnowWhetherTheyWerePasted) {
  KeyDecoder d;
  // The carriage return inside the paste becomes Enter, 0x1C0D, and counts as pasted like the
  // letters around it.
  d.feed("a\x1b[200~b\rc\x1b[201~d");
  std::vector<std::pair<std::uint16_t, bool>> got;
  while (d.has_key()) {
    const std::uint16_t k = d.pop_key();
    // last_pasted() speaks of the key taken last, so it is read straight after pop_key() and
    // before the next one.
    got.emplace_back(k, d.last_pasted());
  }
  const std::vector<std::pair<std::uint16_t, bool>> expected = {
      {0x1E61, false}, {0x3062, true}, {0x1C0D, true}, {0x2E63, true}, {0x2064, false}};
  EXPECT_EQ(got, expected);
}

// One row of the suspend tests: how the decoder is set up, what is sent, and what must come of it.
struct SuspendCase {
  // Becomes part of the test's name, so it has to be unique in the list and made of letters,
  // digits and underscores.
  const char* name;
  int suspend;   // the suspend character given, -1 for none
  bool allowed;  // whether it suspends the program now (job control)
  // Fed as a zero-terminated string, so a row cannot contain a zero byte.
  const char* bytes;
  // The keys left for the program. A character that suspends is not among them.
  Keys keys;
  // Whether take_suspend() must report a request afterwards.
  bool asked;
};

// GoogleTest finds this through the namespace of SuspendCase and prints the name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const SuspendCase& c, std::ostream* os) {
  *os << c.name;
}

class SuspendCharacter : public ::testing::TestWithParam<SuspendCase> {};

// The suspend character, as the byte or as any key sequence that makes the
// same control character.
TEST_P(SuspendCharacter, AsksForASuspendOnlyWhenTypedAndWanted) {
  const SuspendCase& c = GetParam();
  KeyDecoder d;
  // Set before any byte is fed, since the decoder judges each character as it decodes it. The
  // function is asked for the current state of job control; it holds a reference to c, which
  // outlives the decoder.
  d.set_suspend_char(c.suspend, [&c] { return c.allowed; });
  d.feed(c.bytes);
  // A request is kept apart from the keys: draining the queue first must not lose it.
  EXPECT_EQ(hex(keys_of(d)), hex(c.keys));
  EXPECT_EQ(d.take_suspend(), c.asked);
  EXPECT_FALSE(d.take_suspend());  // reported once
}

constexpr int kCtrlZ = 0x1A;
constexpr int kCtrlX = 0x18;
constexpr int kCtrlY = 0x19;

INSTANTIATE_TEST_SUITE_P(
    Cases, SuspendCharacter,
    ::testing::Values(
        SuspendCase{"typed",
                    kCtrlZ,
                    true,
                    "a\x1a"
                    "b",
                    {0x1E61, 0x3062},
                    true},
        SuspendCase{"not_wanted_is_a_key", -1, true, "\x1a", {0x2C1A}, false},
        SuspendCase{"without_job_control_is_a_key", kCtrlZ, false, "\x1a", {0x2C1A}, false},
        SuspendCase{"pasted_is_dropped", kCtrlZ, true, "\x1b[200~\x1a\x1b[201~", {}, false},
        SuspendCase{"another_character", 0x1F, true, "\x1a\x1f", {0x2C1A}, true},
        // kitty's key disambiguation and xterm's modifyOtherKeys.
        SuspendCase{"kitty", kCtrlZ, true, "a\x1b[122;5ub", {0x1E61, 0x3062}, true},
        SuspendCase{"xterm_other_keys", kCtrlZ, true, "\x1b[27;5;122~", {}, true},
        SuspendCase{"kitty_ctrl_shift", kCtrlZ, true, "\x1b[122:90;6u", {}, true},
        SuspendCase{"kitty_caps_lock", kCtrlZ, true, "\x1b[122;69u", {}, true},
        SuspendCase{"xterm_ctrl_shift", kCtrlZ, true, "\x1b[27;6;90~", {}, true},
        SuspendCase{"kitty_without_job_control", kCtrlZ, false, "\x1b[122;5u", {0x2C1A}, false},
        SuspendCase{"xterm_without_job_control", kCtrlZ, false, "\x1b[27;5;122~", {0x2C1A}, false},
        SuspendCase{"kitty_pasted", kCtrlZ, true, "\x1b[200~\x1b[122;5u\x1b[201~", {}, false},
        SuspendCase{"kitty_release", kCtrlZ, true, "\x1b[122;5:3u", {}, false},
        // Alt wins over Ctrl: no control character.
        SuspendCase{"kitty_ctrl_alt", kCtrlZ, true, "\x1b[122;7u", {0x2C00}, false},
        SuspendCase{"alt_prefix", kCtrlZ, true, "\x1b\x1b[122;5u", {0x2C00}, false},
        SuspendCase{"kitty_plain_letter", kCtrlZ, true, "\x1b[122u", {0x2C7A}, false},
        // stty susp ^X: Ctrl-X suspends in every form, Ctrl-Z is a key.
        SuspendCase{"other_byte", kCtrlX, true, "\x1a\x18", {0x2C1A}, true},
        SuspendCase{"other_kitty", kCtrlX, true, "\x1b[122;5u\x1b[120;5u", {0x2C1A}, true},
        SuspendCase{"other_xterm", kCtrlX, true, "\x1b[27;5;122~\x1b[27;5;120~", {0x2C1A}, true},
        // stty susp ^Y, a control character with its lowest bit set.
        SuspendCase{"odd_kitty", kCtrlY, true, "\x1b[120;5u\x1b[121;5u", {0x2D18}, true}),
    [](const ::testing::TestParamInfo<SuspendCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kelvaro::platform

namespace kelvaro::platform {
namespace {

// The end of a paste is told once, after the paste's last key has been taken
// and the terminal has said the paste is over, and before any key typed after
// it.
struct PasteEndCase {
  const char* name;
  std::vector<std::string> pieces;  // read one after another; "" is a pause
  // Codes as four digits and "end" for a paste's end, with a bar closing each piece. "1E61 | end
  // 011B | " means that a came from the first piece, and the end and then Esc from the second.
  const char* told;                 // the keys and ends, as taken after each piece
};

class PasteEnd : public ::testing::TestWithParam<PasteEndCase> {};

// Takes all there is after each piece before feeding the next, as a program reading a terminal
// would, and writes down the order in which things came.
TEST_P(PasteEnd, IsToldOnceAfterThePastesLastKey) {
  const PasteEndCase& c = GetParam();
  KeyDecoder d;
  std::string told;
  for (const std::string& piece : c.pieces) {
    // An empty piece would feed nothing, so it is free to stand for a pause.
    if (piece.empty()) {
      d.expire();
    } else {
      d.feed(piece);
    }
    for (;;) {
      // The end is asked for before each key. In "\x1b[200~ab\x1b[201~c" the answer is no before a
      // and b, yes before c, and c comes last. Asking for keys first would take c before the end
      // was noticed.
      if (d.take_paste_end()) {
        told += "end ";
      } else if (d.has_key()) {
        char code[8];
        (void)std::snprintf(code, sizeof code, "%04X ", d.pop_key());
        told += code;
      } else {
        break;
      }
    }
    // Written even when the piece gave nothing, so the text shows in which piece an end was told.
    told += "| ";
  }
  EXPECT_EQ(told, c.told);
}

// Two pastes that arrive in one read, with no typed key between them, have a single end after the
// second. An ESC inside a paste with nothing after it closes the paste at the pause: the end is
// told first, and the Esc key, 0x011B, comes after it as a typed key. A paste without keys has no
// end to tell.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasteEnd,
    ::testing::Values(
        PasteEndCase{"after_the_last_key", {"\x1b[200~ab\x1b[201~c"}, "1E61 3062 end 2E63 | "},
        PasteEndCase{
            "when_the_end_comes_later", {"\x1b[200~ab", "\x1b[201~"}, "1E61 3062 | end | "},
        PasteEndCase{"end_sequence_in_two_reads", {"\x1b[200~a\x1b[2", "01~"}, "1E61 | end | "},
        PasteEndCase{"a_paste_straight_after_goes_on",
                     {"\x1b[200~a\x1b[201~\x1b[200~b\x1b[201~"},
                     "1E61 3062 end | "},
        PasteEndCase{"ended_by_a_lone_esc", {"\x1b[200~a\x1b", ""}, "1E61 | end 011B | "},
        PasteEndCase{"an_empty_paste_has_none", {"\x1b[200~\x1b[201~x"}, "2D78 | "},
        PasteEndCase{"typed_keys_have_none", {"ab"}, "1E61 3062 | "}),
    [](const ::testing::TestParamInfo<PasteEndCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kelvaro::platform
