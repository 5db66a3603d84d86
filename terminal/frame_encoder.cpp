#include "terminal/frame_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace talven {
namespace {

// Scrolling a region costs the region twice, the scroll and the colours
// around it: some 45 bytes on the terminals that have it.
constexpr std::size_t kScrollCost = 45;

}  // namespace

FrameEncoder::FrameEncoder(const TerminalCapabilities& capabilities, const ScreenLooks& looks,
                           int restRow, int restColumn)
    : capabilities_(capabilities),
      looks_(looks),
      moves_(capabilities),
      restRow_(restRow - 1),
      restColumn_(restColumn - 1),
      resetLooks_(Expand(capabilities.enableLineDrawing) + Expand(capabilities.resetAttributes)),
      clearScreen_(Expand(capabilities.clearScreen)),
      clearToLineEnd_(Expand(capabilities.clearToLineEnd)),
      scrollForward_(Expand(capabilities.scrollForward)) {}

void FrameEncoder::Forget(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // The spare rows and columns split evenly, the odd one below and to the
  // right. Short of room, the model's last rows and columns are left out.
  top_ = std::max(0, (rows - kRows) / 2);
  left_ = std::max(0, (columns - kColumns) / 2);
  visibleRows_ = std::min(rows, kRows);
  visibleColumns_ = std::min(columns, kColumns);
  forgotten_ = true;
}

std::string FrameEncoder::Frame(const ScreenModel& model) {
  frame_.clear();
  if (forgotten_) {
    Repaint(model);
  } else {
    // A screen blank all over (the end, the fault screen cleared) is cleared at once.
    const Cell blank = model[0];
    const Look blankLook = looks_.LookOf(blank);
    int top = 0;
    int bottom = 0;
    if (blank == Cell{} && !clearScreen_.empty() && looks_.ErasesAs(blankLook) &&
        std::all_of(model.begin(), model.end(), [blank](Cell cell) { return cell == blank; }) &&
        std::count(shown_.begin(), shown_.end(), blank) < kRows * kColumns - kColumns) {
      SetLook(blankLook);
      frame_ += clearScreen_;
      cursorRow_ = cursorColumn_ = 0;
    } else if (FindScroll(model, top, bottom)) {
      Scroll(top, bottom);
      DrawCells(model, shown_);
    } else {
      DrawCells(model, shown_);
    }
  }
  shown_ = model;
  MoveToCell(restRow_, restColumn_);
  // The next frame most likely writes where the cursor rests, the entry:
  // the look of that cell is set now, with whatever changed the look away
  // (the help, the mode indicator), not with the next digit. Only where the
  // next move can keep it.
  const Look rest = looks_.LookOf(model[CellIndex(restRow_ + 1, restColumn_ + 1)]);
  if (!rest.lineDrawing && (capabilities_.movesKeepAttributes || (!rest.bold && !rest.reverse))) {
    SetLook(rest);
  }
  return std::move(frame_);
}

std::string FrameEncoder::Notice(const std::vector<std::string>& lines) {
  frame_.clear();
  ClearAll(false);
  const int count = std::min<int>(static_cast<int>(lines.size()), rows_);
  const int first = (rows_ - count) / 2;
  for (int line = 0; line < count; ++line) {
    const std::string& text = lines[static_cast<std::size_t>(line)];
    const int width = std::min<int>(static_cast<int>(text.size()), columns_);
    MoveTo(first + line, (columns_ - width) / 2);
    frame_.append(text, 0, static_cast<std::size_t>(width));
    cursorRow_ = cursorColumn_ = -1;
  }
  forgotten_ = true;
  return std::move(frame_);
}

// Attributes reset, then everything cleared: whatever was there, also beyond
// the model on a larger terminal, is gone. `inBlack`: in the look of a blank
// model cell, light grey on black, where erasing takes it; otherwise in the
// terminal's own colours. True when every cell now shows such a blank.
bool FrameEncoder::ClearAll(bool inBlack) {
  frame_ += resetLooks_;
  lookKnown_ = false;
  cursorRow_ = cursorColumn_ = -1;
  const Look blank = looks_.LookOf(Cell{});
  const bool blanked = inBlack && looks_.ErasesAs(blank);
  if (blanked) SetLook(blank);
  if (!clearScreen_.empty()) {
    frame_ += clearScreen_;
    cursorRow_ = cursorColumn_ = 0;
    return blanked;
  }
  for (int row = 0; row < rows_; ++row) {
    MoveTo(row, 0);
    if (!clearToLineEnd_.empty()) {
      frame_ += clearToLineEnd_;
    } else {
      frame_.append(static_cast<std::size_t>(columns_), ' ');
      cursorRow_ = cursorColumn_ = -1;
    }
  }
  return blanked;
}

