// Turns "what the terminal shows now" and "the model" into the bytes of one
// frame. Pure: the terminal's capabilities and looks come in as data, bytes
// go out; no file descriptor, no global. The caller writes each frame in one
// write().
//
// The model stands in the middle of a larger terminal, everything around it
// blank in the model's black (the terminal's own background without colours).
// On a terminal with fewer rows or columns it stands at the top or the left,
// and its rows and columns beyond the terminal's are left out.
//
// Whenever what the terminal shows is unknown (start, a size change, a stop,
// Ctrl+L, back from too small a size) the next frame resets the attributes,
// clears the whole screen and paints every cell of it. Otherwise a frame sends only the cells that
// changed, each reached by the shortest move, with runs of blanks erased and a tape that moved up a
// line scrolled where that is shorter. Every frame ends with the cursor at
// its resting place, and in the look of the cell there where moving keeps it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/screen_model.h"
#include "terminal/capabilities.h"
#include "terminal/cursor_moves.h"
#include "terminal/screen_looks.h"

namespace talven {

class FrameEncoder {
 public:
  // `restRow`, `restColumn` (1-based): where the hidden cursor waits between
  // frames, so that screen readers that follow it find what matters.
  FrameEncoder(const TerminalCapabilities& capabilities, const ScreenLooks& looks, int restRow,
               int restColumn);

  // What the terminal shows is unknown from now on; it has `rows` x `columns` cells.
  void Forget(int rows, int columns);

  // The bytes that make the terminal show `model` in its middle, or as much
  // of it as the terminal has room for.
  std::string Frame(const ScreenModel& model);

  // A cleared screen with the lines of a notice alone in its middle, each
  // centred and cut to the width: the terminal is too small for the model.
  // What it shows is unknown again afterwards.
  std::string Notice(const std::vector<std::string>& lines);

  bool forgotten() const { return forgotten_; }

 private:
  void Repaint(const ScreenModel& model);
  bool ClearAll(bool inBlack);
  void PaintSurround();
  void DrawCells(const ScreenModel& model, const ScreenModel& before);
  bool FindScroll(const ScreenModel& model, int& top, int& bottom);
  void Scroll(int top, int bottom);
  std::size_t RedrawLength(const Cell* now, const Cell* was, std::size_t perRun) const;
  bool ErasingIsShorter(const ScreenModel& model, const ScreenModel& before, int row, int column,
                        int count);
  void MoveToCell(int row, int column);  // a cell of the model
  void MoveTo(int row, int column);      // a cell of the terminal
  void SetLook(const Look& look);
  void Put(const Glyph& glyph);

  const TerminalCapabilities& capabilities_;
  const ScreenLooks& looks_;
  CursorMoves moves_;
  const int restRow_;
  const int restColumn_;
  // The capabilities without parameters, as sent.
  const std::string resetLooks_;  // enacs and sgr0
  const std::string clearScreen_;
  const std::string clearToLineEnd_;
  const std::string scrollForward_;
  int rows_ = kRows;
  int columns_ = kColumns;
  int top_ = 0;  // where the model's first row and column stand on the terminal (0-based)
  int left_ = 0;
  int visibleRows_ = kRows;  // how many of the model's rows and columns the terminal shows
  int visibleColumns_ = kColumns;
  bool forgotten_ = true;
  ScreenModel shown_{};  // what the terminal shows, where not forgotten
  std::string frame_;
  // The terminal's cursor (on the terminal, 0-based; -1 where not known) and
  // look as the bytes so far leave them.
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  Look look_;
  bool lookKnown_ = false;
  std::unordered_map<std::uint32_t, std::string> lookChanges_;
};

}  // namespace talven
