#include "terminal/terminal_backend.h"

#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/capabilities.h"
#include "terminal/frame_encoder.h"
#include "terminal/input_reader.h"
#include "terminal/key_decoder.h"
#include "terminal/screen_looks.h"
#include "terminal/session.h"
#include "text/quoting.h"

namespace talven {
namespace {

bool LocaleIsUtf8() {
  std::string_view codeset = nl_langinfo(CODESET);
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == y;
           });
  };
  return same(codeset, "utf-8") || same(codeset, "utf8");
}

KeyDialect DialectOf(std::string_view term) {
  if (term.starts_with("linux")) return KeyDialect::kLinux;
  if (term.starts_with("putty")) return KeyDialect::kPutty;
  return KeyDialect::kStandard;
}

class RealTerminal final : public TerminalBackend {
 public:
  RealTerminal(std::unique_ptr<TerminalCapabilities> capabilities, bool utf8,
               const TerminalOptions& options, std::unique_ptr<TerminalSession> session,
               KeyDecoder decoder)
      : capabilities_(std::move(capabilities)),
        looks_(*capabilities_, utf8, options.noColour),
        encoder_(*capabilities_, looks_, options.restRow, options.restColumn),
        neededRows_(options.neededRows),
        neededColumns_(options.neededColumns),
        session_(std::move(session)),
        reader_(std::move(decoder), session_->wakeFd(), session_->suspendCharacter()) {
    pending_ = session_->Take();
    Forget();
  }

  void Present(const ScreenModel& model) override {
    PresentAfter(model, [] {});
  }

  void PresentAfter(const ScreenModel& model, const std::function<void()>& beforeShowing) override {
    if (restored_) {
      beforeShowing();
      return;
    }
    model_ = model;
    presented_ = true;
    Show(beforeShowing);
    // A terminating signal cuts a blocked write short.
    CheckEnd();
  }

  void ReadKeys(std::deque<std::string>& keys) override {
    if (restored_) return;
    reader_.Read(keys);
    // Signals, and what the read brought: Ctrl+L, the suspend key, a hang-up.
    HandleEvents();
  }

  void WaitForInput() override {
    if (restored_) return;
    for (;;) {
      HandleEvents();
      if (reader_.HasKeys()) return;
      // A signal whose wake a write's wait has taken would not wake the read.
      if (session_->SignalsPending()) continue;
      reader_.Wait();
      // Keys that came are read before the signals that came with them are
      // handled, as ReadKeys does: a resize after a key must not change what
      // the key means.
      if (reader_.HasKeys()) return;
    }
  }

  bool ScreenVisible() const override { return !TooSmall(); }

  void DiscardInput() override {
    if (!restored_) reader_.Discard();
  }

  void Restore() noexcept override {
    if (restored_) return;
    restored_ = true;
    session_->Close();
  }

  bool WaitToWrite(int fd) override { return session_->WaitForRoom(fd); }

  void Tell(std::string_view message) override { session_->Tell(message); }

 private:
  // Nothing is known about what the terminal shows: the next frame paints it all.
  void Forget() {
    size_ = session_->Size();
    encoder_.Forget(size_.rows, size_.columns);
    noticeShown_ = false;
  }

  bool TooSmall() const { return size_.rows < neededRows_ || size_.columns < neededColumns_; }

  // Sends the last model as a frame, or the notice on too small a terminal,
  // in one write together with anything that must go out first; `ready` runs
  // between making the bytes and writing them.
  void Show(const std::function<void()>& ready = [] {}) {
    std::string bytes = std::exchange(pending_, {});
    if (TooSmall()) {
      // The model is kept, and drawn once the terminal is large enough again.
      if (!noticeShown_) bytes += encoder_.Notice(SizeNotice());
      noticeShown_ = true;
      ready();
      if (!bytes.empty()) session_->Write(bytes);
      return;
    }
    if (presented_) bytes += encoder_.Frame(model_);
    ready();
    if (!bytes.empty()) session_->Write(bytes);
  }

