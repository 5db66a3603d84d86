#include "terminal/capabilities.h"

#include <term.h>
// term.h names every capability as a macro; these two clash with our fields.
#undef lines
#undef columns

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"
#include "text/quoting.h"

namespace talven {
namespace {

// A capability whose string takes a parameter as a text is missing for us:
// every parameter we pass is a number, and tiparm would read it as a pointer.
std::string Checked(const char* value) {
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  if (!TakesOnlyNumbers(value)) return {};
  return value;
}

// The standard capabilities are read through term.h's names, which index the
// entry; tigetstr looks a name up among some 400 and is left for the
// extended ones.
std::string StringCapability(const char* name) {
  return Checked(tigetstr(name));
}

// tigetflag gives 0 for an absent flag and -1 for a name that is no flag, so a plain truth test
// would take -1 as set.
bool Flag(const char* name) {
  return tigetflag(name) > 0;
}

// Absent numbers come back negative and end up as 0, the same as the fields' defaults.
int Number(const char* name) {
  const int value = tigetnum(name);
  return value > 0 ? value : 0;
}

std::string WithoutPadding(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      // Without a closing '>' this is ordinary text and is kept. Otherwise p lands on the '>' and
      // the loop's ++p steps past it: "ab$<5>c" gives "abc".
      if (const char* end = std::strchr(p, '>')) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// Where ncurses looks for an entry, in its order: TERMINFO, ~/.terminfo,
// then TERMINFO_DIRS (an empty element standing for the system's places), or
// the system's places alone.
std::vector<std::string> TerminfoDirectories() {
  static constexpr const char* kSystem[] = {"/etc/terminfo", "/lib/terminfo",
                                            "/usr/share/terminfo"};
  std::vector<std::string> directories;
  if (const char* terminfo = std::getenv("TERMINFO"); terminfo != nullptr && *terminfo != '\0') {
    directories.emplace_back(terminfo);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    directories.push_back(std::string(home) + "/.terminfo");
  }
  const char* list = std::getenv("TERMINFO_DIRS");
  std::string_view rest = list != nullptr && *list != '\0' ? list : "";
  if (rest.empty()) {
    directories.insert(directories.end(), std::begin(kSystem), std::end(kSystem));
    return directories;
  }
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    if (directory.empty()) {
      directories.insert(directories.end(), std::begin(kSystem), std::end(kSystem));
    } else {
      directories.emplace_back(directory);
    }
    if (colon == std::string_view::npos) return directories;
    rest.remove_prefix(colon + 1);
  }
}

// Why setupterm found no usable entry for `term`, as far as we can tell: an
// entry that is there but cannot be read (too many open files, say) would
// otherwise pass for a terminal type nobody knows.
std::string WhyNoEntry(const std::string& term) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& directory : TerminfoDirectories()) {
    for (const std::string& path :
         {directory + "/" + term[0] + "/" + term, directory + "/" + hex + "/" + term}) {
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        close(fd);
        return "terminal type " + Quoted(term) + " cannot be used: its terminfo entry " +
               Quoted(path) + " is damaged or too generic";
      }
      if (errno != ENOENT && errno != ENOTDIR) {
        return "cannot read the terminfo entry " + Quoted(path) + ": " + std::strerror(errno);
      }
    }
  }
  return "unknown terminal type " + Quoted(term) + " (try TERM=xterm-256color)";
}

}  // namespace

// Walks the % codes as tiparm reads them. A text parameter shows only in how
// it is used: %s prints one and %l takes its length, so either means the
// capability expects a text somewhere. The operands that follow %p, %P, %g,
// %' and %{ are skipped whole, so that "%gs" (variable s) or "%'s'" (the
// character s) count as what they are.
bool TakesOnlyNumbers(std::string_view capability) {
  for (std::size_t at = 0; at < capability.size(); ++at) {
    if (capability[at] != '%') continue;
    if (++at >= capability.size()) break;
    switch (capability[at]) {
      case 'p':
      case 'P':
      case 'g':
        ++at;
        continue;
      case '\'':
        at += 2;
        continue;
      case '{':
        at = capability.find('}', at);
        if (at == std::string_view::npos) return true;
        continue;
      default:
        break;
    }
    // A printf-style conversion: flags (':' lets a '-' be one), width and
    // precision, then the conversion letter itself.
    bool minusIsFlag = false;
    while (at < capability.size()) {
      const char c = capability[at];
      if (c == ':') {
        minusIsFlag = true;
      } else if (!(c == '.' || c == '#' || c == ' ' || (c >= '0' && c <= '9') ||
                   (c == '-' && minusIsFlag))) {
        break;
      }
      ++at;
    }
    if (at < capability.size() && (capability[at] == 's' || capability[at] == 'l')) return false;
  }
  return true;
}

