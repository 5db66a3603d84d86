#include "terminal/plain_terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "terminal/capabilities.h"
#include "terminal/input_reader.h"
#include "terminal/key_decoder.h"
#include "terminal/session.h"
#include "terminal/terminal_backend.h"
#include "text/quoting.h"

namespace talven {
namespace {

class LineTerminal final : public PlainTerminal {
 public:
  LineTerminal(std::unique_ptr<TerminalCapabilities> capabilities,
               std::unique_ptr<TerminalSession> session, KeyDecoder decoder)
      : capabilities_(std::move(capabilities)),
        session_(std::move(session)),
        reader_(std::move(decoder), session_->wakeFd(), session_->suspendCharacter()),
        columns_(session_->Size().columns) {
    pending_ = session_->Take();
  }

  void Write(std::string_view text) override {
    if (restored_) return;
    pending_.append(text);
    Follow(text);
  }

  int Columns() override { return columns_; }

  void ReadKeys(std::deque<std::string>& keys) override {
    if (restored_) return;
    reader_.Read(keys);
    HandleEvents();
  }

  void WaitForInput() override {
    if (restored_) return;
    Retype();
    Send();
    for (;;) {
      HandleEvents();
      if (reader_.HasKeys()) return;
      Retype();
      Send();
      if (session_->SignalsPending()) continue;
      reader_.Wait();
    }
  }

  void DiscardInput() override {
    if (!restored_) reader_.Discard();
  }

  void Restore() noexcept override {
    if (restored_) return;
    restored_ = true;
    // What the last key printed, as far as a terminal that stopped reading takes it.
    if (!pending_.empty() && session_->endSignal() == 0) session_->Write(pending_);
    pending_.clear();
    session_->Close();
  }

  bool WaitToWrite(int fd) override { return session_->WaitForRoom(fd); }

  void Tell(std::string_view message) override { session_->Tell(message); }

 private:
  // Once the keys read before the request have had their say: the caller
  // waits only when it has dealt with every key.
  void Retype() {
    if (std::exchange(retype_, false)) pending_.append("\r\n").append(line_);
  }

  void Send() {
    if (pending_.empty()) return;
    session_->Write(std::exchange(pending_, {}));
    CheckEnd();
  }

  // The current line as the terminal shows it, to type it again below
  // whatever came over it (another program's output while stopped).
  void Follow(std::string_view text) {
    for (const char c : text) {
      if (c == '\n' || c == '\r') {
        line_.clear();
      } else if (c == '\b') {
        if (!line_.empty()) line_.pop_back();
      } else {
        line_ += c;
      }
    }
  }

  // Nothing on the terminal is ever redrawn in place: after a stop or
  // Ctrl+L the line being typed is typed again on a line of its own, once
  // the keys that came before the request are dealt with.
  void HandleEvents() {
    // Taken first, then the end looked at: a signal that comes between the
    // two has its flag seen, and one after them its wake-up still waits.
    const SignalEvents events = session_->TakeSignals();
    CheckEnd();
    bool again = reader_.TakeRepaintRequest();
    if (events.resized) columns_ = session_->Size().columns;
    if (events.continued) {
      pending_ += session_->Retake();
      again = true;
    }
    if (events.suspend) {
      Send();
      pending_ = session_->Suspend(false);
      again = true;
    }
    if (reader_.TakeSuspendRequest() && session_->jobControl()) {
      Send();
      pending_ = session_->Suspend(true);
      again = true;
    }
    if (again) retype_ = true;
  }

  void CheckEnd() const {
    if (const int signal = session_->endSignal(); signal != 0) throw EndRequest{signal};
    if (reader_.hungUp() || session_->terminalGone()) throw EndRequest{};
  }

  std::unique_ptr<TerminalCapabilities> capabilities_;  // the session's strings
  std::unique_ptr<TerminalSession> session_;
  InputReader reader_;
  int columns_;
  std::string pending_;  // written, not yet sent
  std::string line_;     // the current line as shown
  bool retype_ = false;  // the line to be typed again before the next wait
  bool restored_ = false;
};

}  // namespace

bool CannotPositionCursor(const TerminalFound& found, std::string& note) {
  if (!found.terminals || found.term.empty()) return false;
  if (found.term != "dumb" && (!found.capabilities || !found.capabilities->cursorAddress.empty())) {
    return false;
  }
  note = "terminal type " + Quoted(found.term) + " cannot position the cursor: plain mode";
  return true;
}

std::unique_ptr<PlainTerminal> OpenPlainTerminal(const TerminalFound& found, std::string& error) {
  if (isatty(STDIN_FILENO) == 0) {
    error = "standard input is not a terminal";
    return nullptr;
  }
  if (isatty(STDOUT_FILENO) == 0) {
    error = "standard output is not a terminal";
    return nullptr;
  }
  // Of the terminal's description only bracketed paste, where it has it, and
  // its size for a line that reports none; an unknown type is a terminal too.
  const std::string& term = found.term;
  TerminalCapabilities known;
  if (found.capabilities && term != "dumb") known = *found.capabilities;
  auto capabilities = std::make_unique<TerminalCapabilities>();
  capabilities->bracketedPasteOn = known.bracketedPasteOn;
  capabilities->bracketedPasteOff = known.bracketedPasteOff;
  capabilities->pasteStart = known.pasteStart;
  capabilities->pasteEnd = known.pasteEnd;
  capabilities->lines = known.lines;
  capabilities->columns = known.columns;
  auto session = TerminalSession::Open(*capabilities, error);
  if (!session) return nullptr;
  const KeyDialect dialect = term.starts_with("linux")   ? KeyDialect::kLinux
                             : term.starts_with("putty") ? KeyDialect::kPutty
                                                         : KeyDialect::kStandard;
  KeyDecoder decoder(dialect, ParseEscDelay(std::getenv("ESCDELAY")));
  return std::make_unique<LineTerminal>(std::move(capabilities), std::move(session),
                                        std::move(decoder));
}

}  // namespace talven
