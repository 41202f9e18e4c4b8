// Text flowing into lines (app/line_flow.hpp).
#include "app/line_flow.hpp"

#include <algorithm>
#include <string_view>

#include "platform/keycodes.hpp"

namespace {

using namespace kelvaro::platform::keys;

// The length of a text without its trailing blanks.
std::size_t text_length(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? 0 : last + 1;
}

// A text too long for a field `width` wide: it runs past the last column, or
// ends on a blank in it.
bool overfull(std::string_view t, std::size_t width) {
  return t.size() > width || (t.size() == width && t[width - 1] == ' ');
}

// Where a line breaks: what is printed, and where in the text the next line
// starts.
struct Break {
  std::string line;
  std::size_t next = 0;
  bool on_blank = false;  // a blank in the last column ended it
};

// The break of a text that fills a field `width` wide at least to its last
// column.
Break break_line(std::string_view t, std::size_t width) {
  const std::size_t k = width - 1;
  if (t[k] == ' ') {
    // The line is whole; the blanks that run on past it are dropped.
    std::size_t next = width;
    while (next < t.size() && t[next] == ' ') ++next;
    return {std::string(t.substr(0, width)), next, true};
  }
  std::size_t p = k;
  while (p > 0 && t[p] != ' ') --p;
  // One word wider than the margins: broken at the margin, so that nothing
  // typed is lost.
  if (p == 0 && t[0] != ' ') return {std::string(t.substr(0, k)), k, false};
  return {std::string(t.substr(0, p)), p + 1, false};
}

std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// The line being set: the field's text and the held text after it, and the
// place in it where typing goes in.
struct Line {
  std::string text;
  std::size_t at = 0;
};

Line line_of(const FlowField& f, const FlowState& s) {
  const std::size_t width = f.text.size();
  const auto cursor = static_cast<std::size_t>(f.cursor);
  const bool behind = s.behind && cursor == width - 1;
  const std::size_t at = behind ? width : cursor;
  return {f.text.substr(0, std::max(text_length(f.text), at)) + s.held, at};
}

// The line as it is set once nothing more is typed into it. When blanks have
// just ended the line before, the blanks it starts with ran on past that
// line's end with them, and go too.
Line final_line_of(const FlowField& f, const FlowState& s) {
  Line l = line_of(f, s);
  if (s.dropping) {
    const std::size_t blanks = std::min(l.text.find_first_not_of(' '), l.text.size());
    l.text.erase(0, blanks);
    l.at = l.at > blanks ? l.at - blanks : 0;
  }
  return l;
}

// What is printed as the line is set.
struct Printed {
  std::vector<std::string> lines;
  bool on_blank = false;  // the last of them ended on a blank in the last column
};

// Prints the first line; the blanks dropped after a line that a blank ended
// go no further than `drop_to`.
void print_one(Line& l, std::size_t width, Printed& out, std::size_t drop_to) {
  Break b = break_line(l.text, width);
  b.next = std::min(b.next, std::max(drop_to, width));
  out.lines.push_back(std::move(b.line));
  out.on_blank = b.on_blank;
  l.text.erase(0, b.next);
  l.at = l.at > b.next ? l.at - b.next : 0;
}

// Prints the lines that the text left of the typing place no longer fits in:
// their breaks lie in what has been typed, and nothing typed after can move
// them. Blanks right of the typing place are not dropped with a line that a
// blank ends: they are the text it is typed in front of.
void print_typed(Line& l, std::size_t width, Printed& out) {
  while (l.at > width || (l.at == width && l.text[width - 1] == ' '))
    print_one(l, width, out, l.at);
}

// Prints every line that the text fills, until what is left fits the field.
void print_all(Line& l, std::size_t width, Printed& out) {
  while (overfull(l.text, width)) print_one(l, width, out, l.text.size());
}

// The field that shows the line, and the text held off it: all from the
// typing place on while a paste hides it; otherwise as much as fits, the
// words that do not being held.
FlowStep shown(const Line& l, std::size_t width, FlowState state, Printed printed,
               bool was_insert) {
  std::string on_field;
  if (state.hiding) {
    on_field = l.text.substr(0, l.at);
    state.held = l.text.substr(l.at);
  } else if (!overfull(l.text, width)) {
    on_field = l.text;
    state.held.clear();
  } else {
    const Break b = break_line(l.text, width);
    const std::size_t keep = std::max(text_length(b.line), l.at);
    on_field = l.text.substr(0, keep);
    state.held = l.text.substr(keep);
  }
  FlowStep step;
  step.field.text = padded(on_field, width);
  step.field.cursor = static_cast<int>(std::min(l.at, width - 1));
  // A new line starts in overwrite mode, as every line does, unless typing
  // goes on in front of text: then in insert mode, as it went on before.
  const bool text_follows = text_length(on_field) > l.at || !state.held.empty();
  step.field.insert = printed.lines.empty() ? was_insert : !state.hiding && text_follows;
  state.behind = l.at == width;
  if (!printed.lines.empty()) state.dropping = printed.on_blank && l.at == 0;
  step.state = std::move(state);
  step.then = printed.lines.empty() ? FlowThen::done : FlowThen::line;
  step.lines = std::move(printed.lines);
  return step;
}

FlowStep unchanged(const FlowField& f, const FlowState& s, FlowThen then) {
  FlowStep step;
  step.field = f;
  step.state = s;
  step.then = then;
  return step;
}

// The key goes on to the field, which moves the cursor or changes the text:
// the cursor no longer stands behind a character the flow put down, and the
// line no longer ends on blanks.
FlowStep to_field(const FlowField& f, FlowState s) {
  s.behind = false;
  s.dropping = false;
  return unchanged(f, s, FlowThen::field);
}

// A character typed or pasted at the typing place.
FlowStep type_character(const FlowField& f, FlowState s, char c, KeyFrom from) {
  const std::size_t width = f.text.size();
  const std::size_t last = width - 1;
  Line l = line_of(f, s);
  // Tab's blanks never end the line: those that would go past the last
  // column are dropped.
  if (from == KeyFrom::tab && l.at >= last) {
    s.dropping = false;
    return unchanged(f, s, FlowThen::done);
  }
  if (from != KeyFrom::tab && s.dropping && c == ' ') return unchanged(f, s, FlowThen::done);
  s.dropping = false;
  // While a paste hides it, the text right of the typing place comes after
  // the whole paste: the lines are set without it.
  std::string after;
  if (s.hiding) {
    after = l.text.substr(l.at);
    l.text.erase(l.at);
  }
  if (!f.insert && l.at < last && l.at < text_length(f.text)) {
    l.text[l.at] = c;
  } else {
    // The character standing on the last column is never typed over: the
    // new one comes after it, and the line ends.
    if (!f.insert && l.at == last && f.text[last] != ' ') l.at = width;
    l.text.insert(l.at, 1, c);
  }
  ++l.at;
  Printed printed;
  print_typed(l, width, printed);
  l.text += after;
  return shown(l, width, std::move(s), std::move(printed), f.insert);
}

// A pasted line end ends the line at the typing place; in insert mode what
// stands right of it stays held, to come after the whole paste. When the line
// fills the field to the last column the word there goes on to a line of its
// own, which the line end ends too.
FlowStep pasted_line_end(const FlowField& f, FlowState s) {
  if (s.dropping && (s.hiding || text_length(f.text) == 0)) {
    // The blanks before it have ended the line already.
    s.dropping = false;
    return unchanged(f, s, FlowThen::done);
  }
  const std::size_t width = f.text.size();
  const Line l = line_of(f, s);
  const std::size_t end = s.hiding ? l.at : l.text.size() - s.held.size();
  FlowStep step;
  const LineCut cut = cut_line(padded(l.text.substr(0, end), width));
  step.lines.push_back(cut.line);
  if (!cut.carried.empty()) step.lines.push_back(padded(cut.carried, width));
  s.held = l.text.substr(end);
  s.behind = false;
  step.field.text = std::string(width, ' ');
  step.state = std::move(s);
  step.then = FlowThen::line;
  return step;
}

// All the held text comes back: the line is set with it, and printed as far
// as it is too full.
FlowStep bring_back(const FlowField& f, FlowState s, bool insert_after) {
  Line l = final_line_of(f, s);
  s.held.clear();
  Printed printed;
  print_all(l, f.text.size(), printed);
  FlowStep step = shown(l, f.text.size(), std::move(s), std::move(printed), f.insert);
  if (insert_after && text_length(step.field.text) > static_cast<std::size_t>(step.field.cursor))
    step.field.insert = true;
  return step;
}

bool is_line_end(std::uint16_t key) {
  return key == kEnter || key == kCtrlEnter;
}

// Keys that rub out: typing in insert mode goes on around them.
bool rubs_out(std::uint16_t key) {
  return key == kBackspace || key == kCtrlBackspace || key == kDel || key == kCtrlT;
}

}  // namespace

