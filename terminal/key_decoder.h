// Turns the bytes a terminal sends into key texts, whatever the terminal type
// claims: every common terminal's forms are accepted. A key text is one
// character for an ordinary key, or code 0 then the PC scan code for an
// extended key, as the console's key poll returns them.
//
// Pure: bytes and their arrival times in, keys out. The caller owns the clock.
//
// Modifiers: a key pressed with several modifiers takes the PC code of the
// strongest one it has a code for, Alt over Ctrl over Shift; with none, the
// plain key. So Ctrl+Shift+F1 is Ctrl+F1 and Alt+Home (no PC code) is Home.
// Keypad digits and operators are their characters whatever is held, except
// that Alt turns them into the Alt code of that character, as ESC + it would.
//
// Nothing that looks like part of a sequence ever comes out as loose
// characters: a stray "A" or "O" is a digit in hexadecimal mode. Unknown or
// cut-off sequences are swallowed whole, and so are non-ASCII characters.
// So are what terminals send unasked or in reply to another program's query:
// control strings (OSC, DCS, APC, PM, SOS) of any length, mouse and focus
// reports; none of them is a key.
//
// A bracketed paste (from ESC [ 200 ~ to ESC [ 201 ~, each split anywhere)
// is data: nothing in it is decoded as a key. Its text comes out as pasted
// keys (console/keys.h), whole lines at a time, with every line break (CR,
// LF, or CR LF together) as one pasted line break. Control strings and
// escape sequences inside it (a copied window title, a stray function key,
// a nested start marker) are swallowed whole, as outside a paste. Only the
// end marker ends it, or a pause of kPasteTimeout (or the escape delay, if
// longer): a terminal gone mid-paste must not keep the keyboard from being
// keys again.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talven {

// The markers around a bracketed paste, as xterm sends them.
inline constexpr std::string_view kPasteStartMarker = "\x1b[200~";
inline constexpr std::string_view kPasteEndMarker = "\x1b[201~";

// Terminal families whose keys clash with another family's and so cannot be
// told apart from the bytes alone.
enum class KeyDialect {
  kStandard,  // xterm, VTE, Konsole, kitty, alacritty, rxvt, tmux, screen
  kLinux,     // the Linux console: ESC [ 25 ~ is Shift+F1; PC keypad on the VT100 keys
  kPutty,     // PuTTY: PC keypad on the VT100 keys
};

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // A lone ESC is the Esc key only once the escape delay has passed with
  // nothing after it; a byte arriving sooner continues a sequence.
  static constexpr std::chrono::milliseconds kDefaultEscapeDelay{50};
  static constexpr std::chrono::milliseconds kPasteTimeout{1000};

  explicit KeyDecoder(KeyDialect dialect = KeyDialect::kStandard,
                      std::chrono::milliseconds escapeDelay = kDefaultEscapeDelay);

  // Takes bytes that arrived at `now` and appends every key they complete.
  // Held bytes whose escape delay ran out by `now` are decided first.
  void Feed(std::string_view bytes, Clock::time_point now, std::vector<std::string>& keys);

  // Lets time pass with no input: completes a lone Esc or swallows an
  // unfinished sequence or string whose escape delay ran out by `now`, and
  // ends a paste whose end marker has not come in time.
  void Tick(Clock::time_point now, std::vector<std::string>& keys);

  // When bytes are held back waiting for more, the time at which Tick decides
  // them; inside a paste, when Tick ends it.
  std::optional<Clock::time_point> Deadline() const;
  // Whether bytes are held that the escape delay decides: a sequence or a
  // string begun. Not inside a paste, whose deadline is far off.
  bool HoldsSequence() const { return state_ != State::kIdle && !inPaste_; }

 private:
  enum class State : std::uint8_t {
    kIdle,
    kEscape,         // ESC: Esc, or the start of an Alt key or a sequence
    kEscapeEscape,   // ESC ESC: Alt+Esc, or Alt on the sequence that follows
    kSequence,       // inside ESC [ (CSI) or ESC O (SS3)
    kLinuxFunction,  // ESC [ [: the Linux console's F1-F5, one byte to go
    kMouse,          // ESC [ M: an X10 mouse report, mouseLeft_ bytes to go
    kString,         // inside a control string, up to BEL or ST
    kStringEscape,   // ESC inside a control string: ST if a backslash follows
    kPastedEscape,   // in a paste, ESC and intermediates: an escape sequence to swallow
  };

  // Follows UTF-8 through a control string's text, where a continuation
  // byte 0x9C is a letter's, not the 8-bit ST.
  class Utf8Tracker {
   public:
    // True when `byte` continues a character begun before it.
    bool Continues(unsigned char byte);
    void Reset() { left_ = 0; }

   private:
    std::uint8_t left_ = 0;    // continuation bytes still due
    std::uint8_t low_ = 0x80;  // the range the next one must be in
    std::uint8_t high_ = 0xBF;
  };

  // Parameter bytes kept per sequence; a longer one is swallowed at its end.
  static constexpr std::size_t kMaxBody = 32;

  void Step(unsigned char byte, std::vector<std::string>& keys);
  void PlainByte(unsigned char byte, std::vector<std::string>& keys);
  void StartSequence(unsigned char introducer, bool alt);
  void StartString(unsigned char introducer);
  bool EndsString(unsigned char byte);
  void FinishSequence(unsigned char final, std::vector<std::string>& keys);
  void Expire(std::vector<std::string>& keys);
  void Reset();
  void PastedByte(unsigned char byte);
  void PastedRun(std::string_view text);
  void HandOverPaste(bool ends, std::vector<std::string>& keys);
  std::chrono::milliseconds PasteTimeout() const;

  KeyDialect dialect_;
  std::chrono::milliseconds escapeDelay_;
  State state_ = State::kIdle;
  unsigned char introducer_ = 0;  // '[' or 'O' in kSequence; ']', 'P', ... in kString
  bool altPrefix_ = false;        // the sequence came after ESC ESC
  bool overflow_ = false;         // the body outgrew kMaxBody
  std::string body_;              // parameter and intermediate bytes
  // A control string keeps none of its text, only what is needed to find its end.
  bool stringText_ = false;  // some byte came after the string's introducer
  Utf8Tracker stringUtf8_;
  std::uint8_t mouseLeft_ = 0;
  Clock::time_point lastByte_{};  // arrival of the newest held byte
  // Inside a paste the machine above swallows sequences; these follow the text.
  bool inPaste_ = false;
  bool afterReturn_ = false;  // the last byte was CR: an LF now is the same break
  // Whole lines not yet handed over, then the line being pasted (from
  // lineStart_), up to kMaxPastedLine bytes of it.
  std::string pastedText_;
  std::size_t lineStart_ = 0;
};

// The escape delay from the text of the ESCDELAY environment variable, as
// ncurses programs take it: whole milliseconds from 0 up. Unset (null), empty
// or anything but digits gives the default; more than kMaxEscapeDelay is cut
// to it.
inline constexpr std::chrono::milliseconds kMaxEscapeDelay{60'000};
std::chrono::milliseconds ParseEscDelay(const char* text);

}  // namespace talven
