/*
 * Feeds bytes as terminals send them into a KeyDecoder and compares the keys that come out, with
 * times counted from kT0. Most cases sit in tables: some rows arrive whole at one moment, others
 * in pieces with a time for each. Where a test drives the decoder itself, Feed adds bytes with
 * their arrival time, Tick tells it how late it is, and Deadline says when held bytes will be
 * given up. Key lists are compared as Show text, since many keys hold unprintable bytes.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "tests/key_decoder_support.h"

namespace talven {
namespace {

using namespace std::string_view_literals;
using std::chrono::milliseconds;

// The key of an extended scan code: short, for the tables.
std::string Extended(std::uint8_t code) {
  return ExtendedKey(code);
}

// PC codes used below.
constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF10 = 68;
// The codes do not run on from F10: F1 to F10 take 59 to 68 but F11 is 133, and the Shift and Ctrl
// codes jump in the same way, so a code cannot be had by adding to that of F1.
constexpr std::uint8_t kF11 = 133, kF12 = 134, kShiftF1 = 84, kShiftF2 = 85, kShiftF3 = 86;
constexpr std::uint8_t kShiftF4 = 87, kShiftF5 = 88, kShiftF8 = 91, kShiftF10 = 93;
constexpr std::uint8_t kShiftF11 = 135, kShiftF12 = 136, kCtrlF1 = 94, kCtrlF2 = 95, kCtrlF3 = 96;
constexpr std::uint8_t kCtrlF5 = 98, kCtrlF12 = 138, kAltF1 = 104, kAltF4 = 107, kAltF11 = 139;
constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kCentre = 76, kRight = 77;
constexpr std::uint8_t kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
constexpr std::uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118;
constexpr std::uint8_t kCtrlHome = 119, kCtrlPgUp = 132, kCtrlUp = 141, kCtrlDown = 145;
constexpr std::uint8_t kCtrlDel = 147, kAltUp = 152, kAltLeft = 155, kAltDown = 160;
constexpr std::uint8_t kAltEsc = 1, kAltBackspace = 14, kAltEnter = 28, kShiftTab = 15;
constexpr std::uint8_t kAltQ = 16, kAltO = 24, kAltA = 30, kAltL = 38, kAltZ = 44, kAltM = 50;
constexpr std::uint8_t kAlt1 = 120, kAlt0 = 129, kAltMinus = 130, kAltEquals = 131;

// In the xterm rows the modifier number is 1 plus Shift 1, Alt 2, Ctrl 4 and Meta 8, so 1;6 is
// Ctrl+Shift and 1;7 is Ctrl+Alt. A key keeps one modifier, Alt before Ctrl before Shift, passing
// over those without a code: 1;7H gives Ctrl+Home because Alt+Home has none.
struct Case {
  const char* name;
  // A plain literal converts only up to its first NUL, so the Ctrl+2 row needs the sv suffix to
  // keep its single zero byte.
  std::string_view bytes;  // all in one Feed
  Keys expected;
  // The same bytes can be different keys: ESC [ 25 ~ is Shift+F3 in the standard dialect and
  // Shift+F1 in kLinux, and ESC O Q is F2 in the standard one but a keypad slash in kLinux and
  // kPutty.
  KeyDialect dialect = KeyDialect::kStandard;
};

// ESC is written \033: an octal escape ends after three digits, so "\0331" is ESC 1.
const Case kCases[] = {
    // Plain keys and controls.
    {"printables",
     "09AFaz+-*/.= ~",
     {"0", "9", "A", "F", "a", "z", "+", "-", "*", "/", ".", "=", " ", "~"}},
    {"Backspace 127 and 8", "\x7f\x08", {"\b", "\b"}},
    {"Enter 13 and LF", "\r\n", {"\r", "\r"}},
    {"Tab Ctrl+A Ctrl+C Ctrl+Z", "\t\x01\x03\x1a", {"\t", "\x01", "\x03", "\x1a"}},
    {"Ctrl+\\ and Ctrl+_", "\x1c\x1f", {"\x1c", "\x1f"}},
    {"NUL is Ctrl+2", "\0"sv, {Extended(3)}},
    {"UTF-8 swallowed", "+\xc3\xb1-\xe2\x82\xac*\xf0\x9f\x98\x80/", {"+", "-", "*", "/"}},
    {"invalid UTF-8 swallowed", "\x80\xbf\xff\xc0=", {"="}},
    {"keys in one Feed", "1\033OP+\033[A\r", {"1", Extended(kF1), "+", Extended(kUp), "\r"}},
    {"Alt+q and Alt+Q", "\033q\033Q", {Extended(kAltQ), Extended(kAltQ)}},
    {"Alt letters at row ends",
     "\033a\033l\033z\033M",
     {Extended(kAltA), Extended(kAltL), Extended(kAltZ), Extended(kAltM)}},
    {"Alt digits - =",
     "\0331\0330\033-\033=",
     {Extended(kAlt1), Extended(kAlt0), Extended(kAltMinus), Extended(kAltEquals)}},
    {"Alt+printable without a PC code swallowed", "\033!\033;5", {"5"}},
    {"Alt+non-ASCII swallowed", "\033\xc3\xb1.", {"."}},
    {"Alt+Esc", "\033\033", {Extended(kAltEsc)}},
    {"Alt+Esc then a key", "\033\0337", {Extended(kAltEsc), "7"}},
    {"Alt+Backspace Alt+Enter",
     "\033\x7f\033\x08\033\r",
     {Extended(kAltBackspace), Extended(kAltBackspace), Extended(kAltEnter)}},
    {"Alt+Ctrl+letter swallowed", "\033\x03+", {"+"}},

    // xterm, VTE, kitty, alacritty, Windows Terminal (and tmux's output).
    {"xterm F1", "\033OP", {Extended(kF1)}},
    {"xterm Shift/Ctrl/Alt+F1",
     "\033[1;2P\033[1;5P\033[1;3P",
     {Extended(kShiftF1), Extended(kCtrlF1), Extended(kAltF1)}},
    {"xterm Ctrl+Shift+F1 is Ctrl+F1", "\033[1;6P", {Extended(kCtrlF1)}},
    {"xterm Alt+Shift, Ctrl+Alt, all: Alt wins",
     "\033[1;4P\033[1;7P\033[1;8P",
     {Extended(kAltF1), Extended(kAltF1), Extended(kAltF1)}},
    {"xterm Meta+F1 counts as Alt", "\033[1;9P", {Extended(kAltF1)}},
    {"F1 with an odd modifier is still F1", "\033[1;0P\033[P", {Extended(kF1), Extended(kF1)}},
    {"xterm F2-F4", "\033OQ\033OR\033OS", {Extended(kF2), Extended(kF3), Extended(kF4)}},
    {"xterm Ctrl+F2, Alt+F4", "\033[1;5Q\033[1;3S", {Extended(kCtrlF2), Extended(kAltF4)}},
    {"F5-F12",
     "\033[15~\033[17~\033[21~\033[23~\033[24~",
     {Extended(kF5), Extended(kF6), Extended(kF10), Extended(kF11), Extended(kF12)}},
    {"xterm modified tilde keys",
     "\033[15;5~\033[23;2~\033[23;3~\033[24;6~",
     {Extended(kCtrlF5), Extended(kShiftF11), Extended(kAltF11), Extended(kCtrlF12)}},
    {"arrows normal mode",
     "\033[A\033[B\033[C\033[D",
     {Extended(kUp), Extended(kDown), Extended(kRight), Extended(kLeft)}},
    {"arrows application mode",
     "\033OA\033OB\033OC\033OD",
     {Extended(kUp), Extended(kDown), Extended(kRight), Extended(kLeft)}},
    {"Home/End both modes",
     "\033[H\033[F\033OH\033OF",
     {Extended(kHome), Extended(kEnd), Extended(kHome), Extended(kEnd)}},
    {"Ins Del PgUp PgDn",
     "\033[2~\033[3~\033[5~\033[6~",
     {Extended(kIns), Extended(kDel), Extended(kPgUp), Extended(kPgDn)}},
    {"Ctrl+arrows",
     "\033[1;5D\033[1;5C\033[1;5A\033[1;5B",
     {Extended(kCtrlLeft), Extended(kCtrlRight), Extended(kCtrlUp), Extended(kCtrlDown)}},
    {"Ctrl+Home End PgUp PgDn",
     "\033[1;5H\033[1;5F\033[5;5~\033[6;5~",
     {Extended(kCtrlHome), Extended(kCtrlEnd), Extended(kCtrlPgUp), Extended(kCtrlPgDn)}},
    {"Alt+arrows",
     "\033[1;3A\033[1;3D\033[1;3B",
     {Extended(kAltUp), Extended(kAltLeft), Extended(kAltDown)}},
    {"no PC code: Shift+Up, Alt+Home, Alt+Del",
     "\033[1;2A\033[1;3H\033[3;3~",
     {Extended(kUp), Extended(kHome), Extended(kDel)}},
    {"Ctrl+Alt+Left: Alt over Ctrl", "\033[1;7D", {Extended(kAltLeft)}},
    {"Ctrl+Alt+Home: Ctrl when Alt has no code", "\033[1;7H", {Extended(kCtrlHome)}},
    {"Shift+Tab", "\033[Z", {Extended(kShiftTab)}},
    {"keypad centre", "\033[E\033OE", {Extended(kCentre), Extended(kCentre)}},
    {"keypad VT100 layout",
     "\033Op\033Oq\033Ou\033Oy\033On\033Ok\033Om\033Oj\033Oo\033OM\033OX\033Ol",
     {"0", "1", "5", "9", ".", "+", "-", "*", "/", "\r", "=", "+"}},
    {"kitty keys with a plain meaning",
     "\033[27u\033[13u\033[127u\033[9u\033[97u\033[65;129u",
     {"\033", "\r", "\b", "\t", "a", "A"}},
    {"kitty modified keys swallowed", "\033[105;6u\033[99;5u\033[57399u1", {"1"}},
    {"bracketed paste: content pasted, keys typed after it",
     "\033[200~12+\r\033[201~5",
     {Pasted("12+\n"), "5"}},
    {"focus in/out swallowed", "\033[I\033[O2", {"2"}},
    {"unknown CSI swallowed", "\033[99~\033[?1;2c\033[<0;10;5M\033[2J\033[1 q3", {"3"}},
    {"cursor report is not Ctrl+F3", "\033[24;80R\033[1;5R", {Extended(kCtrlF3)}},
    {"unknown SS3 swallowed", "\033Oz\033O2~4", {"4"}},
    {"sequence cut by ESC", "\033[1;\033OP", {Extended(kF1)}},
    {"sequence cut by a control", "\033[1\r", {"\r"}},
    {"runaway sequence swallowed up to its final",
     "\033[11111111111111111111111111111111111111111111P5",
     {"5"}},

    // Konsole (sends these with TERM=xterm-256color) and old VTE.
    {"Konsole Shift/Ctrl/Alt+F1",
     "\033O2P\033O5P\033O3P\033O6P",
     {Extended(kShiftF1), Extended(kCtrlF1), Extended(kAltF1), Extended(kCtrlF1)}},
    {"Konsole F2-F4 modified",
     "\033O2Q\033O5R\033O3S",
     {Extended(kShiftF2), Extended(kCtrlF3), Extended(kAltF4)}},
    {"old VTE Shift+F1", "\033O1;2P\033O1;5P", {Extended(kShiftF1), Extended(kCtrlF1)}},

    // rxvt-unicode.
    {"rxvt F1-F4",
     "\033[11~\033[12~\033[13~\033[14~",
     {Extended(kF1), Extended(kF2), Extended(kF3), Extended(kF4)}},
    {"rxvt Shift+F1 is F11", "\033[23~", {Extended(kF11)}},
    {"rxvt Ctrl+F1, Ctrl+Shift+F1",
     "\033[11^\033[23^\033[23@",
     {Extended(kCtrlF1), Extended(kCtrlF1), Extended(kCtrlF1)}},
    {"rxvt Ctrl+Shift+F2", "\033[24^", {Extended(kCtrlF2)}},
    {"rxvt Alt+F1 (ESC prefix)", "\033\033[11~", {Extended(kAltF1)}},
    {"rxvt Shift+F3 F4 F5 F10 (F13..)",
     "\033[25~\033[26~\033[28~\033[34~",
     {Extended(kShiftF3), Extended(kShiftF4), Extended(kShiftF5), Extended(kShiftF10)}},
    {"rxvt Shift+F11 Shift+F12", "\033[23$\033[24$", {Extended(kShiftF11), Extended(kShiftF12)}},
    {"rxvt Home End", "\033[7~\033[8~", {Extended(kHome), Extended(kEnd)}},
    {"rxvt Ctrl+Home Ctrl+Del Shift+Ins",
     "\033[7^\033[3^\033[2$",
     {Extended(kCtrlHome), Extended(kCtrlDel), Extended(kIns)}},
    {"rxvt Shift+Up, Ctrl+Up, Ctrl+Left",
     "\033[a\033Oa\033Od",
     {Extended(kUp), Extended(kCtrlUp), Extended(kCtrlLeft)}},
    {"rxvt Alt+Up", "\033\033[A", {Extended(kAltUp)}},
    {"Alt on every F1 form",
     "\033\033OP\033\033[1;2P\033\033O5P\033\033[11^\033\033[[A",
     {Extended(kAltF1), Extended(kAltF1), Extended(kAltF1), Extended(kAltF1), Extended(kAltF1)}},

    // Linux console.
    {"Linux F1-F5",
     "\033[[A\033[[B\033[[C\033[[D\033[[E",
     {Extended(kF1), Extended(kF2), Extended(kF3), Extended(kF4), Extended(kF5)},
     KeyDialect::kLinux},
    {"Linux F1 form in the standard dialect", "\033[[A", {Extended(kF1)}},
    {"Linux unknown ESC [ [ form swallowed", "\033[[Z6", {"6"}, KeyDialect::kLinux},
    {"Linux Shift+F1 F2 F3 F4 F5 F8",
     "\033[25~\033[26~\033[28~\033[29~\033[31~\033[34~",
     {Extended(kShiftF1), Extended(kShiftF2), Extended(kShiftF3), Extended(kShiftF4),
      Extended(kShiftF5), Extended(kShiftF8)},
     KeyDialect::kLinux},
    {"Linux F11 stays F11", "\033[23~", {Extended(kF11)}, KeyDialect::kLinux},
    {"Linux Home End, keypad 5",
     "\033[1~\033[4~\033[G",
     {Extended(kHome), Extended(kEnd), Extended(kCentre)},
     KeyDialect::kLinux},
    {"Linux PC keypad",
     "\033OQ\033OR\033OS\033Ol\033Op\033OM",
     {"/", "*", "-", "+", "0", "\r"},
     KeyDialect::kLinux},
    {"Linux NumLock (PF1) is still F1", "\033OP", {Extended(kF1)}, KeyDialect::kLinux},

    // PuTTY.
    {"PuTTY F1-F4", "\033[11~\033[14~", {Extended(kF1), Extended(kF4)}, KeyDialect::kPutty},
    {"PuTTY Shift+F3 is F13", "\033[25~", {Extended(kShiftF3)}, KeyDialect::kPutty},
    {"PuTTY PC keypad",
     "\033OQ\033OR\033OS\033Ol\033On\033Ou",
     {"/", "*", "-", "+", ".", "5"},
     KeyDialect::kPutty},
    {"PuTTY F1 and modified F2 stay keys",
     "\033OP\033[1;2Q\033O2Q",
     {Extended(kF1), Extended(kShiftF2), Extended(kShiftF2)},
     KeyDialect::kPutty},
    {"PuTTY arrows Home End",
     "\033OA\033[1~\033[4~",
     {Extended(kUp), Extended(kHome), Extended(kEnd)},
     KeyDialect::kPutty},

    // tmux and screen.
    {"tmux F1 family",
     "\033OP\033[1;2P\033[1;5P\033[1;3P\033[1;6P",
     {Extended(kF1), Extended(kShiftF1), Extended(kCtrlF1), Extended(kAltF1), Extended(kCtrlF1)}},
    {"tmux Home End Del Up",
     "\033[1~\033[4~\033[3~\033OA",
     {Extended(kHome), Extended(kEnd), Extended(kDel), Extended(kUp)}},
    {"tmux keypad and LF Enter",
     "\033Op\033Ou\033On\033Ok\033Om\033Oj\033Oo\n",
     {"0", "5", ".", "+", "-", "*", "/", "\r"}},
    {"tmux Shift+F12", "\033[24;2~", {Extended(kShiftF12)}},
};

