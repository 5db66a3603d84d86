// What this terminal can do, read once from its terminfo entry: the strings
// the frame encoder and the session send, as plain data. A capability the
// terminal lacks is an empty string. Parameterised ones stay templates, filled
// in by Expand, so that tests can hand the encoder any set they like.
#pragma once

#include <string>
#include <string_view>

namespace talven {

struct TerminalCapabilities {
  // Moving the cursor; rows and columns count from 0.
  std::string cursorAddress;   // cup (row, column)
  std::string columnAddress;   // hpa (column)
  std::string rowAddress;      // vpa (row)
  std::string right;           // cuf (count)
  std::string left;            // cub (count)
  std::string up;              // cuu (count)
  std::string down;            // cud (count)
  std::string rightStep;       // cuf1
  std::string leftStep;        // cub1
  std::string downStep;        // cud1
  std::string upStep;          // cuu1
  std::string carriageReturn;  // cr

  // Erasing and scrolling, in the current colours.
  std::string clearScreen;      // clear: everything blank, cursor home
  std::string clearToLineEnd;   // el
  std::string eraseCharacters;  // ech (count); the cursor stays
  std::string scrollRegion;     // csr (top, bottom); moves the cursor home
  std::string scrollForward;    // ind, at the bottom of the region

  // Looks.
  std::string setAttributes;      // sgr (nine flags, all at once)
  std::string resetAttributes;    // sgr0
  std::string bold;               // bold
  std::string reverse;            // rev
  std::string enableLineDrawing;  // enacs: makes the line-drawing set available
  std::string enterLineDrawing;   // smacs
  std::string exitLineDrawing;    // rmacs
  std::string lineDrawingPairs;   // acsc: a VT100 letter, then this terminal's byte for it
  std::string setForeground;      // setaf (ANSI colour number)
  std::string setBackground;      // setab
  std::string originalColours;    // op
  int colours = 0;                // colors
  bool directColour = false;      // RGB (extended): setaf and setab take 0xRRGGBB

  // Taking the screen and giving it back.
  std::string enterFullScreen;  // smcup: the alternate screen, where there is one
  std::string exitFullScreen;   // rmcup
  std::string hideCursor;       // civis
  std::string showCursor;       // cnorm
  // Bracketed paste, so that a paste arrives marked as data; both or neither.
  std::string bracketedPasteOn;   // BE (extended)
  std::string bracketedPasteOff;  // BD (extended)
  std::string pasteStart;         // PS (extended): the marker the terminal sends first
  std::string pasteEnd;           // PE (extended)

  bool backColourErase = false;      // bce: erasing takes the current background
  bool autoMargins = false;          // am
  bool lateWrap = false;             // xenl: the last column does not wrap at once
  bool movesKeepAttributes = false;  // msgr
  int lines = 0;                     // lines: the size terminfo gives, for lines that report none
  int columns = 0;                   // cols
};

// Whether every parameter `capability` takes is a number. One that takes a
// text (%s, %l) is treated as missing: the program has only numbers to give.
bool TakesOnlyNumbers(std::string_view capability);

// Reads the entry that setupterm made current; capabilities that take a
// text are left out.
TerminalCapabilities ReadCapabilities();

// Looks `term` up in the terminfo database without touching any terminal.
// False, with a one-line reason, when there is no usable entry: the name is
// no terminal type's, nobody knows it, or its entry cannot be read (with the
// system's reason). Bracketed paste is settled by SettleBracketedPaste.
bool LoadCapabilities(const std::string& term, TerminalCapabilities& capabilities,
                      std::string& error);

// Bracketed paste for terminal type `term`: the entry's BE and BD, else the
// xterm form on every type but "dumb"; none unless there is a way to turn it
// off again and the markers are those the key decoder knows.
void SettleBracketedPaste(const std::string& term, TerminalCapabilities& capabilities);

// The bytes of `capability` with its parameters filled in. Padding ("$<5>")
// is left out: terminals that still honour it are not among those that can
// show the calculator, and nobody can wait for it inside a signal handler.
std::string Expand(const std::string& capability, int first = 0, int second = 0);

// sgr with just the flags the calculator uses.
std::string ExpandAttributes(const std::string& setAttributes, bool reverse, bool bold,
                             bool lineDrawing);

}  // namespace talven
