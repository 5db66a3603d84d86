// The only way to the screen and the keyboard: an 80x25 CP437 cell model with
// a cursor and current colours, a key queue, and the F1 and fault traps.
// Every operation first runs CheckTraps, so the help can open between any two
// screen steps of whatever the program is doing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "console/colours.h"
#include "console/console_backend.h"
#include "console/screen_model.h"

namespace talven {

class ConsoleSurface;

// A trap handler is a plain procedure the surface runs.
using TrapHandler = void (*)(ConsoleSurface&);

// Throws the program's run-time fault for an argument out of range. The
// console does not know the calculator's fault type; the program hands it
// the way to raise one, so that every fault reaches the same handler.
using FaultRaiser = void (*)();

enum class TrapState { kOff, kOn, kSuspended };

class ConsoleSurface {
 public:
  ConsoleSurface(ConsoleBackend& backend, FaultRaiser raiseInvalidArgument);
  ConsoleSurface(const ConsoleSurface&) = delete;
  ConsoleSurface& operator=(const ConsoleSurface&) = delete;

  // Screen. Positions are 1-based; out-of-range arguments raise a fault.
  void SetColours(int foreground, int background);
  void ClearScreen();
  void SetCursor(int row, int column);
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  int ReadCell(int row, int column);
  int CursorRow();
  int CursorColumn();
  // The current colours, for a passing message that must leave them as found.
  int foreground() const { return foreground_; }
  int background() const { return background_; }

  // Keyboard. PollKey never waits: it returns an empty text when no key is
  // waiting. A waiting loop calls WaitForInput when it gets nothing, which
  // shows the screen and sleeps until input arrives.
  std::string PollKey();
  void WaitForInput();
  // Polls until a key comes, sleeping in between.
  std::string AwaitKey();
  // Whether the key the last poll returned came while the screen could not
  // be seen (the window too small for it): as the screen stood when the key
  // was read, not as a change of window learnt of later makes it.
  bool KeyCameUnseen() const { return keyCameUnseen_; }
  // Puts `key` back in front of the keys waiting, for the next poll, as one
  // that came unseen or not.
  void PutBackKey(std::string key, bool unseen = false);

  // Traps: key number 1 is F1.
  void SetKeyHandler(int keyNumber, TrapHandler handler);
  void EnableKeyTrap(int keyNumber);
  void CheckTraps();
  void ArmFaultTrap(TrapHandler handler);
  // Called at the top level once a fault has unwound the interrupted work:
  // sets faultActive and runs the armed handler.
  void DeliverFault();
  bool faultActive() const { return faultActive_; }
  TrapState trapState() const { return trapState_; }

  // Gives the keyboard and screen back. The caller then ends the process.
  void EndProgram();

  // Runs before every frame is shown, once the backend has made it: what the
  // screen shows must be safe first (the program makes its tape file's lines
  // durable there).
  void SetPresentHook(std::function<void()> hook) { presentHook_ = std::move(hook); }
  // Runs before every frame is made, and may draw on it (the program says
  // there that its tape file stopped saving); it runs again once the frame is
  // shown, so that what the present hook found is shown at once: true when it
  // drew, and the frame is shown again.
  void SetFrameHook(std::function<bool()> hook) { frameHook_ = std::move(hook); }
  // Runs before every sleep for input, once the frame is shown: work that the
  // first frame need not wait for.
  void SetSleepHook(std::function<void()> hook) { sleepHook_ = std::move(hook); }

  // The cell model as it stands, for backends and tests. No trap check.
  const ScreenModel& model() const { return model_; }

 private:
  bool HelpDue() const;
  [[noreturn]] void InvalidArgument() const;
  void LineBreak();
  void Present();
  void PumpKeys();
  void Put(std::uint8_t code);

  ConsoleBackend& backend_;
  FaultRaiser raiseInvalidArgument_;
  ScreenModel model_{};
  int row_ = 1;
  int column_ = 1;  // 81 when the cursor stands past the end of the row
  std::uint8_t foreground_ = colour::kLightGrey;
  std::uint8_t background_ = colour::kBlack;
  struct Key {
    std::string text;
    bool unseen;  // came while the screen could not be seen
  };
  std::deque<Key> keys_;
  std::deque<std::string> arrived_;  // the backend's keys of one read, not yet in keys_
  bool keyCameUnseen_ = false;
  std::function<void()> presentHook_;
  std::function<bool()> frameHook_;
  std::function<void()> sleepHook_;

  TrapHandler keyHandler_ = nullptr;
  TrapState trapState_ = TrapState::kOff;
  bool f1Noticed_ = false;
  bool trapPending_ = false;
  TrapHandler faultHandler_ = nullptr;
  bool faultActive_ = false;
  bool discardBeforeWait_ = false;  // a fault arose: drop the keys waiting at the next wait
  bool ended_ = false;
};

}  // namespace talven
