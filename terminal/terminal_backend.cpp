#include "terminal/terminal_backend.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "terminal/capabilities.h"
#include "terminal/frame_encoder.h"
#include "terminal/input_reader.h"
#include "terminal/key_decoder.h"
#include "terminal/screen_looks.h"
#include "terminal/session.h"

namespace talven {
namespace {

constexpr std::string_view kSizeNotice = "TALVEN needs a terminal of 80x25";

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

class TerminalBackend final : public ConsoleBackend {
 public:
  TerminalBackend(std::unique_ptr<TerminalCapabilities> capabilities, bool utf8,
                  const TerminalOptions& options, std::unique_ptr<TerminalSession> session,
                  KeyDecoder decoder)
      : capabilities_(std::move(capabilities)),
        looks_(*capabilities_, utf8, options.noColour),
        encoder_(*capabilities_, looks_, options.restRow, options.restColumn),
        session_(std::move(session)),
        reader_(std::move(decoder), session_->wakeFd(), session_->suspendCharacter()) {
    pending_ = session_->Take();
    Forget();
  }

  void Present(const ScreenModel& model) override {
    if (restored_) return;
    model_ = model;
    presented_ = true;
    Show();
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
      reader_.Wait();
    }
  }

  void DiscardInput() override {
    if (!restored_) reader_.Discard();
  }

  void Restore() noexcept override {
    if (restored_) return;
    restored_ = true;
    session_->Close();
  }

 private:
  // Nothing is known about what the terminal shows: the next frame paints it all.
  void Forget() {
    size_ = session_->Size();
    encoder_.Forget(size_.rows, size_.columns);
    noticeShown_ = false;
  }

  // Sends the last model as a frame, or the notice on too small a terminal,
  // in one write together with anything that must go out first.
  void Show() {
    std::string bytes = std::exchange(pending_, {});
    if (size_.rows < kRows || size_.columns < kColumns) {
      // The model is kept, and drawn once the terminal is large enough again.
      if (!noticeShown_) bytes += encoder_.Notice(kSizeNotice);
      noticeShown_ = true;
      if (!bytes.empty()) session_->Write(bytes);
      return;
    }
    if (presented_) bytes += encoder_.Frame(model_);
    if (!bytes.empty()) session_->Write(bytes);
  }

  // Signals, the terminal's requests and the terminal going away. A stop, a
  // size change, Ctrl+L: what the terminal shows is unknown, so all of it is
  // painted again at once (a waiting program presents nothing by itself).
  void HandleEvents() {
    const SignalEvents events = session_->TakeSignals();
    if (events.endSignal != 0) session_->DieBy(events.endSignal);
    if (reader_.hungUp()) {
      Restore();
      std::exit(128 + SIGHUP);
    }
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
    if (reader_.TakeSuspendRequest()) {
      pending_ = session_->Suspend(true);
      repaint = true;
    }
    if (!repaint) return;
    Forget();
    Show();
  }

  // The encoder and the looks keep references to the capabilities.
  std::unique_ptr<TerminalCapabilities> capabilities_;
  ScreenLooks looks_;
  FrameEncoder encoder_;
  std::unique_ptr<TerminalSession> session_;
  InputReader reader_;
  ScreenModel model_{};  // the last model presented
  bool presented_ = false;
  TerminalSize size_;
  bool noticeShown_ = false;  // too small: the notice is up
  std::string pending_;       // bytes that must precede the next frame
  bool restored_ = false;
};

// Standard input and output as a terminal of the type TERM names, which can
// position the cursor: its capabilities, or null and the reason.
std::unique_ptr<TerminalCapabilities> FindTerminal(std::string& term, std::string& error) {
  if (isatty(STDIN_FILENO) == 0) {
    error = "standard input is not a terminal";
    return nullptr;
  }
  if (isatty(STDOUT_FILENO) == 0) {
    error = "standard output is not a terminal";
    return nullptr;
  }
  const char* termVariable = std::getenv("TERM");
  if (termVariable == nullptr || *termVariable == '\0') {
    error = "TERM is not set, so the terminal type is unknown";
    return nullptr;
  }
  term = termVariable;
  auto capabilities = std::make_unique<TerminalCapabilities>();
  if (!LoadCapabilities(term, *capabilities, error)) return nullptr;
  if (capabilities->cursorAddress.empty()) {
    error = "terminal type '" + term + "' cannot position the cursor";
    return nullptr;
  }
  return capabilities;
}

}  // namespace

bool TerminalUsable(std::string& error) {
  std::string term;
  return FindTerminal(term, error) != nullptr;
}

std::unique_ptr<ConsoleBackend> OpenTerminalBackend(std::string& error,
                                                    const TerminalOptions& options) {
  // Only the character set matters (whether the terminal takes UTF-8): the
  // other categories are never used, and loading them all was the slowest
  // step of starting up.
  std::setlocale(LC_CTYPE, "");
  std::string term;
  auto capabilities = FindTerminal(term, error);
  if (!capabilities) return nullptr;
  auto session = TerminalSession::Open(*capabilities, error);
  if (!session) return nullptr;
  // ESCDELAY, as ncurses programs honour it: slow links need a longer wait
  // before a lone ESC counts as the Esc key.
  KeyDecoder decoder(DialectOf(term), ParseEscDelay(std::getenv("ESCDELAY")));
  return std::make_unique<TerminalBackend>(std::move(capabilities), LocaleIsUtf8(), options,
                                           std::move(session), std::move(decoder));
}

}  // namespace talven