// The whole terminal over a cleared screen. Where the clearing left every
// cell a blank of the model, only the other cells are drawn. Otherwise
// (colours, but erasing does not take them) everything around the model is
// written black, and every cell of the model as if the terminal showed
// something else in it, so that runs of blanks are still erased in their
// colours where that is shorter than writing them.
void FrameEncoder::Repaint(const ScreenModel& model) {
  static const ScreenModel kAllBlank{};
  static const ScreenModel kNothingKnown = [] {
    ScreenModel unknown;
    unknown.fill(Cell{0, 255, 255});
    return unknown;
  }();
  if (ClearAll(true)) {
    DrawCells(model, kAllBlank);
  } else {
    if (looks_.depth() != ColourDepth::kNone) PaintSurround();
    DrawCells(model, kNothingKnown);
  }
  forgotten_ = false;
}

// Blanks in the model's black on every cell of a larger terminal outside the
// model. The bottom right cell stays as cleared where writing it would scroll.
void FrameEncoder::PaintSurround() {
  const bool lastCellScrolls = capabilities_.autoMargins && !capabilities_.lateWrap;
  const Look blank = looks_.LookOf(Cell{});
  auto blanks = [&](int row, int from, int to) {  // columns [from, to)
    if (row == rows_ - 1 && to == columns_ && lastCellScrolls) --to;
    if (from >= to) return;
    MoveTo(row, from);
    SetLook(blank);
    frame_.append(static_cast<std::size_t>(to - from), ' ');
    cursorColumn_ = to;
    if (cursorColumn_ >= columns_) cursorRow_ = cursorColumn_ = -1;
  };
  for (int row = 0; row < rows_; ++row) {
    if (row < top_ || row >= top_ + visibleRows_) {
      blanks(row, 0, columns_);
      continue;
    }
    blanks(row, 0, left_);
    blanks(row, left_ + visibleColumns_, columns_);
  }
}

void FrameEncoder::Put(const Glyph& glyph) {
  frame_.append(glyph.bytes.data(), glyph.length);
  // In the last column the cursor waits at the margin or wraps: either way
  // the next move starts from nowhere known.
  if (++cursorColumn_ >= columns_) cursorRow_ = cursorColumn_ = -1;
}

// Appends the cells of `model` that differ from `before` to the frame.
void FrameEncoder::DrawCells(const ScreenModel& model, const ScreenModel& before) {
  // Writing the terminal's bottom right cell would scroll it: where that is
  // a cell of the model, it stays as cleared.
  const bool bottomRightScrolls = capabilities_.autoMargins && !capabilities_.lateWrap &&
                                  top_ + visibleRows_ == rows_ &&
                                  left_ + visibleColumns_ == columns_;
  static_assert(sizeof(Cell) == 3, "rows are compared as bytes");
  for (int row = 0; row < visibleRows_; ++row) {
    const int first = row * kColumns;
    // Most rows of most frames have not changed.
    if (std::memcmp(&model[first], &before[first], kColumns * sizeof(Cell)) == 0) continue;
    for (int column = 0; column < visibleColumns_; ++column) {
      const Cell cell = model[first + column];
      if (cell == before[first + column]) continue;
      if (bottomRightScrolls && row == visibleRows_ - 1 && column == visibleColumns_ - 1) {
        continue;
      }
      const Look look = looks_.LookOf(cell);
      const Glyph& glyph = looks_.GlyphOf(cell.code);
      if (glyph.blank && looks_.ErasesAs(look) && !capabilities_.eraseCharacters.empty()) {
        // The run of this blank to erase at once. It may take in cells that
        // are that very blank already: erasing sends none of them.
        int last = column;
        for (int c = column + 1; c < visibleColumns_ && model[first + c] == cell; ++c) {
          if (before[first + c] != cell) last = c;
        }
        const int count = last - column + 1;
        if (count > 1 && ErasingIsShorter(model, before, row, column, count)) {
          MoveToCell(row, column);
          SetLook(look);
          frame_ += moves_.EraseCharacters(count);
          column = last;
          continue;
        }
      }
      MoveToCell(row, column);
      SetLook(look);
      Put(glyph);
    }
  }
}

// What redrawing a row showing `was` as `now` sends, roughly: the changed
// characters, and `perRun` bytes to move to each run of them.
std::size_t FrameEncoder::RedrawLength(const Cell* now, const Cell* was, std::size_t perRun) const {
  std::size_t length = 0;
  bool inRun = false;
  for (int column = 0; column < visibleColumns_; ++column) {
    const bool changed = now[column] != was[column];
    if (changed && !inRun) length += perRun;
    if (changed) length += looks_.GlyphOf(now[column].code).length;
    inRun = changed;
  }
  return length;
}

