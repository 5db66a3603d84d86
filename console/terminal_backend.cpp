#include "console/terminal_backend.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/key_decoder.h"

namespace talven {
namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// What the signal handlers touch. All of it is set before any handler is
// installed; the handlers only raise flags, write the self-pipe, or (crash
// handler) write the precomputed bytes and put the saved modes back.

volatile std::sig_atomic_t gAnySignal = 0;  // raised after any of the flags below
volatile std::sig_atomic_t gEndSignal = 0;  // SIGTERM, SIGHUP, SIGQUIT or SIGINT
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gSuspend = 0;
volatile std::sig_atomic_t gContinued = 0;
int gWakeRead = -1;
int gWakeWrite = -1;
termios gShellModes{};      // the terminal's modes before we touched it
char gEmergencyBytes[256];  // sgr0, cnorm and rmcup of this terminal
std::size_t gEmergencyLength = 0;

void WakeMainLoop() {
  const int savedErrno = errno;
  gAnySignal = 1;
  const char byte = 0;
  // A full pipe already wakes the loop, so a failed write loses nothing.
  if (write(gWakeWrite, &byte, 1) < 0) {
  }
  errno = savedErrno;
}

void OnEndSignal(int signal) {
  gEndSignal = signal;
  WakeMainLoop();
}

void OnResize(int) {
  gResized = 1;
  WakeMainLoop();
}

void OnSuspend(int) {
  gSuspend = 1;
  WakeMainLoop();
}

void OnContinue(int) {
  gContinued = 1;
  WakeMainLoop();
}

// Only async-signal-safe calls: the program's state may be anything here.
void OnCrash(int signal) {
  if (gEmergencyLength > 0 && write(STDOUT_FILENO, gEmergencyBytes, gEmergencyLength) < 0) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &gShellModes);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // Still blocked inside this handler: delivered with the default action
  // (core dump, the crash's own exit status) as soon as the handler returns.
  raise(signal);
}

constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};

// Adds a terminfo string to the emergency bytes, without its padding
// ("$<5>"): nobody can wait for padding inside a crash handler.
void AddEmergencyCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      if (const char* end = std::strchr(p, '>')) {
        p = end;
        continue;
      }
    }
    if (gEmergencyLength < sizeof gEmergencyBytes) gEmergencyBytes[gEmergencyLength++] = *p;
  }
}

// ---------------------------------------------------------------------------
// Characters where the locale cannot show Unicode: a character from the
// terminal's line-drawing set (ncurses falls back to ASCII where the terminal
// has none), or a plain ASCII stand-in. Never a byte of 128 or more.
// Line-drawing characters go by the letters that select them: q horizontal,
// x vertical, l k m j corners (top left, top right, bottom left, bottom
// right), t u left and right tees, w v top and bottom tees, n cross,
// a checkerboard, 0 block.

struct Fallback {
  char glyph = '?';
  bool lineDrawing = false;
};

constexpr std::array<Fallback, 256> MakeFallbacks() {
  std::array<Fallback, 256> table{};
  auto plain = [&table](int first, std::string_view glyphs) {
    for (std::size_t i = 0; i < glyphs.size(); ++i) table[first + i] = {glyphs[i], false};
  };
  auto drawn = [&table](int first, std::string_view glyphs) {
    for (std::size_t i = 0; i < glyphs.size(); ++i) table[first + i] = {glyphs[i], true};
  };
  for (int c = 32; c < 127; ++c) table[c] = {static_cast<char>(c), false};
  plain(0, " oo****o#o#oo***><|!PS-|^v><L-^v");
  drawn(4, "`");      // diamond
  drawn(7, "~");      // bullet
  drawn(24, "-.+,");  // arrows up, down, right, left
  // Accented letters lose their accents. (Split so that no "??!" trigraph forms.)
  plain(0x80,
        "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?"
        "?!<>");
  drawn(0x9C, "}");  // pound sign
  // 0xB0-0xDF: shades, single and double box lines (both become the single
  // lines of the line-drawing set), blocks.
  drawn(0xB0, "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl00000");
  plain(0xE0, "aBG{SsutFOOd8fen=gzy()/~f~.vn2~ ");
  drawn(0xE3, "{");    // pi
  drawn(0xF1, "gzy");  // plus-minus, greater-equal, less-equal
  drawn(0xF8, "f~");   // degree, bullet
  drawn(0xFE, "~");    // small square
  return table;
}

constexpr std::array<Fallback, 256> kFallbacks = MakeFallbacks();