// Each row gets a decoder of its own, so nothing held by one row can reach the next, and the rows
// may stand in any order.
TEST(KeyDecoderTest, DecodesEachTerminalFamily) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder(c.dialect);
    Keys keys;
    decoder.Feed(c.bytes, kT0, keys);
    // Settles whatever the bytes left open: ESC ESC could still begin ESC ESC [ A, so the Alt+Esc
    // row cannot count on Feed alone. For a swallowed sequence it shows that nothing comes out
    // late.
    decoder.Tick(kT0 + KeyDecoder::kDefaultEscapeDelay, keys);
    EXPECT_EQ(Show(keys), Show(c.expected));
  }
}

// In every dialect, each form must give exactly one key that IsF1Key accepts. No Tick follows, so
// the last byte has to finish the key without waiting for the delay.
TEST(KeyDecoderTest, EveryF1FormIsAnF1) {
  // 1;13 is 1 plus 4 plus 8, Ctrl and Meta together. ESC [ 23 ^ belongs here because rxvt sends 23
  // for Shift+F1 and the ^ adds Ctrl.
  const std::string_view forms[] = {
      "\033OP",    "\033[11~", "\033[[A",  "\033[1;2P",  "\033[1;13P",   "\033O2P",
      "\033O1;5P", "\033[11^", "\033[23^", "\033\033OP", "\033\033[11~", "\033\033[[A",
  };
  for (const KeyDialect dialect : {KeyDialect::kStandard, KeyDialect::kLinux, KeyDialect::kPutty}) {
    for (const std::string_view form : forms) {
      SCOPED_TRACE(Show({std::string{form}}));
      KeyDecoder decoder(dialect);
      Keys keys;
      decoder.Feed(form, kT0, keys);
      // An ASSERT, because keys[0] must not be read from an empty list; a failure here ends the
      // whole test and not just this form.
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_TRUE(IsF1Key(keys[0])) << Show(keys);
    }
  }
  // These bytes stay out of the loop because of the three dialects only kLinux reads them as
  // Shift+F1; the other two give Shift+F3.
  KeyDecoder console(KeyDialect::kLinux);
  Keys keys;
  console.Feed("\033[25~", kT0, keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(IsF1Key(keys[0])) << Show(keys);
}

// A single ESC may be the Esc key or the start of a sequence, so Feed holds it and only time or a
// further byte can decide.
TEST(KeyDecoderTest, LoneEscWaitsForTheDelay) {
  KeyDecoder decoder;
  Keys keys;
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  decoder.Feed("\033", kT0, keys);
  EXPECT_EQ(decoder.Deadline(), kT0 + milliseconds(50));
  // The end of the delay is inclusive: a Tick at 49 ms yields nothing, one at 50 ms yields the
  // key.
  decoder.Tick(kT0 + milliseconds(49), keys);
  EXPECT_TRUE(keys.empty());
  decoder.Tick(kT0 + milliseconds(50), keys);
  EXPECT_EQ(Show(keys), "<27>");
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
}

// The delay restarts with each piece that arrives: ESC at 0 is due at 50, and [1 at 30 moves that
// to 80.
TEST(KeyDecoderTest, DeadlineFollowsTheNewestHeldByte) {
  KeyDecoder decoder;
  Keys keys;
  decoder.Feed("\033", kT0, keys);
  decoder.Feed("[1", kT0 + milliseconds(30), keys);
  EXPECT_EQ(decoder.Deadline(), kT0 + milliseconds(80));
  decoder.Feed("", kT0 + milliseconds(40), keys);  // an empty read is no byte
  EXPECT_EQ(decoder.Deadline(), kT0 + milliseconds(80));
  // At 60 the first deadline of 50 has passed but the moved one has not, so ESC [ 1 ~ is still
  // joined into Home, code 71.
  decoder.Feed("~", kT0 + milliseconds(60), keys);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  EXPECT_EQ(Show(keys), "<0,71>");
}

// Arrival times are milliseconds after kT0, and the number after the arrivals is the time of the
// final Tick. Where it equals the last arrival, as in the row at 49, the key must be out without a
// further wait. A split UTF-8 character is not bound by the delay: E2 82 at 0 still claims AC at
// 200, and only + is a key.
const TimedCase kTimedCases[] = {
    {"Alt+Q just inside the delay", {{0, "\033"}, {49, "q"}}, 49, {Extended(kAltQ)}},
    {"Esc then q at the delay", {{0, "\033"}, {50, "q"}}, 50, {"\033", "q"}},
    {"F1 split after ESC", {{0, "\033"}, {15, "OP"}}, 15, {Extended(kF1)}},
    {"F1 split too late is Esc O P", {{0, "\033"}, {60, "OP"}}, 60, {"\033", "O", "P"}},
    {"unfinished sequence timed out is swallowed", {{0, "\033[1;"}}, 50, {}},
    {"unfinished sequence then a key", {{0, "\033[1;"}, {50, "7"}}, 50, {"7"}},
    {"three Feeds each within the delay",
     {{0, "\033"}, {40, "[1;"}, {80, "5P"}},
     80,
     {Extended(kCtrlF1)}},
    {"ESC O alone is Alt+O", {{0, "\033O"}}, 50, {Extended(kAltO)}},
    {"ESC [ alone swallowed", {{0, "\033["}}, 50, {}},
    {"ESC ESC alone is Alt+Esc", {{0, "\033\033"}}, 50, {Extended(kAltEsc)}},
    {"Linux form cut off swallowed", {{0, "\033[["}, {50, "A"}}, 50, {"A"}},
    {"Esc typed twice, slowly", {{0, "\033"}, {100, "\033"}}, 150, {"\033", "\033"}},
    {"UTF-8 split across reads still swallowed", {{0, "\xe2\x82"}, {200, "\xac+"}}, 200, {"+"}},
};

// One millisecond changes the outcome at the default delay of 50: q at 49 joins the ESC as Alt+Q,
// while q at 50 is a separate key after Esc.
TEST(KeyDecoderTest, TimingDecidesBetweenEscAndSequences) {
  for (const TimedCase& c : kTimedCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    EXPECT_EQ(Show(FeedArrivals(decoder, c)), Show(c.expected));
    // Nothing may stay held after the last Tick, or the list just compared would not be final.
    EXPECT_EQ(decoder.Deadline(), std::nullopt);
  }
}

// The keys of `bytes` fed at one moment whole, in two Feeds split at every
// byte, and one byte per Feed; fails unless every way gives the same keys.
struct SilentCase {
  const char* name;
  std::string_view bytes;
};

// Replies and reports whose bytes look like keys; each must produce none.
const SilentCase kSilentCases[] = {
    {"OSC 11 colour reply, ST", "\033]11;rgb:0000/0000/0000\033\\"},
    {"OSC 11 colour reply, BEL", "\033]11;rgb:ffff/ffff/ffff\a"},
    {"OSC 52 clipboard reply", "\033]52;c;MTIrMz0=\a"},
    {"OSC title with UTF-8 holding 9C", "\033]l\xc4\x9c 12+3 \xe2\x82\x9c\033\\"},
    {"OSC empty", "\033]\a"},
    {"DCS DECRQSS reply", "\033P1$r0;1m\033\\"},
    {"DCS XTGETTCAP reply", "\033P1+r544e=787465726d\033\\"},
    {"DCS ended by BEL", "\033P1$r2 q\a"},
    {"APC kitty graphics reply", "\033_Gi=31;OK\033\\"},
    {"PM", "\033^12+34=\033\\"},
    {"SOS", "\033X5*6/7\033\\"},
    {"OSC, 8-bit ST", "\033]11;rgb:0/0/0\x9c"},
    {"DCS, 8-bit ST", "\033P1$r0m\x9c"},
    {"8-bit ST after a whole UTF-8 character", "\033]2;\xc3\xa9\x9c"},
    {"X10 mouse press", "\033[M !!"},
    {"X10 mouse release at 21,11", "\033[M#5+"},
    {"X10 mouse wheel, high bytes", "\033[M`\xff\x80"},
    {"X10 mouse whose bytes look like Up", "\033[M\033[A"},
    {"X10 mouse whose bytes are controls", "\033[M\r\x7f\n"},
    {"SGR mouse press", "\033[<0;12;5M"},
    {"SGR mouse release", "\033[<0;12;5m"},
    {"SGR mouse wheel far out", "\033[<65;1234;567M"},
    {"urxvt mouse", "\033[32;12;5M"},
    {"focus in", "\033[I"},
    {"focus out", "\033[O"},
    {"paste end marker outside a paste", "\033[201~"},
};

// Control strings open with ESC and one of ] P _ ^ X. An X10 mouse report is ESC [ M and three
// more bytes, taken whatever their values. In the row with #5+ the position is sent with 32 added,
// so 5 is column 53 - 32 = 21 and + is row 43 - 32 = 11, and neither may be typed.
TEST(KeyDecoderTest, TerminalStringsAndReportsAreNoKeys) {
  for (const SilentCase& c : kSilentCases) {
    SCOPED_TRACE(c.name);
    // The key after the report is a sequence: what ends the report must not
    // take its ESC.
    const std::string bytes = "7" + std::string{c.bytes} + "\033[A+";
    // Up and + show that the decoder is back among plain keys. If the X10 row holding ESC [ A were
    // cut at its ESC, a second Up would appear.
    EXPECT_EQ(DecodeEveryWay(bytes), Show({"7", Extended(kUp), "+"}));
  }
}

// In C4 9C + 9C * the first 9C completes the character begun by C4, + is text, the second 9C ends
// the string and only * is typed. In UTF-8, E0 needs A0 to BF next and F4 needs 80 to 8F, so after
// them 9C ends the string at once, while ED takes 80 to 9F and keeps it as text.
const ExpectedCase kStringEndCases[] = {
    // 0x9C ends a string only where no UTF-8 character can hold it.
    {"8-bit ST alone", "\033]2;\x9c*", {"*"}},
    {"9C inside C4 9C is text", "\033]2;\xc4\x9c+\x9c*", {"*"}},
    {"9C inside a 3-byte character is text", "\033]2;\xe2\x82\x9c+\x9c*", {"*"}},
    {"9C inside a 4-byte character is text", "\033]2;\xf0\x9f\x9c\x9c+\x9c*", {"*"}},
    {"9C after ED is text", "\033]2;\xed\x9c\x9c+\x9c*", {"*"}},
    {"9C cannot follow E0", "\033]2;\xe0\x9c*", {"*"}},
    {"9C cannot follow F4", "\033]2;\xf4\x9c*", {"*"}},
    {"9C after a stray continuation byte", "\033]2;\x80\x9c*", {"*"}},
    {"9C after a broken character", "\033]2;\xc4z\x9c*", {"*"}},
    {"BEL inside a character still ends", "\033]2;\xe2\a5", {"5"}},
    // ESC and anything but a backslash cuts the string; the ESC starts afresh.
    {"string cut by a key sequence", "\033]0;title\033OP+", {Extended(kF1), "+"}},
    {"string cut by Alt+q", "\033P1$r\033q", {Extended(kAltQ)}},
    {"Esc, then a reply in the same read", "\033\033]11;rgb:0/0/0\a5", {"\033", "5"}},
    {"Esc after a reply is Esc", "\033]11;rgb:0/0/0\033\\\033", {"\033"}},
    // Alt with a string introducer and nothing after it, as ESC O alone is Alt+O.
    {"ESC P alone is Alt+P", "\033P", {Extended(25)}},
    {"ESC X alone is Alt+X", "\033X", {Extended(45)}},
    {"ESC ] alone has no key", "\033]", {}},
};

// Splitting at every byte also parts an ESC from its backslash and C4 from its 9C, so the decoder
// must remember both across Feeds.
TEST(KeyDecoderTest, ControlStringsEndWhereTheTerminalsEndThem) {
  for (const ExpectedCase& c : kStringEndCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeEveryWay(c.bytes), Show(c.expected));
  }
}

