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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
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
// The crash handler runs here, so that a stack overflow still restores the terminal.
alignas(16) char gCrashStack[64 * 1024];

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
// ... and it reads the clock to find out only once in this many calls.
constexpr int kCallsPerClockReading = 32;
// No more is read while this many keys wait to be dealt with.
constexpr std::size_t kMostKeysAhead = 4096;

// ---------------------------------------------------------------------------
// Frames. ncurses sets the terminal up, clears it and gives it back, but the
// cells are sent from here: doupdate writes a frame in many pieces (it flushes
// after every cursor jump) and ends each one by resetting the colours, which
// the next frame then has to send again. Here a frame is one write of the
// changed cells only, each reached by the shortest move the terminal has.
// vid_puts works out the attribute changes, and ncurses is told what the
// terminal has set before it writes again itself.

std::string* gFrameSink = nullptr;  // where tputs and vid_puts deliver their bytes

int PutFrameByte(int byte) {
  gFrameSink->push_back(static_cast<char>(byte));
  return byte;
}

const char* Capability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// The bytes the terminal gets for `capability` with its parameters, padding
// worked out.
void AppendCapability(std::string& out, const char* capability, int first = 0, int second = 0) {
  if (capability == nullptr) return;
  gFrameSink = &out;
  tputs(tiparm(capability, first, second), 1, PutFrameByte);
}

// How a cell is sent: its attributes and colour pair, and its character.
struct Look {
  attr_t attributes = A_NORMAL;
  short pair = 0;
  short foreground = -1;  // the pair's curses colours; -1 without colours
  short background = -1;
  friend bool operator==(const Look&, const Look&) = default;
};

struct Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
  bool lineDrawing = false;  // from the terminal's alternate character set
  bool blank = false;        // a plain space, which erasing can make
};

// Moves this short are tried as repeated one-step moves.
constexpr int kMostSingleSteps = 4;