bool LocaleIsUtf8() {
  std::string_view codeset = nl_langinfo(CODESET);
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == y;
           });
  };
  return same(codeset, "utf-8") || same(codeset, "utf8");
}

// PC colour numbers have blue in bit 0 and red in bit 2; curses the other way round.
int CursesColour(int pc) {
  return (pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

KeyDialect DialectOf(std::string_view term) {
  if (term.starts_with("linux")) return KeyDialect::kLinux;
  if (term.starts_with("putty")) return KeyDialect::kPutty;
  return KeyDialect::kStandard;
}

// Looks the terminal type up without touching the terminal: newterm already
// writes its start-up strings, so a type we cannot use must be refused before.
bool CheckTerminalType(const std::string& term, std::string& error) {
  int status = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != OK) {
    error = status == -1 ? "no terminfo database found"
                         : "unknown terminal type '" + term + "' (try TERM=xterm-256color)";
    return false;
  }
  const char* cup = tigetstr("cup");
  const bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!addressable) {
    error = "terminal type '" + term + "' cannot position the cursor";
    return false;
  }
  return true;
}

constexpr std::string_view kSizeNotice = "TALVEN needs a terminal of 80x25";

// ReadKeys runs before every console operation; below this interval since the
// last read it only hands over what is already decoded.
constexpr auto kReadInterval = std::chrono::milliseconds(1);

class TerminalBackend final : public ConsoleBackend {
 public:
  TerminalBackend(SCREEN* screen, KeyDialect dialect, bool utf8,
                  std::vector<std::pair<int, struct sigaction>> originalActions)
      : screen_(screen),
        decoder_(dialect),
        utf8_(utf8),
        originalActions_(std::move(originalActions)) {
    SetUpColours();
  }

  ~TerminalBackend() override {
    Restore();
    delscreen(screen_);
  }

  void Present(const ScreenModel& model) override;
  void ReadKeys(std::deque<std::string>& keys) override;
  void WaitForInput() override;
  void Restore() noexcept override;

  void InstallHandlers();

 private:
  enum class ColourMode { kNone, kEight, kSixteen };
  enum class Showing { kNothing, kModel, kNotice };

  void SetUpColours();
  short PairFor(int foreground, int background) const;
  cchar_t Render(Cell cell) const;
  void DrawCell(int index, Cell cell);
  void Repaint(bool terminalLost);
  void HandleSignals();
  void Suspend();
  void ReadAvailable(Clock::time_point now);
  [[noreturn]] void EndProcess(int status);

  SCREEN* screen_;
  KeyDecoder decoder_;
  bool utf8_;
  std::vector<std::pair<int, struct sigaction>> originalActions_;
  ColourMode colourMode_ = ColourMode::kNone;
  int foregroundCount_ = 8;
  ScreenModel shown_{};  // the last model presented
  Showing showing_ = Showing::kNothing;
  std::vector<std::string> decoded_;  // decoded but not yet handed over
  Clock::time_point lastRead_{};
  bool inputReady_ = false;  // WaitForInput saw bytes that ReadKeys has not read
  bool restored_ = false;
};

void TerminalBackend::SetUpColours() {
  if (!has_colors() || start_color() != OK || COLORS < 8 || COLOR_PAIRS < 8 * 8) return;
  // Pair 0 cannot be changed (the Linux console has only 64 pairs, so all of
  // them are needed): make it light grey on black, the most common cell.
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) {
    colourMode_ = ColourMode::kSixteen;
    foregroundCount_ = 16;
  } else {
    colourMode_ = ColourMode::kEight;
    foregroundCount_ = 8;
  }
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregroundCount_; ++foreground) {
      const short pair = PairFor(foreground, background);
      if (pair != 0)
        init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
    }
  }
}

// Pairs are numbered by curses colours; white on black (7) swaps with 0.
short TerminalBackend::PairFor(int foreground, int background) const {
  const int pair = background * foregroundCount_ + foreground;
  if (pair == COLOR_WHITE) return 0;
  if (pair == 0) return COLOR_WHITE;
  return static_cast<short>(pair);
}