TEST(KeyDecoderTest, HugeStringAcrossManyFeedsIsSwallowed) {
  // 4 MiB of text that would type digits and operators, in 4 KiB reads 10 ms
  // apart: far longer than the escape delay in all, never a pause that long.
  std::string chunk;
  while (chunk.size() < 4096) chunk += "0123456789+-*/=;";
  KeyDecoder decoder;
  Keys keys;
  // The 1 is typed before the string opens and must come through unharmed.
  decoder.Feed("1\033]52;c;", kT0, keys);
  auto now = kT0;
  // The clock moves on before each Feed, so the string lasts 1024 times 10 ms, over ten seconds,
  // yet each read comes only 10 ms after the last and starts the 50 ms delay anew.
  for (int i = 0; i < 1024; ++i) decoder.Feed(chunk, now += milliseconds(10), keys);
  decoder.Feed("\033\\2", now += milliseconds(10), keys);
  EXPECT_EQ(Show(keys), Show({"1", "2"}));
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
}

// Giving up drops what was held and starts afresh, so the tail of a late string is typed: :0/0 and
// BEL at 50 are five keys. Four reads 49 ms apart still make one string, although it lasts 147 ms.
// Extended(25) is Alt+P, one past kAltO at 24.
const TimedCase kUnfinishedCases[] = {
    {"unfinished OSC given up at the delay", {{0, "\033]11;rgb:0000"}}, 50, {}},
    {"a key after a given-up string is typed", {{0, "\033]11;rgb"}, {50, "5"}}, 50, {"5"}},
    {"string held across reads inside the delay",
     {{0, "\033]11;"}, {49, "rgb:0/0/0"}, {98, "\033"}, {147, "\\5"}},
     147,
     {"5"}},
    {"the rest after the pause is typed",
     {{0, "\033]11;rgb"}, {50, ":0/0\a"}},
     50,
     {":", "0", "/", "0", "\a"}},
    {"unfinished X10 report given up", {{0, "\033[M "}, {50, "5"}}, 50, {"5"}},
    {"ESC P then a slow key is Alt+P, key", {{0, "\033P"}, {50, "5"}}, 50, {Extended(25), "5"}},
};

