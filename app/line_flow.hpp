// Text flowing into lines: what a key does to the typing field where the
// carriage returns by itself (pasted text always, typed text with
// --auto-return), worked out as one step from the field and the key to the
// lines to print and the field that follows. The step changes nothing else:
// the typing loop (app/typing.cpp) prints the lines and sets the field from
// its result.
//
// The rule is a typist's: words are set in lines between the margins. A
// word that runs into the field's last column (the one just right of the
// right margin) goes on at the start of the next line, the blank before it
// dropped; blanks that run past that column end the line and are dropped;
// a word wider than the whole line is broken at the margin. The line is
// printed once the text typed into it no longer fits: in insert mode the
// words pushed past the margin wait off the field while typing goes on in
// front of them, so that the words typed in are never split from each other
// or glued to the ones they are typed in front of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The typing field as the flow sees it.
struct FlowField {
  std::string text;  // the field's whole width, padded with blanks
  int cursor = 0;    // the position under the cursor, counted from 0
  bool insert = false;
  bool operator==(const FlowField&) const = default;
};

// Where a key comes from.
enum class KeyFrom : std::uint8_t {
  keyboard,  // typed, or made by the mouse
  paste,     // pasted
  program,   // queued by the program: the word carried to a new line, Ctrl-R's Enter
  tab,       // one of the blanks that Tab queues
};

// What the flow keeps from one key to the next.
struct FlowState {
  // Text that goes on after the field's own and is held off the field: what
  // stands right of the cursor while a paste goes on in insert mode, and the
  // words that typing in insert mode has pushed past the right margin.
  std::string held;
  bool pasting = false;
  // The paste began in insert mode: all that stands right of the cursor is
  // held until it ends, and comes after the whole paste.
  bool hiding = false;
  // The cursor on the last column stands behind the character there, which
  // the flow put there.
  bool behind = false;
  // The line has just ended on blanks that ran past the last column: more
  // blanks are dropped with them, and a pasted line end adds no line.
  bool dropping = false;
  bool operator==(const FlowState&) const = default;
};

// What becomes of the key.
enum class FlowThen : std::uint8_t {
  field,            // it goes on to the field, once the field is set to `field`
  done,             // the flow has done with it: the field is set to `field`
  line,             // `lines` are printed; `field` is the next line's field
  line_then_field,  // as `line`, and the key then goes on to that field
};

struct FlowStep {
  std::vector<std::string> lines;  // as they go to the paper, without the leader
  FlowField field;
  FlowState state;
  FlowThen then = FlowThen::field;
};

// What `key` does, coming `from` where it comes, to `field` with the flow in
// `state`. `character` tells that the field takes the key's character (a
// letter, a sign, a blank), not only that it has one. `auto_return`: the
// carriage returns by itself for typed keys too.
FlowStep flow_step(const FlowField& field, const FlowState& state, std::uint16_t key,
                   bool character, KeyFrom from, bool auto_return);

// A finished line (the field's whole width) as Enter prints it: the word
// that runs into the last column is taken off, with the blank before it, to
// start the next line; a word that fills the whole field is broken at the
// margin; with a blank in the last column the line is printed whole.
struct LineCut {
  std::string line;     // what is printed
  std::string carried;  // what starts the next line
};
LineCut cut_line(const std::string& field);