cchar_t TerminalBackend::Render(Cell cell) const {
  attr_t attributes = A_NORMAL;
  short pair = 0;
  const int foreground = cell.foreground & 15;
  const int background = cell.background & 7;
  switch (colourMode_) {
    case ColourMode::kSixteen:
      pair = PairFor(CursesColour(foreground), CursesColour(background));
      break;
    case ColourMode::kEight:
      // Eight-colour terminals show bold as the bright colour.
      if (foreground >= 8) attributes |= A_BOLD;
      pair = PairFor(CursesColour(foreground & 7), CursesColour(background));
      break;
    case ColourMode::kNone:
      if (foreground >= 8) attributes |= A_BOLD;
      if (background != 0) attributes |= A_REVERSE;
      break;
  }
  wchar_t text[2] = {L' ', L'\0'};
  if (utf8_) {
    text[0] = static_cast<wchar_t>(Cp437ToUnicode(cell.code));
  } else {
    const Fallback fallback = kFallbacks[cell.code];
    text[0] = static_cast<unsigned char>(fallback.glyph);
    if (fallback.lineDrawing) attributes |= A_ALTCHARSET;
  }
  cchar_t out{};
  setcchar(&out, text, attributes, pair, nullptr);
  return out;
}

void TerminalBackend::DrawCell(int index, Cell cell) {
  const cchar_t out = Render(cell);
  // In the bottom right corner of a terminal exactly 80x25 this reports an
  // error (the cursor cannot advance), but the cell is drawn.
  mvwadd_wch(stdscr, index / kColumns, index % kColumns, &out);
}

void TerminalBackend::Present(const ScreenModel& model) {
  if (restored_) return;
  if (showing_ == Showing::kModel) {
    bool changed = false;
    for (int i = 0; i < kRows * kColumns; ++i) {
      if (model[i] != shown_[i]) {
        DrawCell(i, model[i]);
        changed = true;
      }
    }
    shown_ = model;
    if (changed) {
      wnoutrefresh(stdscr);
      doupdate();
    }
    return;
  }
  shown_ = model;
  // While the notice is up the model is only kept, and drawn when the terminal grows.
  if (showing_ == Showing::kNothing) Repaint(false);
}

// Draws the whole screen again from the last model (or the size notice when
// the terminal is too small). `terminalLost`: what the terminal shows is
// unknown (after a resize or a stop), so it is cleared and sent in full.
void TerminalBackend::Repaint(bool terminalLost) {
  werase(stdscr);
  if (LINES >= kRows && COLS >= kColumns) {
    for (int i = 0; i < kRows * kColumns; ++i) DrawCell(i, shown_[i]);
    showing_ = Showing::kModel;
  } else {
    const int width = std::min<int>(kSizeNotice.size(), COLS);
    mvwaddnstr(stdscr, LINES / 2, (COLS - width) / 2, kSizeNotice.data(), width);
    showing_ = Showing::kNotice;
  }
  if (terminalLost) clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalBackend::InstallHandlers() {
  auto install = [](int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  };
  auto wasIgnored = [this](int signal) {
    for (const auto& [number, action] : originalActions_) {
      if (number == signal) return action.sa_handler == SIG_IGN;
    }
    return false;
  };
  // A signal ignored when we started (nohup, a background job) stays ignored.
  for (int signal : kEndSignals) {
    if (!wasIgnored(signal)) install(signal, OnEndSignal, SA_RESTART);
  }
  if (!wasIgnored(SIGTSTP)) install(SIGTSTP, OnSuspend, SA_RESTART);
  install(SIGCONT, OnContinue, SA_RESTART);
  install(SIGWINCH, OnResize, SA_RESTART);
  for (int signal : kCrashSignals) install(signal, OnCrash, 0);
}

void TerminalBackend::HandleSignals() {
  if (gAnySignal == 0) return;
  gAnySignal = 0;
  char sink[64];
  while (read(gWakeRead, sink, sizeof sink) > 0) {
  }
  if (gEndSignal != 0) EndProcess(128 + gEndSignal);
  bool repaint = false;
  if (gSuspend != 0) {
    gSuspend = 0;
    Suspend();
    repaint = true;
  }
  if (gContinued != 0) {
    gContinued = 0;
    // Stopped from outside: whoever had the terminal meanwhile may have
    // changed its modes and shown the cursor.
    reset_prog_mode();
    curs_set(1);
    curs_set(0);
    repaint = true;
  }
  if (gResized != 0) {
    gResized = 0;
    repaint = true;
  }
  if (repaint) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    if (showing_ != Showing::kNothing) Repaint(true);
  }
}