TEST(KeyDecoderTest, UnfinishedStringIsGivenUpAfterTheDelay) {
  for (const TimedCase& c : kUnfinishedCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    Keys keys;
    for (const Arrival& a : c.arrivals) {
      // No Tick comes between the arrivals, so Feed must itself give up what is overdue before it
      // reads the new bytes; otherwise the 5 at 50 ms would vanish into the string.
      decoder.Feed(a.bytes, kT0 + milliseconds(a.ms), keys);
    }
    // Still held one tick before the deadline.
    if (const auto deadline = decoder.Deadline()) {
      // Giving up early would lose the end of a slow reply. With ESC ] 11;rgb:0000 at 0 the
      // deadline is 50, so this Tick at 49 must leave the bytes held.
      decoder.Tick(*deadline - milliseconds(1), keys);
      EXPECT_NE(decoder.Deadline(), std::nullopt);
    }
    decoder.Tick(kT0 + milliseconds(c.tickMs), keys);
    EXPECT_EQ(Show(keys), Show(c.expected));
    EXPECT_EQ(decoder.Deadline(), std::nullopt);
  }
}

// The text counts only if it is digits from end to end: a sign, space, unit or point anywhere
// gives the default of 50, as do null and empty text.
TEST(KeyDecoderTest, EscDelayComesFromTheEnvironmentText) {
  const struct {
    const char* text;
    // Zero is a real choice and not the default. Values above 60000 are brought down to it, even a
    // number of 26 digits, which must not wrap round to something small.
    int ms;
  } cases[] = {
      {nullptr, 50},    {"", 50},         {"0", 0},
      {"25", 25},       {"1000", 1000},   {"007", 7},
      {"60000", 60000}, {"60001", 60000}, {"99999999999999999999999999", 60000},
      {"abc", 50},      {"-5", 50},       {"+25", 50},
      {" 25", 50},      {"25ms", 50},     {"2.5", 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(unset)");
    EXPECT_EQ(ParseEscDelay(c.text), milliseconds(c.ms));
  }
}

// The boundary moves with the delay given to the constructor: at 200 ms, q at 199 joins the ESC
// and q at 200 does not; at 10 ms, OP arriving at 10 is too late for F1.
TEST(KeyDecoderTest, EscAndAltMeetAtTheChosenDelay) {
  struct {
    // With 0 a held ESC is due the moment it arrives, so q in a second Feed at the same time is a
    // key of its own, while ESC q in one Feed is Alt+Q.
    int delayMs;
    std::vector<Arrival> arrivals;
    Keys expected;
  } cases[] = {
      {200, {{0, "\033"}, {199, "q"}}, {Extended(kAltQ)}},
      {200, {{0, "\033"}, {200, "q"}}, {"\033", "q"}},
      {200, {{0, "\033"}, {150, "OP"}}, {Extended(kF1)}},
      {200, {{0, "\033]11;"}, {199, "rgb:0/0/0\a"}}, {}},
      {10, {{0, "\033"}, {10, "OP"}}, {"\033", "O", "P"}},
      // With no delay only bytes read together make one key.
      {0, {{0, "\033q\033OP"}}, {Extended(kAltQ), Extended(kF1)}},
      {0, {{0, "\033"}, {0, "q"}}, {"\033", "q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delayMs << " ms, " << Show(c.expected));
    KeyDecoder decoder(KeyDialect::kStandard, milliseconds(c.delayMs));
    Keys keys;
    for (const Arrival& a : c.arrivals) {
      decoder.Feed(a.bytes, kT0 + milliseconds(a.ms), keys);
    }
    const int lastMs = c.arrivals.back().ms;
    if (decoder.Deadline()) {
      EXPECT_EQ(decoder.Deadline(), kT0 + milliseconds(lastMs + c.delayMs));
    }
    // Waits out a full delay after the last bytes, so anything still held would come out and show
    // as an extra key below.
    decoder.Tick(kT0 + milliseconds(lastMs + c.delayMs), keys);
    EXPECT_EQ(Show(keys), Show(c.expected));
  }
}

}  // namespace
}  // namespace talven