LineCut cut_line(const std::string& field) {
  const Break b = break_line(field, field.size());
  return {b.line, field.substr(std::min(b.next, field.size()))};
}

FlowStep flow_step(const FlowField& field, const FlowState& state, std::uint16_t key,
                   bool character, KeyFrom from, bool auto_return) {
  FlowState s = state;
  const bool command = is_line_end(key) || rubs_out(key) || key == kCtrlU || key == kCtrlY ||
                       key == kEsc || key == kPasteEnd;
  const bool types = character && !command;
  const char c = static_cast<char>(key & 0xFF);

  if (from == KeyFrom::paste) {
    if (key == kPasteEnd) {
      if (!s.pasting) return unchanged(field, s, FlowThen::field);
      s.pasting = false;
      s.hiding = false;
      return bring_back(field, std::move(s), true);
    }
    if (!types && key != kEnter) return unchanged(field, s, FlowThen::field);
    if (!s.pasting) {
      // A paste is a text of its own: its blanks and line ends are its own,
      // also right after blanks that ended the line.
      s.pasting = true;
      s.hiding = field.insert;
      s.dropping = false;
    }
    return key == kEnter ? pasted_line_end(field, std::move(s))
                         : type_character(field, std::move(s), c, from);
  }
  const bool flows = auto_return || s.pasting;
  if (from == KeyFrom::tab && flows) return type_character(field, std::move(s), c, from);
  if (from == KeyFrom::tab || (from == KeyFrom::keyboard && types && !auto_return)) {
    // The field's own rule: a character typed on the last column stays under
    // the cursor, which then stands behind it.
    FlowStep step = to_field(field, std::move(s));
    step.state.behind = field.cursor == static_cast<int>(field.text.size()) - 1;
    return step;
  }
  if (from == KeyFrom::program) {
    // Ctrl-R's Enter drops the line, and what is held of it.
    if (is_line_end(key)) s.held.clear();
    return to_field(field, std::move(s));
  }
  // Typed.
  if (types) return type_character(field, std::move(s), c, from);
  if (is_line_end(key)) {
    // Blanks have just ended the line, and nothing stands on the next one:
    // the line has ended already.
    if (s.dropping && s.held.empty() && text_length(field.text) == 0) {
      s.dropping = false;
      return unchanged(field, s, FlowThen::done);
    }
    // A word reaches the last column: it goes on to a line of its own, which
    // the line end ends too, as a pasted one does, so that what is typed
    // next is not glued to it.
    if (auto_return && s.held.empty() && field.text.back() != ' ')
      return pasted_line_end(field, std::move(s));
  }
  if (auto_return && key == kBackspace && line_of(field, s).at == field.text.size()) {
    // The cursor stands behind the character typed on the last column: that
    // one is rubbed out.
    FlowStep step = unchanged(field, s, FlowThen::done);
    step.field.text.back() = ' ';
    step.state.behind = false;
    step.state.dropping = false;
    return step;
  }
  if (rubs_out(key)) {
    // Typing goes on around it: the held words stay held.
    s.behind = false;
    return unchanged(field, s, FlowThen::field);
  }
  if (key == kEsc) return to_field(field, std::move(s));
  if (key == kCtrlU || key == kCtrlY) {
    // The end of the line is cleared, and so is the text held after it.
    s.held.clear();
    return to_field(field, std::move(s));
  }
  if ((s.held.empty() && !s.dropping) || s.pasting) return to_field(field, std::move(s));
  // Any other key (Enter too) ends the typing in front of the held text: it
  // comes back first, and the key goes on to the line it is then in.
  FlowStep step = bring_back(field, std::move(s), false);
  step.then = step.then == FlowThen::line ? FlowThen::line_then_field : FlowThen::field;
  step.state.behind = false;
  step.state.dropping = false;
  return step;
}