TerminalCapabilities ReadCapabilities() {
  TerminalCapabilities c;
  c.cursorAddress = Checked(cursor_address);
  c.columnAddress = Checked(column_address);
  c.rowAddress = Checked(row_address);
  c.right = Checked(parm_right_cursor);
  c.left = Checked(parm_left_cursor);
  c.up = Checked(parm_up_cursor);
  c.down = Checked(parm_down_cursor);
  c.rightStep = Checked(cursor_right);
  c.leftStep = Checked(cursor_left);
  c.downStep = Checked(cursor_down);
  c.upStep = Checked(cursor_up);
  c.carriageReturn = Checked(carriage_return);
  c.clearScreen = Checked(clear_screen);
  c.clearToLineEnd = Checked(clr_eol);
  c.eraseCharacters = Checked(erase_chars);
  c.scrollRegion = Checked(change_scroll_region);
  c.scrollForward = Checked(scroll_forward);
  c.setAttributes = Checked(set_attributes);
  c.resetAttributes = Checked(exit_attribute_mode);
  c.bold = Checked(enter_bold_mode);
  c.reverse = Checked(enter_reverse_mode);
  c.enableLineDrawing = Checked(ena_acs);
  c.enterLineDrawing = Checked(enter_alt_charset_mode);
  c.exitLineDrawing = Checked(exit_alt_charset_mode);
  c.lineDrawingPairs = Checked(acs_chars);
  c.setForeground = Checked(set_a_foreground);
  c.setBackground = Checked(set_a_background);
  c.originalColours = Checked(orig_pair);
  c.colours = std::max(0, static_cast<int>(max_colors));
  // Only direct-colour entries count more than 256 colours. RGB is a flag in
  // most of them, a number or a string in some.
  c.directColour =
      c.colours > 256 && (Flag("RGB") || Number("RGB") > 0 || !StringCapability("RGB").empty());
  c.enterFullScreen = Checked(enter_ca_mode);
  c.exitFullScreen = Checked(exit_ca_mode);
  c.hideCursor = Checked(cursor_invisible);
  c.showCursor = Checked(cursor_normal);
  c.bracketedPasteOn = StringCapability("BE");
  c.bracketedPasteOff = StringCapability("BD");
  c.pasteStart = StringCapability("PS");
  c.pasteEnd = StringCapability("PE");
  c.backColourErase = back_color_erase > 0;
  c.autoMargins = auto_right_margin > 0;
  c.lateWrap = eat_newline_glitch > 0;
  c.movesKeepAttributes = move_standout_mode > 0;
  c.lines = Number("lines");
  c.columns = Number("cols");
  return c;
}

bool LoadCapabilities(const std::string& term, TerminalCapabilities& capabilities,
                      std::string& error) {
  // An entry is a file named after the type: a longer name cannot be one
  // (ncurses would blame the database).
  if (term.size() > NAME_MAX) {
    error =
        "TERM is too long to name a terminal type (" + std::to_string(term.size()) + " characters)";
    return false;
  }
  if (term.empty() || term == "." || term == ".." || term.find('/') != std::string::npos) {
    error = "TERM=" + Quoted(term) + " is not the name of a terminal type";
    return false;
  }
  int status = 0;
  // fd -1: only the database is read; nothing asks the terminal anything.
  if (setupterm(term.c_str(), -1, &status) != 0) {
    error = status == -1 ? "no terminfo database found" : WhyNoEntry(term);
    return false;
  }
  capabilities = ReadCapabilities();
  del_curterm(cur_term);
  SettleBracketedPaste(term, capabilities);
  return true;
}

void SettleBracketedPaste(const std::string& term, TerminalCapabilities& c) {
  // Many entries lack BE and BD (screen and screen-256color, which tmux and
  // GNU screen give their programs, kitty's, foot's, urxvt's, linux) though
  // the terminals behind them take xterm's private mode, and one that does
  // not know it ignores it. So, as line editors do, it is on everywhere but
  // on a dumb terminal; an entry's own strings are kept where it has them.
  if (c.bracketedPasteOn.empty() && term != "dumb") {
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

// All nine parameters are passed, whatever the string asks for: tiparm reads
// as many as the string names, and a crafted one may name the ninth.
std::string Expand(const std::string& capability, int first, int second) {
  if (capability.empty()) return {};
  // Without a % code there is nothing to work out: tiparm would give the
  // string back as it is, after parsing it (most of the strings of a start).
  if (capability.find('%') == std::string::npos) return WithoutPadding(capability.c_str());
  return WithoutPadding(tiparm(capability.c_str(), first, second, 0, 0, 0, 0, 0, 0, 0));
}

std::string ExpandAttributes(const std::string& setAttributes, bool reverse, bool bold,
                             bool lineDrawing) {
  if (setAttributes.empty()) return {};
  // standout, underline, reverse, blink, dim, bold, invisible, protect, line drawing
  return WithoutPadding(tiparm(setAttributes.c_str(), 0, 0, reverse ? 1 : 0, 0, 0, bold ? 1 : 0, 0,
                               0, lineDrawing ? 1 : 0));
}

}  // namespace talven