  // Signals, the terminal's requests and the terminal going away. A stop, a
  // size change, Ctrl+L: what the terminal shows is unknown, so all of it is
  // painted again at once (a waiting program presents nothing by itself).
  void HandleEvents() {
    // Taken first, then the end looked at: a signal that comes between the
    // two has its flag seen, and one after them its wake-up still waits.
    const SignalEvents events = session_->TakeSignals();
    CheckEnd();
    bool repaint = events.resized || reader_.TakeRepaintRequest();
    if (events.continued) {
      // Stopped from outside: whoever had the terminal meanwhile may have
      // changed its modes, shown the cursor or left the alternate screen.
      pending_ += session_->Retake();
      repaint = true;
    }
    if (events.suspend) {
      pending_ = session_->Suspend(false);
      repaint = true;
    }
    // Without job control the suspend key does nothing: nobody would resume the stop.
    if (reader_.TakeSuspendRequest() && session_->jobControl()) {
      pending_ = session_->Suspend(true);
      repaint = true;
    }
    if (!repaint) return;
    Forget();
    Show();
    CheckEnd();
  }

  // What is needed, what there is, and the way out, which nothing else would
  // tell while the keys go on acting unseen.
  std::vector<std::string> SizeNotice() const {
    auto size = [](int columns, int rows) {
      return std::to_string(columns) + "x" + std::to_string(rows);
    };
    return {"TALVEN needs a terminal of " + size(neededColumns_, neededRows_) + ",",
            "this one is " + size(size_.columns, size_.rows) + ".", "Press Q to quit."};
  }

  // A terminating signal or the terminal gone: the program ends, from the top.
  void CheckEnd() const {
    if (const int signal = session_->endSignal(); signal != 0) throw EndRequest{signal};
    if (reader_.hungUp() || session_->terminalGone()) throw EndRequest{};
  }

  // The encoder and the looks keep references to the capabilities.
  std::unique_ptr<TerminalCapabilities> capabilities_;
  ScreenLooks looks_;
  FrameEncoder encoder_;
  const int neededRows_;
  const int neededColumns_;
  std::unique_ptr<TerminalSession> session_;
  InputReader reader_;
  ScreenModel model_{};  // the last model presented
  bool presented_ = false;
  TerminalSize size_;
  bool noticeShown_ = false;  // too small: the notice is up
  std::string pending_;       // bytes that must precede the next frame
  bool restored_ = false;
};

}  // namespace

TerminalFound FindTerminal() {
  TerminalFound found;
  if (isatty(STDIN_FILENO) == 0) {
    found.error = "standard input is not a terminal";
    return found;
  }
  if (isatty(STDOUT_FILENO) == 0) {
    found.error = "standard output is not a terminal";
    return found;
  }
  found.terminals = true;
  const char* termVariable = std::getenv("TERM");
  if (termVariable == nullptr || *termVariable == '\0') {
    found.error = "TERM is not set, so the terminal type is unknown";
    return found;
  }
  found.term = termVariable;
  auto capabilities = std::make_unique<TerminalCapabilities>();
  if (!LoadCapabilities(found.term, *capabilities, found.error)) return found;
  if (capabilities->cursorAddress.empty()) {
    found.error = "terminal type " + Quoted(found.term) + " cannot position the cursor";
  }
  found.capabilities = std::move(capabilities);
  return found;
}

bool TerminalUsable(const TerminalFound& found, std::string& error) {
  error = found.error;
  return error.empty();
}

std::unique_ptr<TerminalBackend> OpenTerminalBackend(TerminalFound found, std::string& error,
                                                     const TerminalOptions& options) {
  if (!TerminalUsable(found, error)) return nullptr;
  // Only the character set matters (whether the terminal takes UTF-8): the
  // other categories are never used, and loading them all was the slowest
  // step of starting up.
  std::setlocale(LC_CTYPE, "");
  auto session = TerminalSession::Open(*found.capabilities, error);
  if (!session) return nullptr;
  // ESCDELAY, as ncurses programs honour it: slow links need a longer wait
  // before a lone ESC counts as the Esc key.
  KeyDecoder decoder(DialectOf(found.term), ParseEscDelay(std::getenv("ESCDELAY")));
  return std::make_unique<RealTerminal>(std::move(found.capabilities), LocaleIsUtf8(), options,
                                        std::move(session), std::move(decoder));
}

void DieBy(int signal) noexcept {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action of every such signal ends the process
}

}  // namespace talven