// Gives the terminal back to the shell as it was, stops, and on SIGCONT
// takes it again (the next doupdate re-enters raw mode and the alternate screen).
void TerminalBackend::Suspend() {
  endwin();
  tcsetattr(STDIN_FILENO, TCSANOW, &gShellModes);
  struct sigaction stop {};
  struct sigaction ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  // Returns after SIGCONT. In an orphaned process group (nobody to resume
  // us) the kernel drops the stop and we carry straight on.
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

void TerminalBackend::EndProcess(int status) {
  Restore();
  std::exit(status);
}

// Reads every byte waiting on the terminal. O_NONBLOCK is never set: the
// open file description is shared with the shell, which would inherit it.
void TerminalBackend::ReadAvailable(Clock::time_point now) {
  char buffer[4096];
  for (;;) {
    pollfd tty{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&tty, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return;
    if (ready > 0 && (tty.revents & POLLIN) != 0) {
      const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
      if (count > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(count)), now, decoded_);
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && errno == EAGAIN) return;
    }
    // End of input, EIO, POLLHUP, POLLERR: the terminal is gone. Waiting on
    // it again would return at once, forever.
    EndProcess(128 + SIGHUP);
  }
}

void TerminalBackend::ReadKeys(std::deque<std::string>& keys) {
  if (restored_) return;
  HandleSignals();
  const auto now = Clock::now();
  if (inputReady_ || now - lastRead_ >= kReadInterval) {
    inputReady_ = false;
    lastRead_ = now;
    ReadAvailable(now);
  }
  if (const auto deadline = decoder_.Deadline(); deadline && now >= *deadline) {
    decoder_.Tick(now, decoded_);
  }
  for (auto& key : decoded_) keys.push_back(std::move(key));
  decoded_.clear();
}

void TerminalBackend::WaitForInput() {
  if (restored_) return;
  for (;;) {
    HandleSignals();
    if (!decoded_.empty() || inputReady_) return;
    // No timeout at all unless the decoder holds bytes that time decides
    // (a lone ESC): an idle calculator must not wake up.
    int timeoutMs = -1;
    if (const auto deadline = decoder_.Deadline()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      EndProcess(128 + SIGHUP);
    }
    if ((fds[0].revents & POLLIN) != 0) {
      inputReady_ = true;
      return;
    }
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) EndProcess(128 + SIGHUP);
    if (ready == 0) decoder_.Tick(Clock::now(), decoded_);
  }
}

void TerminalBackend::Restore() noexcept {
  if (restored_) return;
  restored_ = true;
  // endwin shows the cursor, resets attributes, leaves the alternate screen
  // and puts back the modes it saw; ours are set again in case they differ.
  endwin();
  tcsetattr(STDIN_FILENO, TCSANOW, &gShellModes);
  for (const auto& [signal, action] : originalActions_) sigaction(signal, &action, nullptr);
  close(gWakeRead);
  close(gWakeWrite);
  gWakeRead = gWakeWrite = -1;
}

}  // namespace

std::unique_ptr<ConsoleBackend> OpenTerminalBackend(std::string& error) {
  std::setlocale(LC_ALL, "");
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
  const std::string term = termVariable;
  if (!CheckTerminalType(term, error)) return nullptr;
  if (tcgetattr(STDIN_FILENO, &gShellModes) != 0) {
    error = std::string("cannot read the terminal modes: ") + std::strerror(errno);
    return nullptr;
  }
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  gWakeRead = wake[0];
  gWakeWrite = wake[1];

  // Dispositions as we found them, before newterm adds its own handlers.
  std::vector<std::pair<int, struct sigaction>> originalActions;
  for (int signal : kEndSignals) originalActions.push_back({signal, {}});
  for (int signal : kCrashSignals) originalActions.push_back({signal, {}});
  for (int signal : {SIGTSTP, SIGCONT, SIGWINCH}) originalActions.push_back({signal, {}});
  for (auto& [signal, action] : originalActions) sigaction(signal, nullptr, &action);

  // The size comes from the terminal itself, never from a stale LINES or COLUMNS.
  use_env(FALSE);
  use_tioctl(TRUE);
  SCREEN* screen = newterm(term.c_str(), stdout, stdin);
  if (screen == nullptr) {
    tcsetattr(STDIN_FILENO, TCSANOW, &gShellModes);
    close(gWakeRead);
    close(gWakeWrite);
    gWakeRead = gWakeWrite = -1;
    error = "cannot open the terminal of type '" + term + "'";
    return nullptr;
  }
  raw();
  noecho();
  nonl();
  // We read the keys ourselves: no keypad (so no application keypad mode
  // that a crash could leave behind), and ncurses must never look at input,
  // not even to cut an update short when typeahead is waiting.
  typeahead(-1);
  curs_set(0);
  leaveok(stdscr, TRUE);

  AddEmergencyCapability("sgr0");
  AddEmergencyCapability("cnorm");
  AddEmergencyCapability("rmcup");

  auto backend = std::make_unique<TerminalBackend>(screen, DialectOf(term), LocaleIsUtf8(),
                                                   std::move(originalActions));
  backend->InstallHandlers();
  return backend;
}

}  // namespace talven
