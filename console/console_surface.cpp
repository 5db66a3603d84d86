#include "console/console_surface.h"

#include <algorithm>
#include <cstdlib>

#include "console/keys.h"

namespace talven {

ConsoleSurface::ConsoleSurface(ConsoleBackend& backend, FaultRaiser raiseInvalidArgument)
    : backend_(backend), raiseInvalidArgument_(raiseInvalidArgument) {}

void ConsoleSurface::InvalidArgument() const {
  raiseInvalidArgument_();
  std::abort();  // a raiser that returns has broken its promise
}

void ConsoleSurface::SetColours(int foreground, int background) {
  CheckTraps();
  if (foreground < 0 || foreground > 15 || background < 0 || background > 7) {
    InvalidArgument();
  }
  foreground_ = static_cast<std::uint8_t>(foreground);
  background_ = static_cast<std::uint8_t>(background);
}

void ConsoleSurface::ClearScreen() {
  CheckTraps();
  model_.fill(Cell{32, foreground_, background_});
  row_ = 1;
  column_ = 1;
}

void ConsoleSurface::SetCursor(int row, int column) {
  CheckTraps();
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    InvalidArgument();
  }
  row_ = row;
  column_ = column;
}

void ConsoleSurface::WriteText(std::string_view text) {
  CheckTraps();
  // A text that does not fit the rest of the row starts on the next one.
  const int room = kColumns - column_ + 1;
  if (column_ != 1 && static_cast<int>(text.size()) > room) LineBreak();
  for (char ch : text) {
    if (ch == '\r') {
      LineBreak();
      continue;
    }
    if (column_ > kColumns) LineBreak();
    Put(static_cast<std::uint8_t>(ch));
  }
}

void ConsoleSurface::WriteLine(std::string_view text) {
  WriteText(text);
  LineBreak();
}

int ConsoleSurface::ReadCell(int row, int column) {
  CheckTraps();
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    InvalidArgument();
  }
  const std::uint8_t code = model_[CellIndex(row, column)].code;
  return code == 0 ? 32 : code;
}

// Past the end of a row the cursor reports where the next character goes.
int ConsoleSurface::CursorRow() {
  CheckTraps();
  if (column_ <= kColumns) return row_;
  return row_ >= 24 ? 24 : row_ + 1;
}

int ConsoleSurface::CursorColumn() {
  CheckTraps();
  return column_ <= kColumns ? column_ : 1;
}

std::string ConsoleSurface::PollKey() {
  CheckTraps();
  // F1 is taken when the keys typed before it have been: the help opens
  // between keys, in the order they were pressed, and never before a key
  // that came first.
  // F1 opens no help that nobody could see: not when it came, nor now.
  while (!keys_.empty() && trapState_ != TrapState::kOff && IsF1Key(keys_.front().text)) {
    const bool unseen = keys_.front().unseen;
    keys_.pop_front();
    if (!unseen && backend_.ScreenVisible()) f1Noticed_ = true;
    CheckTraps();
  }
  if (keys_.empty()) return {};
  keyCameUnseen_ = keys_.front().unseen;
  std::string key = std::move(keys_.front().text);
  keys_.pop_front();
  return key;
}

void ConsoleSurface::WaitForInput() {
  if (discardBeforeWait_) {
    // Everything typed up to now goes, then the message is shown: only a key
    // pressed once it is on screen ends the wait.
    discardBeforeWait_ = false;
    backend_.DiscardInput();
    keys_.clear();
    Present();
    if (sleepHook_) sleepHook_();
    backend_.WaitForInput();
    return;
  }
  // A help display that is due must not wait for the next key.
  if (!keys_.empty() || HelpDue()) return;
  // Show everything before sleeping, or the last key's effect would not appear.
  Present();
  if (sleepHook_) sleepHook_();
  backend_.WaitForInput();
}

void ConsoleSurface::Present() {
  if (frameHook_) frameHook_();
  if (presentHook_) {
    backend_.PresentAfter(model_, presentHook_);
  } else {
    backend_.Present(model_);
  }
  if (frameHook_ && frameHook_()) backend_.Present(model_);
}

std::string ConsoleSurface::AwaitKey() {
  std::string key = PollKey();
  while (key.empty()) {
    WaitForInput();
    key = PollKey();
  }
  return key;
}

void ConsoleSurface::PutBackKey(std::string key, bool unseen) {
  CheckTraps();
  keys_.push_front(Key{std::move(key), unseen});
}

void ConsoleSurface::SetKeyHandler(int keyNumber, TrapHandler handler) {
  CheckTraps();
  if (keyNumber != 1) InvalidArgument();
  keyHandler_ = handler;
}

void ConsoleSurface::EnableKeyTrap(int keyNumber) {
  CheckTraps();
  if (keyNumber != 1) InvalidArgument();
  if (trapState_ == TrapState::kOff) trapState_ = TrapState::kOn;
}

void ConsoleSurface::CheckTraps() {
  PumpKeys();
  if (f1Noticed_) {
    f1Noticed_ = false;
    trapPending_ = true;
  }
  if (!HelpDue()) return;
  trapPending_ = false;
  trapState_ = TrapState::kSuspended;
  keyHandler_(*this);
  // A press noticed while the handler ran leaves trapPending set; it is served
  // at the next check, after one more step of the interrupted work.
  trapState_ = TrapState::kOn;
}

bool ConsoleSurface::HelpDue() const {
  return trapPending_ && trapState_ == TrapState::kOn && keyHandler_ != nullptr && !faultActive_;
}

void ConsoleSurface::ArmFaultTrap(TrapHandler handler) {
  faultHandler_ = handler;
}

void ConsoleSurface::DeliverFault() {
  if (faultActive_ || faultHandler_ == nullptr) return;
  faultActive_ = true;
  // The interrupted work is abandoned, and so are the keys typed ahead for it:
  // otherwise a burst behind the faulting key would end the fault screen
  // before anyone could read it.
  keys_.clear();
  discardBeforeWait_ = true;
  faultHandler_(*this);
}

void ConsoleSurface::EndProgram() {
  if (ended_) return;
  ended_ = true;
  trapState_ = TrapState::kOff;
  Present();
  backend_.Restore();
}

void ConsoleSurface::LineBreak() {
  column_ = 1;
  if (row_ < 24) {
    ++row_;
    return;
  }
  // Rows 1-24 scroll; row 25 never does.
  std::copy(model_.begin() + CellIndex(2, 1), model_.begin() + CellIndex(25, 1),
            model_.begin() + CellIndex(1, 1));
  std::fill(model_.begin() + CellIndex(24, 1), model_.begin() + CellIndex(25, 1),
            Cell{32, foreground_, background_});
  row_ = 24;
}

void ConsoleSurface::Put(std::uint8_t code) {
  model_[CellIndex(row_, column_)] = Cell{code, foreground_, background_};
  ++column_;
}

void ConsoleSurface::PumpKeys() {
  if (discardBeforeWait_) return;  // whatever waits now is discarded unread
  // Taken before the read: the backend learns of a change of window in the
  // same read as the keys that came before it, and a key means what the
  // screen shown when it was typed meant.
  const bool unseen = !backend_.ScreenVisible();
  backend_.ReadKeys(arrived_);
  for (std::string& key : arrived_) keys_.push_back(Key{std::move(key), unseen});
  arrived_.clear();
}

}  // namespace talven
