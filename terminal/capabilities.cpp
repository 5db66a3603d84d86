#include "terminal/capabilities.h"

#include <term.h>
// term.h names every capability as a macro; these two clash with our fields.
#undef lines
#undef columns

#include <algorithm>
#include <cstring>
#include <string_view>

#include "terminal/key_decoder.h"

namespace talven {
namespace {

std::string StringCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

bool Flag(const char* name) {
  return tigetflag(name) > 0;
}

int Number(const char* name) {
  const int value = tigetnum(name);
  return value > 0 ? value : 0;
}

std::string WithoutPadding(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      if (const char* end = std::strchr(p, '>')) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// Terminal types that take xterm's bracketed paste although their terminfo
// entries lack BE and BD. A name matches alone or followed by "-" and more
// (rxvt-unicode-256color, foot-direct).
constexpr std::string_view kXtermPasteTypes[] = {"xterm-kitty", "foot", "rxvt-unicode"};

}  // namespace

TerminalCapabilities ReadCapabilities() {
  TerminalCapabilities c;
  c.cursorAddress = StringCapability("cup");
  c.columnAddress = StringCapability("hpa");
  c.rowAddress = StringCapability("vpa");
  c.right = StringCapability("cuf");
  c.left = StringCapability("cub");
  c.up = StringCapability("cuu");
  c.down = StringCapability("cud");
  c.rightStep = StringCapability("cuf1");
  c.leftStep = StringCapability("cub1");
  c.downStep = StringCapability("cud1");
  c.upStep = StringCapability("cuu1");
  c.carriageReturn = StringCapability("cr");
  c.clearScreen = StringCapability("clear");
  c.clearToLineEnd = StringCapability("el");
  c.eraseCharacters = StringCapability("ech");
  c.scrollRegion = StringCapability("csr");
  c.scrollForward = StringCapability("ind");
  c.setAttributes = StringCapability("sgr");
  c.resetAttributes = StringCapability("sgr0");
  c.bold = StringCapability("bold");
  c.reverse = StringCapability("rev");
  c.enableLineDrawing = StringCapability("enacs");
  c.enterLineDrawing = StringCapability("smacs");
  c.exitLineDrawing = StringCapability("rmacs");
  c.lineDrawingPairs = StringCapability("acsc");
  c.setForeground = StringCapability("setaf");
  c.setBackground = StringCapability("setab");
  c.originalColours = StringCapability("op");
  c.colours = Number("colors");
  // Only direct-colour entries count more than 256 colours. RGB is a flag in
  // most of them, a number or a string in some.
  c.directColour =
      c.colours > 256 && (Flag("RGB") || Number("RGB") > 0 || !StringCapability("RGB").empty());
  c.enterFullScreen = StringCapability("smcup");
  c.exitFullScreen = StringCapability("rmcup");
  c.hideCursor = StringCapability("civis");
  c.showCursor = StringCapability("cnorm");
  c.bracketedPasteOn = StringCapability("BE");
  c.bracketedPasteOff = StringCapability("BD");
  c.pasteStart = StringCapability("PS");
  c.pasteEnd = StringCapability("PE");
  c.backColourErase = Flag("bce");
  c.autoMargins = Flag("am");
  c.lateWrap = Flag("xenl");
  c.movesKeepAttributes = Flag("msgr");
  c.lines = Number("lines");
  c.columns = Number("cols");
  return c;
}

bool LoadCapabilities(const std::string& term, TerminalCapabilities& capabilities,
                      std::string& error) {
  int status = 0;
  // fd -1: only the database is read; nothing asks the terminal anything.
  if (setupterm(term.c_str(), -1, &status) != 0) {
    error = status == -1 ? "no terminfo database found"
                         : "unknown terminal type '" + term + "' (try TERM=xterm-256color)";
    return false;
  }
  capabilities = ReadCapabilities();
  del_curterm(cur_term);
  SettleBracketedPaste(term, capabilities);
  return true;
}

void SettleBracketedPaste(const std::string& term, TerminalCapabilities& c) {
  const auto known = [&term](std::string_view type) {
    return term.starts_with(type) && (term.size() == type.size() || term[type.size()] == '-');
  };
  if (c.bracketedPasteOn.empty() &&
      std::any_of(std::begin(kXtermPasteTypes), std::end(kXtermPasteTypes), known)) {
    c.bracketedPasteOn = "\x1b[?2004h";
    c.bracketedPasteOff = "\x1b[?2004l";
    c.pasteStart = std::string(kPasteStartMarker);
    c.pasteEnd = std::string(kPasteEndMarker);
  }
  const bool markersKnown = (c.pasteStart.empty() || c.pasteStart == kPasteStartMarker) &&
                            (c.pasteEnd.empty() || c.pasteEnd == kPasteEndMarker);
  if (!markersKnown || c.bracketedPasteOn.empty() || c.bracketedPasteOff.empty()) {
    c.bracketedPasteOn.clear();
    c.bracketedPasteOff.clear();
  }
}

std::string Expand(const std::string& capability, int first, int second) {
  if (capability.empty()) return {};
  return WithoutPadding(tiparm(capability.c_str(), first, second));
}

std::string ExpandAttributes(const std::string& setAttributes, bool reverse, bool bold,
                             bool lineDrawing) {
  if (setAttributes.empty()) return {};
  // standout, underline, reverse, blink, dim, bold, invisible, protect, line drawing
  return WithoutPadding(tiparm(setAttributes.c_str(), 0, 0, reverse ? 1 : 0, 0, 0, bold ? 1 : 0, 0,
                               0, lineDrawing ? 1 : 0));
}

}  // namespace talven