class TerminalBackend final : public ConsoleBackend {
 public:
  TerminalBackend(SCREEN* screen, KeyDialect dialect, bool utf8, bool noColour,
                  std::vector<std::pair<int, struct sigaction>> originalActions)
      : screen_(screen),
        decoder_(dialect),
        utf8_(utf8),
        originalActions_(std::move(originalActions)) {
    // Without colours started, ncurses sends none and the cells take the
    // looks of a terminal without colour.
    if (!noColour) SetUpColours();
    SetUpFrames();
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
  void SetUpFrames();
  short PairFor(int foreground, int background) const;
  Look LookOf(Cell cell) const;
  bool Clears(Look look) const;
  bool Erasable(Look look) const;
  void DrawChanges(const ScreenModel& model, const ScreenModel& shown);
  void DrawCells(const ScreenModel& model, const ScreenModel& before);
  bool FindScroll(const ScreenModel& model, const ScreenModel& shown, int& top, int& bottom) const;
  std::size_t RedrawLength(const Cell* now, const Cell* was, std::size_t perRun) const;
  void Scroll(const ScreenModel& shown, int top, int bottom, ScreenModel& scrolled);
  bool ErasingIsShorter(const ScreenModel& model, const ScreenModel& before, int row, int column,
                        int count);
  // A way along a row, and a move to a cell, with their lengths in bytes.
  struct Along {
    enum Way : std::uint8_t {
      kStay,
      kSteps,
      kRelative,
      kColumn,
      kReturn,
      kReturnSteps,
      kReturnRelative
    } way = kStay;
    std::size_t length = 0;
  };
  struct Move {
    enum Way : std::uint8_t { kStay, kAlong, kDown, kRow, kAddress } way = kStay;
    std::size_t length = 0;
    Along along;  // after kAlong, kDown and kRow
  };
  static constexpr std::size_t kNoWay = static_cast<std::size_t>(-1);

  void MoveTo(int row, int column);
  Along PlanAlong(int from, int to);
  void AppendAlong(std::string& out, int from, int to, Along along);
  Move PlanMove(int fromRow, int fromColumn, int row, int column);
  void AppendMove(std::string& out, int fromRow, int fromColumn, int row, int column, Move move);
  const std::string& Cached(std::vector<std::string>& cache, const char* capability, int value);
  const std::string& Address(int row, int column);
  void SetLook(Look look);
  void TellCursesTheLook();
  void SendFrame();
  void HandCursorToCurses();
  void Repaint(bool terminalLost);
  void HandleSignals();
  void Suspend();
  void ReadAvailable(Clock::time_point now, bool ready);
  [[noreturn]] void EndProcess(int status);

  SCREEN* screen_;
  KeyDecoder decoder_;
  bool utf8_;
  std::vector<std::pair<int, struct sigaction>> originalActions_;
  ColourMode colourMode_ = ColourMode::kNone;
  int foregroundCount_ = 8;
  short whiteOnBlack_ = 0;
  ScreenModel shown_{};  // the last model presented
  Showing showing_ = Showing::kNothing;
  std::vector<std::string> decoded_;  // decoded but not yet handed over
  Clock::time_point lastRead_{};
  int callsSinceClock_ = 0;    // ReadKeys calls since the clock was last read
  bool decoderHolds_ = false;  // the decoder waits on time to decide held bytes
  bool inputReady_ = false;    // WaitForInput saw bytes that ReadKeys has not read
  bool restored_ = false;

  // The terminal's ways of moving and erasing (nullptr where it has none).
  const char* cursorAddress_ = nullptr;
  const char* columnAddress_ = nullptr;
  const char* rowAddress_ = nullptr;
  const char* right_ = nullptr;
  const char* left_ = nullptr;
  const char* eraseChars_ = nullptr;
  const char* clearScreen_ = nullptr;
  const char* scrollRegion_ = nullptr;
  const char* setForeground_ = nullptr;
  const char* setBackground_ = nullptr;
  std::string scrollForward_;  // ind as sent
  std::string rightStep_;      // cuf1, cub1, cud1 and cr as sent
  std::string leftStep_;
  std::string downStep_;
  std::string carriageReturn_;
  std::size_t shortestAddress_ = 0;  // cup is never shorter than this
  bool backColourErase_ = false;
  bool lastCellScrolls_ = false;  // writing the bottom right corner would scroll
  bool moveKeepsAttributes_ = false;
  // Parameterised moves and erases, made the first time each is needed.
  std::vector<std::string> columnMoves_, rowMoves_, rightMoves_, leftMoves_, erases_;
  std::unordered_map<int, std::string> addresses_;              // cup by cell index
  std::unordered_map<int, std::string> regions_;                // csr by first and last row
  std::unordered_map<std::uint64_t, std::string> lookChanges_;  // by both looks' attributes
  std::array<Glyph, 256> glyphs_{};

  std::string frame_;       // the frame being built
  ScreenModel scrolled_{};  // what the terminal shows after a scroll
  int cursorRow_ = -1;      // where the terminal's cursor is, 0-based; -1 when not known
  int cursorColumn_ = -1;
  Look look_{};  // what the terminal's attributes are set to
  bool lookKnown_ = false;
  bool drewSinceCurses_ = false;  // frames sent since ncurses last wrote itself
};

void TerminalBackend::SetUpColours() {
  if (!has_colors() || start_color() != OK || COLORS < 8 || COLOR_PAIRS < 8 * 8) return;
  // Pair 0 cannot be changed (the Linux console has only 64 pairs, so all of
  // them are needed): make it light grey on black, the most common cell.
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) {
    colourMode_ = ColourMode::kSixteen;
    foregroundCount_ = 16;
    // Where there is a pair to spare, the cells use it rather than pair 0:
    // changing to pair 0 costs a reset of the terminal's own colours first.
    if (COLOR_PAIRS > 16 * 8) {
      whiteOnBlack_ = 16 * 8;
      init_pair(whiteOnBlack_, COLOR_WHITE, COLOR_BLACK);
    }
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
  if (pair == COLOR_WHITE) return whiteOnBlack_;
  if (pair == 0) return COLOR_WHITE;
  return static_cast<short>(pair);
}

Look TerminalBackend::LookOf(Cell cell) const {
  Look look;
  const int foreground = cell.foreground & 15;
  const int background = cell.background & 7;
  switch (colourMode_) {
    case ColourMode::kSixteen:
      look.foreground = static_cast<short>(CursesColour(foreground));
      look.background = static_cast<short>(CursesColour(background));
      look.pair = PairFor(look.foreground, look.background);
      break;
    case ColourMode::kEight:
      // Eight-colour terminals show bold as the bright colour.
      if (foreground >= 8) look.attributes |= A_BOLD;
      look.foreground = static_cast<short>(CursesColour(foreground & 7));
      look.background = static_cast<short>(CursesColour(background));
      look.pair = PairFor(look.foreground, look.background);
      break;
    case ColourMode::kNone:
      if (foreground >= 8) look.attributes |= A_BOLD;
      if (background != 0) look.attributes |= A_REVERSE;
      break;
  }
  if (glyphs_[cell.code].lineDrawing) look.attributes |= A_ALTCHARSET;
  return look;
}

void TerminalBackend::SetUpFrames() {
  for (auto* cache : {&columnMoves_, &rightMoves_, &leftMoves_, &erases_}) {
    cache->resize(kColumns + 1);
  }
  rowMoves_.resize(kRows + 1);
  // A move that comes out empty would leave the cursor where it was: such a
  // capability is taken as missing.
  auto usable = [](const char* name, std::string& sample, int value) -> const char* {
    const char* capability = Capability(name);
    AppendCapability(sample, capability, value);
    return sample.empty() ? nullptr : capability;
  };
  cursorAddress_ = Capability("cup");
  columnAddress_ = usable("hpa", columnMoves_[0], 0);
  rowAddress_ = usable("vpa", rowMoves_[0], 0);
  right_ = usable("cuf", rightMoves_[1], 1);
  left_ = usable("cub", leftMoves_[1], 1);
  eraseChars_ = usable("ech", erases_[1], 1);
  clearScreen_ = Capability("clear");
  scrollRegion_ = Capability("csr");
  setForeground_ = Capability("setaf");
  setBackground_ = Capability("setab");
  AppendCapability(scrollForward_, Capability("ind"));
  AppendCapability(rightStep_, Capability("cuf1"));
  AppendCapability(leftStep_, Capability("cub1"));
  AppendCapability(carriageReturn_, Capability("cr"));
  // A line feed moves straight down only while output does not add a return.
  termios modes{};
  const bool addsReturn = tcgetattr(STDOUT_FILENO, &modes) != 0 || (modes.c_oflag & ONLCR) != 0;
  AppendCapability(downStep_, Capability("cud1"));
  if (addsReturn && downStep_ == "\n") downStep_.clear();
  std::string origin;
  AppendCapability(origin, cursorAddress_, 0, 0);
  shortestAddress_ = origin.size();
  backColourErase_ = tigetflag("bce") > 0;
  lastCellScrolls_ = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  moveKeepsAttributes_ = tigetflag("msgr") > 0;

  for (int code = 0; code < 256; ++code) {
    Glyph& glyph = glyphs_[code];
    if (utf8_) {
      const std::string text = Cp437ToUtf8(std::string(1, static_cast<char>(code)));
      glyph.length = static_cast<std::uint8_t>(std::min(text.size(), glyph.bytes.size()));
      std::copy_n(text.begin(), glyph.length, glyph.bytes.begin());
    } else {
      const Fallback fallback = kFallbacks[code];
      char ch = fallback.glyph;
      if (fallback.lineDrawing) {
        // The terminal's own code where its alternate set has the character,
        // otherwise the ASCII stand-in ncurses keeps for it.
        const chtype acs = NCURSES_ACS(fallback.glyph);
        ch = static_cast<char>(acs & A_CHARTEXT);
        glyph.lineDrawing = (acs & A_ALTCHARSET) != 0;
        if (ch == '\0') ch = ' ';
      }
      glyph.bytes[0] = ch;
      glyph.length = 1;
    }
    glyph.blank = glyph.length == 1 && glyph.bytes[0] == ' ' && !glyph.lineDrawing;
  }
}

// Erasing, clearing and scrolling give a cell the current colours but no
// other attribute, and only terminals with back_color_erase give it the
// background colour.
bool TerminalBackend::Clears(Look look) const {
  return look.attributes == A_NORMAL && (backColourErase_ || colourMode_ == ColourMode::kNone);
}

bool TerminalBackend::Erasable(Look look) const {
  return eraseChars_ != nullptr && Clears(look);
}

const std::string& TerminalBackend::Cached(std::vector<std::string>& cache, const char* capability,
                                           int value) {
  std::string& entry = cache[value];
  if (entry.empty()) AppendCapability(entry, capability, value);
  return entry;
}

const std::string& TerminalBackend::Address(int row, int column) {
  std::string& entry = addresses_[row * kColumns + column];
  if (entry.empty()) AppendCapability(entry, cursorAddress_, row, column);
  return entry;
}

// Moves are planned by their lengths, all of them cached strings, and only
// the shortest is written out: planning copies nothing.
TerminalBackend::Along TerminalBackend::PlanAlong(int from, int to) {
  Along best;
  if (from == to) return best;
  best.length = kNoWay;
  auto consider = [&best](Along::Way way, std::size_t length) {
    if (length < best.length) best = {way, length};
  };
  const int distance = std::abs(to - from);
  const std::string& step = to > from ? rightStep_ : leftStep_;
  if (!step.empty() && distance <= kMostSingleSteps) {
    consider(Along::kSteps, step.size() * static_cast<std::size_t>(distance));
  }
  if (const char* relative = to > from ? right_ : left_) {
    consider(Along::kRelative,
             Cached(to > from ? rightMoves_ : leftMoves_, relative, distance).size());
  }
  if (columnAddress_ != nullptr)
    consider(Along::kColumn, Cached(columnMoves_, columnAddress_, to).size());
  // Back to the margin, then right again.
  if (to < from && !carriageReturn_.empty()) {
    if (to == 0) consider(Along::kReturn, carriageReturn_.size());
    if (to > 0 && !rightStep_.empty() && to <= kMostSingleSteps) {
      consider(Along::kReturnSteps,
               carriageReturn_.size() + rightStep_.size() * static_cast<std::size_t>(to));
    }
    if (to > 0 && right_ != nullptr) {
      consider(Along::kReturnRelative,
               carriageReturn_.size() + Cached(rightMoves_, right_, to).size());
    }
  }
  return best;
}

void TerminalBackend::AppendAlong(std::string& out, int from, int to, Along along) {
  auto steps = [&out](const std::string& step, int count) {
    for (int i = 0; i < count; ++i) out += step;
  };
  const int distance = std::abs(to - from);
  switch (along.way) {
    case Along::kStay:
      break;
    case Along::kSteps:
      steps(to > from ? rightStep_ : leftStep_, distance);
      break;
    case Along::kRelative:
      out += to > from ? rightMoves_[distance] : leftMoves_[distance];
      break;
    case Along::kColumn:
      out += columnMoves_[to];
      break;
    case Along::kReturn:
      out += carriageReturn_;
      break;
    case Along::kReturnSteps:
      out += carriageReturn_;
      steps(rightStep_, to);
      break;
    case Along::kReturnRelative:
      out += carriageReturn_;
      out += rightMoves_[to];
      break;
  }
}

// The shortest move from (fromRow, fromColumn) to (row, column); from
// anywhere when the first is not known.
TerminalBackend::Move TerminalBackend::PlanMove(int fromRow, int fromColumn, int row, int column) {
  Move best;
  if (fromRow == row && fromColumn == column) return best;
  best.length = kNoWay;
  if (fromRow >= 0 && fromColumn >= 0) {
    best.along = PlanAlong(fromColumn, column);
    if (best.along.length != kNoWay) {
      if (fromRow == row) {
        best.way = Move::kAlong;
        best.length = best.along.length;
      } else {
        // Down by line feeds (never from the last row, so nothing scrolls),
        // or straight to the row; then along it.
        if (row > fromRow && !downStep_.empty() && row - fromRow <= kMostSingleSteps) {
          best.way = Move::kDown;
          best.length =
              downStep_.size() * static_cast<std::size_t>(row - fromRow) + best.along.length;
        }
        if (rowAddress_ != nullptr) {
          const std::size_t length = Cached(rowMoves_, rowAddress_, row).size() + best.along.length;
          if (length < best.length) {
            best.way = Move::kRow;
            best.length = length;
          }
        }
      }
    }
  }
  if (best.length > shortestAddress_) {
    const std::size_t length = Address(row, column).size();
    if (length < best.length) best.length = length;
    if (length <= best.length) best.way = Move::kAddress;
  }
  return best;
}

void TerminalBackend::AppendMove(std::string& out, int fromRow, int fromColumn, int row, int column,
                                 Move move) {
  switch (move.way) {
    case Move::kStay:
      return;
    case Move::kAlong:
      break;
    case Move::kDown:
      for (int i = fromRow; i < row; ++i) out += downStep_;
      break;
    case Move::kRow:
      out += rowMoves_[row];
      break;
    case Move::kAddress:
      out += Address(row, column);
      return;
  }
  AppendAlong(out, fromColumn, column, move.along);
}

void TerminalBackend::MoveTo(int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  // Not every terminal moves safely with attributes on, and none is known to
  // with the alternate character set: ncurses drops them first too.
  if (lookKnown_ && ((look_.attributes & A_ALTCHARSET) != 0 ||
                     (!moveKeepsAttributes_ && look_.attributes != A_NORMAL))) {
    Look plain = look_;
    plain.attributes = A_NORMAL;
    SetLook(plain);
  }
  AppendMove(frame_, cursorRow_, cursorColumn_, row, column,
             PlanMove(cursorRow_, cursorColumn_, row, column));
  cursorRow_ = row;
  cursorColumn_ = column;
}

// The pair goes in the attributes too, as doupdate passes them: otherwise
// every change from a coloured cell would start with a full reset.
attr_t CursesAttributes(Look look) {
  return look.attributes | static_cast<attr_t>(COLOR_PAIR(look.pair));
}

int DiscardByte(int byte) {
  return byte;
}

// vid_puts works each change out with tparm, so each change is worked out
// once and its bytes kept; ncurses is told what the terminal has before it
// writes itself (TellCursesTheLook).
void TerminalBackend::SetLook(Look look) {
  if (lookKnown_ && look == look_) return;
  if (!lookKnown_) {
    gFrameSink = &frame_;
    vid_puts(CursesAttributes(look), look.pair, nullptr, PutFrameByte);
  } else {
    const auto key =
        static_cast<std::uint64_t>(CursesAttributes(look_)) << 32 | CursesAttributes(look);
    const auto [change, added] = lookChanges_.try_emplace(key);
    // vid_puts sends both colours when one changes: the one is enough.
    const bool sameBackground = look.background == look_.background;
    const bool oneColour = look.attributes == look_.attributes && look.pair != 0 &&
                           look_.pair != 0 &&
                           (look.foreground == look_.foreground) != sameBackground;
    if (added && oneColour && setForeground_ != nullptr && setBackground_ != nullptr) {
      if (sameBackground) {
        AppendCapability(change->second, setForeground_, look.foreground);
      } else {
        AppendCapability(change->second, setBackground_, look.background);
      }
    } else if (added) {
      vid_puts(CursesAttributes(look_), look_.pair, nullptr, DiscardByte);
      gFrameSink = &change->second;
      vid_puts(CursesAttributes(look), look.pair, nullptr, PutFrameByte);
    }
    frame_ += change->second;
  }
  look_ = look;
  lookKnown_ = true;
}

void TerminalBackend::TellCursesTheLook() {
  if (lookKnown_) vid_puts(CursesAttributes(look_), look_.pair, nullptr, DiscardByte);
  lookKnown_ = false;
}

// Whether erasing `count` cells from `column` (the cursor stays) and moving on
// to the next change in the row is shorter than writing the changed ones as
// spaces.
bool TerminalBackend::ErasingIsShorter(const ScreenModel& model, const ScreenModel& before, int row,
                                       int column, int count) {
  const int first = row * kColumns;
  const int end = column + count;
  int next = end;
  while (next < kColumns && model[first + next] == before[first + next]) ++next;
  std::size_t erasing = Cached(erases_, eraseChars_, count).size();
  if (next < kColumns) erasing += PlanMove(row, column, row, next).length;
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
    writing += PlanMove(row, at, row, c).length + 1;
    at = c + 1;
  }
  if (next < kColumns) writing += PlanMove(row, at, row, next).length;
  return erasing < writing;
}