// Rows that moved up a line (the tape after an operator key) can be scrolled
// there rather than redrawn: of the runs of rows that each show what the row
// below them showed, from `top` to `bottom`, the one where scrolling spares
// the most. Only where the line scrolled in comes out blank, light grey on black.
bool FrameEncoder::FindScroll(const ScreenModel& model, int& top, int& bottom) {
  if (capabilities_.scrollRegion.empty() || scrollForward_.empty() ||
      !looks_.ErasesAs(looks_.LookOf(Cell{}))) {
    return false;
  }
  auto same = [](const ScreenModel& a, int rowA, const ScreenModel& b, int rowB) {
    return std::memcmp(&a[rowA * kColumns], &b[rowB * kColumns], kColumns * sizeof(Cell)) == 0;
  };
  static const std::array<Cell, kColumns> kBlankRow{};
  std::size_t mostSpared = 0;
  for (int first = 0; first < visibleRows_ - 1;) {
    int end = first;
    int moved = 0;  // rows that changed, by moving up
    for (; end < visibleRows_ - 1 && same(model, end, shown_, end + 1); ++end) {
      if (!same(model, end, shown_, end)) ++moved;
    }
    if (moved >= 2) {
      std::size_t redrawing = 0;
      for (int row = first; row <= end; ++row) {
        redrawing += RedrawLength(&model[row * kColumns], &shown_[row * kColumns], 3);
      }
      const std::size_t scrolling =
          kScrollCost + RedrawLength(&model[end * kColumns], kBlankRow.data(), 5);
      if (redrawing > scrolling + mostSpared) {
        top = first;
        bottom = end;
        mostSpared = redrawing - scrolling;
      }
    }
    first = end + 1;
  }
  return mostSpared > 0;
}

// Scrolls rows top to bottom up a line, and what the terminal shows with them.
void FrameEncoder::Scroll(int top, int bottom) {
  SetLook(looks_.LookOf(Cell{}));
  frame_ += moves_.ScrollRegion(top + top_, bottom + top_);
  cursorRow_ = cursorColumn_ = -1;  // setting the region moves the cursor home
  MoveTo(bottom + top_, 0);
  frame_ += scrollForward_;
  frame_ += moves_.ScrollRegion(0, rows_ - 1);
  cursorRow_ = cursorColumn_ = -1;
  std::copy(shown_.begin() + (top + 1) * kColumns, shown_.begin() + (bottom + 1) * kColumns,
            shown_.begin() + top * kColumns);
  std::fill_n(shown_.begin() + bottom * kColumns, kColumns, Cell{});
}

// Whether erasing `count` cells from `column` (the cursor stays) and moving on
// to the next change in the row is shorter than writing the changed ones as spaces.
bool FrameEncoder::ErasingIsShorter(const ScreenModel& model, const ScreenModel& before, int row,
                                    int column, int count) {
  const int first = row * kColumns;
  const int end = column + count;
  int next = end;
  while (next < visibleColumns_ && model[first + next] == before[first + next]) ++next;
  const int terminalRow = row + top_;
  std::size_t erasing = moves_.EraseCharacters(count).size();
  if (next < visibleColumns_) {
    erasing += moves_.Length(terminalRow, column + left_, terminalRow, next + left_);
  }
  // Written instead: a byte for each changed cell and at least one to move
  // over each gap of cells already blank. Most runs are settled by that.
  std::size_t changed = 0;
  std::size_t gaps = 0;
  for (int c = column; c < end; ++c) {
    if (model[first + c] != before[first + c]) {
      ++changed;
    } else if (model[first + c - 1] != before[first + c - 1]) {
      ++gaps;
    }
  }
  if (erasing < changed + gaps) return true;
  std::size_t writing = 0;
  int at = column;
  for (int c = column; c < end; ++c) {
    if (model[first + c] == before[first + c]) continue;
    writing += moves_.Length(terminalRow, at + left_, terminalRow, c + left_) + 1;
    at = c + 1;
  }
  if (next < visibleColumns_) {
    writing += moves_.Length(terminalRow, at + left_, terminalRow, next + left_);
  }
  return erasing < writing;
}

void FrameEncoder::MoveToCell(int row, int column) {
  MoveTo(row + top_, column + left_);
}

void FrameEncoder::MoveTo(int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  // Not every terminal moves safely with attributes on, and none is known to
  // with the line-drawing set selected.
  if (lookKnown_ && (look_.lineDrawing ||
                     (!capabilities_.movesKeepAttributes && (look_.bold || look_.reverse)))) {
    Look plain = look_;
    plain.bold = plain.reverse = plain.lineDrawing = false;
    SetLook(plain);
  }
  moves_.Append(frame_, cursorRow_, cursorColumn_, row, column);
  cursorRow_ = row;
  cursorColumn_ = column;
}

// Each change of look is worked out once and kept.
void FrameEncoder::SetLook(const Look& look) {
  if (lookKnown_ && look == look_) return;
  const std::uint32_t key = lookKnown_ ? (std::uint32_t{look_.Key()} << 16 | look.Key())
                                       : (std::uint32_t{0xFFFF} << 16 | look.Key());
  auto [change, added] = lookChanges_.try_emplace(key);
  if (added) change->second = looks_.Change(lookKnown_ ? &look_ : nullptr, look);
  frame_ += change->second;
  look_ = look;
  lookKnown_ = true;
}

}  // namespace talven