// What redrawing a row showing `was` as `now` sends, roughly: the changed
// characters, and `perRun` bytes to move to each run of them.
std::size_t TerminalBackend::RedrawLength(const Cell* now, const Cell* was,
                                          std::size_t perRun) const {
  std::size_t length = 0;
  bool inRun = false;
  for (int column = 0; column < kColumns; ++column) {
    const bool changed = now[column] != was[column];
    if (changed && !inRun) length += perRun;
    if (changed) length += glyphs_[now[column].code].length;
    inRun = changed;
  }
  return length;
}

// Rows that moved up a line (the tape after an operator key) can be scrolled
// there rather than redrawn: of the runs of rows that each show what the row
// below them showed, from `top` to `bottom`, the one where scrolling spares
// the most. Only where the line scrolled in comes out blank, light grey on
// black.
bool TerminalBackend::FindScroll(const ScreenModel& model, const ScreenModel& shown, int& top,
                                 int& bottom) const {
  if (scrollRegion_ == nullptr || scrollForward_.empty() || !Clears(LookOf(Cell{}))) return false;
  auto same = [](const ScreenModel& a, int rowA, const ScreenModel& b, int rowB) {
    return std::memcmp(&a[rowA * kColumns], &b[rowB * kColumns], kColumns * sizeof(Cell)) == 0;
  };
  static const std::array<Cell, kColumns> kBlankRow{};
  std::size_t mostSpared = 0;
  for (int first = 0; first < kRows - 1;) {
    // Redrawn, each row costs its changed characters and a short move down
    // to them; scrolled, the region, the scroll and the colours around it
    // cost some 45 bytes, and the line scrolled in is drawn from blank.
    int end = first;
    int moved = 0;  // rows that changed, by moving up
    for (; end < kRows - 1 && same(model, end, shown, end + 1); ++end) {
      if (!same(model, end, shown, end)) ++moved;
    }
    if (moved >= 2) {
      std::size_t redrawing = 0;
      for (int row = first; row <= end; ++row) {
        redrawing += RedrawLength(&model[row * kColumns], &shown[row * kColumns], 3);
      }
      const std::size_t scrolling = 45 + RedrawLength(&model[end * kColumns], kBlankRow.data(), 5);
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

// Scrolls rows top to bottom up a line; `scrolled` becomes what the terminal
// then shows.
void TerminalBackend::Scroll(const ScreenModel& shown, int top, int bottom, ScreenModel& scrolled) {
  auto region = [this](int first, int last) -> const std::string& {
    std::string& entry = regions_[first * 1024 + last];
    if (entry.empty()) AppendCapability(entry, scrollRegion_, first, last);
    return entry;
  };
  SetLook(LookOf(Cell{}));
  frame_ += region(top, bottom);
  cursorRow_ = cursorColumn_ = -1;  // setting the region moves the cursor home
  MoveTo(bottom, 0);
  frame_ += scrollForward_;
  frame_ += region(0, LINES - 1);
  cursorRow_ = cursorColumn_ = -1;
  scrolled = shown;
  std::copy(scrolled.begin() + (top + 1) * kColumns, scrolled.begin() + (bottom + 1) * kColumns,
            scrolled.begin() + top * kColumns);
  std::fill_n(scrolled.begin() + bottom * kColumns, kColumns, Cell{});
}

// Sends the cells of `model` that differ from `shown`, what the terminal shows.
void TerminalBackend::DrawChanges(const ScreenModel& model, const ScreenModel& shown) {
  frame_.clear();
  // A screen blank all over (the end, the fault screen) is cleared at once.
  const Cell blank = model[0];
  const Look blankLook = LookOf(blank);
  if (blank == Cell{} && clearScreen_ != nullptr && Clears(blankLook) &&
      std::all_of(model.begin(), model.end(), [blank](Cell cell) { return cell == blank; }) &&
      std::count(shown.begin(), shown.end(), blank) < kRows * kColumns - kColumns) {
    SetLook(blankLook);
    AppendCapability(frame_, clearScreen_);
    cursorRow_ = cursorColumn_ = 0;
    SendFrame();
    return;
  }
  int top = 0;
  int bottom = 0;
  if (FindScroll(model, shown, top, bottom)) {
    Scroll(shown, top, bottom, scrolled_);
    DrawCells(model, scrolled_);
  } else {
    DrawCells(model, shown);
  }
  SendFrame();
}

// Appends the cells of `model` that differ from `before` to the frame.
void TerminalBackend::DrawCells(const ScreenModel& model, const ScreenModel& before) {
  const bool bottomRightIsLast = lastCellScrolls_ && LINES == kRows && COLS == kColumns;
  static_assert(sizeof(Cell) == 3, "rows are compared as bytes");
  for (int row = 0; row < kRows; ++row) {
    const int first = row * kColumns;
    // Most rows of most frames have not changed.
    if (std::memcmp(&model[first], &before[first], kColumns * sizeof(Cell)) == 0) continue;
    for (int column = 0; column < kColumns; ++column) {
      const Cell cell = model[first + column];
      if (cell == before[first + column]) continue;
      // Writing there would scroll the whole screen up; it only ever holds a blank.
      if (bottomRightIsLast && row == kRows - 1 && column == kColumns - 1) continue;
      const Look look = LookOf(cell);
      const Glyph& glyph = glyphs_[cell.code];
      if (glyph.blank && Erasable(look)) {
        // The run of this blank to erase at once. It may take in cells that
        // are that very blank already: erasing sends none of them.
        int last = column;
        for (int c = column + 1; c < kColumns && model[first + c] == cell; ++c) {
          if (before[first + c] != cell) last = c;
        }
        const int count = last - column + 1;
        if (count > 1 && ErasingIsShorter(model, before, row, column, count)) {
          MoveTo(row, column);
          SetLook(look);
          frame_ += Cached(erases_, eraseChars_, count);
          column = last;
          continue;
        }
      }
      MoveTo(row, column);
      SetLook(look);
      frame_.append(glyph.bytes.data(), glyph.length);
      // In the last column the cursor waits at the margin or wraps: either
      // way the next move starts from nowhere known.
      if (++cursorColumn_ >= COLS) cursorRow_ = cursorColumn_ = -1;
    }
  }
}

// One write for the whole frame. A terminal that is gone is noticed by the
// next read, which ends the program.
void TerminalBackend::SendFrame() {
  std::string_view rest = frame_;
  while (!rest.empty()) {
    const ssize_t written = write(STDOUT_FILENO, rest.data(), rest.size());
    if (written > 0) {
      rest.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&out, 1, -1) >= 0) continue;
    }
    break;
  }
  drewSinceCurses_ = drewSinceCurses_ || !frame_.empty();
  frame_.clear();
}

// Before ncurses writes on its own again (endwin): the cursor where ncurses
// believes it is, so that its moves from there land where it means.
void TerminalBackend::HandCursorToCurses() {
  TellCursesTheLook();
  if (drewSinceCurses_) mvcur(-1, -1, LINES - 1, 0);
  drewSinceCurses_ = false;
  cursorRow_ = cursorColumn_ = -1;
}

void TerminalBackend::Present(const ScreenModel& model) {
  if (restored_) return;
  if (showing_ == Showing::kModel) {
    DrawChanges(model, shown_);
    shown_ = model;
    return;
  }
  shown_ = model;
  // While the notice is up the model is only kept, and drawn when the terminal grows.
  if (showing_ == Showing::kNothing) Repaint(false);
}

// Draws the whole screen again from the last model (or the size notice when
// the terminal is too small). `terminalLost`: what the terminal shows is
// unknown (after a resize or a stop). ncurses clears the screen (taking the
// terminal back first after a stop); the model is then drawn over the blank.
void TerminalBackend::Repaint(bool terminalLost) {
  werase(stdscr);
  const bool fits = LINES >= kRows && COLS >= kColumns;
  if (!fits) {
    const int width = std::min<int>(kSizeNotice.size(), COLS);
    mvwaddnstr(stdscr, LINES / 2, (COLS - width) / 2, kSizeNotice.data(), width);
  }
  if (terminalLost) clearok(curscr, TRUE);
  TellCursesTheLook();
  wnoutrefresh(stdscr);
  doupdate();
  // ncurses has moved the cursor and set attributes of its own.
  drewSinceCurses_ = false;
  cursorRow_ = cursorColumn_ = -1;
  lookKnown_ = false;
  if (!fits) {
    showing_ = Showing::kNotice;
    return;
  }
  const ScreenModel cleared{};  // every cell a blank, light grey on black
  DrawChanges(shown_, cleared);
  showing_ = Showing::kModel;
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
  stack_t crashStack{};
  crashStack.ss_sp = gCrashStack;
  crashStack.ss_size = sizeof gCrashStack;
  const int onStack = sigaltstack(&crashStack, nullptr) == 0 ? SA_ONSTACK : 0;
  for (int signal : kCrashSignals) install(signal, OnCrash, onStack);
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
  HandCursorToCurses();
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
// `ready`: poll has just said there are bytes, so the first read cannot block.
void TerminalBackend::ReadAvailable(Clock::time_point now, bool ready) {
  char buffer[4096];
  for (;;) {
    pollfd tty{STDIN_FILENO, POLLIN, 0};
    if (ready) {
      tty.revents = POLLIN;
    } else {
      const int polled = poll(&tty, 1, 0);
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) return;
    }
    ready = false;
    if ((tty.revents & POLLIN) != 0) {
      const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
      if (count > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(count)), now, decoded_);
        // A raw-mode read returns all that is waiting, up to the buffer's size.
        if (static_cast<std::size_t>(count) < sizeof buffer) return;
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
  // This runs before every console operation, and reading the clock each
  // time cost as much as the operations themselves. So the clock is read
  // every so many calls, and at once when input is known to wait or the
  // decoder holds bytes that time decides.
  if (inputReady_ || decoderHolds_ || ++callsSinceClock_ >= kCallsPerClockReading) {
    callsSinceClock_ = 0;
    const auto now = Clock::now();
    // Keys far ahead of the program (a big paste) wait in the terminal, so
    // that the queue and the memory it takes stay bounded.
    if ((inputReady_ || now - lastRead_ >= kReadInterval) && keys.size() < kMostKeysAhead) {
      lastRead_ = now;
      ReadAvailable(now, std::exchange(inputReady_, false));
    }
    if (const auto deadline = decoder_.Deadline(); deadline && now >= *deadline) {
      decoder_.Tick(now, decoded_);
    }
    decoderHolds_ = decoder_.Deadline().has_value();
  }
  if (decoded_.empty()) return;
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
    if (ready == 0) {
      decoder_.Tick(Clock::now(), decoded_);
      decoderHolds_ = decoder_.Deadline().has_value();
    }
  }
}

void TerminalBackend::Restore() noexcept {
  if (restored_) return;
  restored_ = true;
  HandCursorToCurses();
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

std::unique_ptr<ConsoleBackend> OpenTerminalBackend(std::string& error,
                                                    const TerminalOptions& options) {
  // Only the character set matters (whether the terminal takes UTF-8): the
  // other categories are never used, and loading them all was the slowest
  // step of starting up.
  std::setlocale(LC_CTYPE, "");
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
                                                   options.noColour, std::move(originalActions));
  backend->InstallHandlers();
  return backend;
}

}  // namespace talven
