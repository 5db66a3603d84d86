/*
 * Turns argv into a CommandLine with getopt_long, and holds the texts for help and version.
 * Options are gathered first, and combinations are tested only after the last one, so their order
 * on the command line does not matter to those tests. The first error ends the parsing and goes
 * back to the caller as kUsageError with its text; nothing is printed here.
 */
#include "app/command_line.h"

#include <getopt.h>

#include <cstring>

#include "text/quoting.h"

namespace talven {

CommandLine ParseCommandLine(int argc, char* argv[]) {
  // The null flag pointers make getopt_long return the letter, so the long and short forms share
  // one case below. The all-null entry ends the table.
  static const option kLongOptions[] = {
      {"tape", required_argument, nullptr, 't'},  {"resume", no_argument, nullptr, 'r'},
      {"check", required_argument, nullptr, 'c'}, {"help", no_argument, nullptr, 'h'},
      {"plain", no_argument, nullptr, 'p'},       {"hex", no_argument, nullptr, 'x'},
      {"version", no_argument, nullptr, 'V'},     {"in-place", optional_argument, nullptr, 'i'},
      {"edit", no_argument, nullptr, 'e'},        {nullptr, 0, nullptr, 0},
  };
  CommandLine line;
  // Works on the captured line and returns a copy of it, so options read before the error stay set
  // beside it.
  auto fail = [&line](std::string error) {
    line.action = CommandLine::Action::kUsageError;
    line.error = std::move(error);
    return line;
  };
  // Empty for a letter not in the table. The null test skips the end entry, whose name cannot
  // become a string.
  auto longName = [](int letter) {
    for (const option& known : kLongOptions) {
      if (known.name != nullptr && known.val == letter) return std::string(known.name);
    }
    return std::string();
  };
  // Our own messages (getopt's name the program by argv[0], which may be a
  // whole path); ':' first tells a missing argument from an unknown option.
  opterr = 0;
  optind = 1;
  for (;;) {
    // One colon after a letter demands an argument; two take it only when joined. "-i.bak" gives
    // the suffix .bak, while in "-i .bak" the second word is left over as an operand.
    const int got = getopt_long(argc, argv, ":t:rc:pxhVi::e", kLongOptions, nullptr);
    if (got == -1) break;
    switch (got) {
      case 't':
        // Given twice, the last FILE wins.
        line.tapePath = optarg;
        break;
      case 'r':
        line.resume = true;
        break;
      case 'c':
        line.checkPath = optarg;
        break;
      case 'i':
        // As sed takes it: the suffix joined to the option, or none.
        line.inPlace = true;
        // A bare -i after "-i.bak" keeps the suffix .bak.
        if (optarg != nullptr) line.backupSuffix = optarg;
        break;
      case 'e':
        line.edit = true;
        break;
      case 'p':
        line.plain = true;
        break;
      case 'x':
        line.hex = true;
        break;
      case 'h':
        // Returns at once, so "-h -z" shows the help, while "-z -h" fails on z first.
        line.action = CommandLine::Action::kHelp;
        return line;
      case 'V':
        line.action = CommandLine::Action::kVersion;
        return line;
      case ':':
        // A long option always moves optind past itself; "-t" ends its cluster.
        if (std::strncmp(argv[optind - 1], "--", 2) == 0) {
          // The name comes from the table, so a shortened "--ta" is told as '--tape'.
          return fail("option '--" + longName(optopt) + "' requires an argument");
        }
        return fail(std::string("option requires an argument -- '") + static_cast<char>(optopt) +
                    "'");
      default:
        // optopt is 0 for an unknown long option, the option's letter for a
        // known long one given an argument, and the letter itself for an
        // unknown short one.
        if (optopt == 0) return fail("unrecognized option " + Quoted(argv[optind - 1]));
        // Every short letter that is known has a long name, so "--hex=1" is told here as '--hex',
        // and "-z" falls through to the message below.
        if (const std::string name = longName(optopt); !name.empty()) {
          return fail("option '--" + name + "' doesn't allow an argument");
        }
        return fail("invalid option -- " + Quoted(std::string(1, static_cast<char>(optopt))));
    }
  }
  if (optind < argc) return fail("extra operand " + Quoted(argv[optind]));
  // When several combinations are wrong, the first test that matches gives the message: "-c a -e
  // -x" names '--edit', not '--hex'.
  if (line.checkPath && line.edit) {
    return fail("options '--check' and '--edit' cannot be used together");
  }
  if (line.checkPath && line.tapePath) {
    return fail("options '--check' and '--tape' cannot be used together");
  }
  if (line.checkPath && line.resume) {
    return fail("options '--check' and '--resume' cannot be used together");
  }
  if (line.checkPath && line.plain) {
    return fail("options '--check' and '--plain' cannot be used together");
  }
  if (line.checkPath && line.hex) {
    return fail("options '--check' and '--hex' cannot be used together");
  }
  if (line.resume && !line.tapePath) return fail("option '--resume' requires '--tape'");
  if (line.edit && !line.tapePath) return fail("option '--edit' requires '--tape'");
  if (line.inPlace && !line.checkPath) return fail("option '--in-place' requires '--check'");
  // The test before has returned if checkPath is unset, so it can be dereferenced here; keep this
  // order.
  if (line.inPlace && *line.checkPath == "-") {
    return fail("option '--in-place' cannot correct standard input");
  }
  // Reached by "--in-place=", where optarg is an empty string and not null.
  if (line.backupSuffix && line.backupSuffix->empty()) {
    return fail("option '--in-place' takes a suffix that is not empty");
  }
  // Set only after every test has passed; kCheck thus promises the caller a checkPath.
  if (line.checkPath) line.action = CommandLine::Action::kCheck;
  return line;
}

const char* UsageText() {
  // Nothing ties this text to the parser: a new option needs the long table, the short letters,
  // the switch and this text changed together.
  return "Usage: talven [-p] [-x] [-t FILE [-r | -e]]\n"
         "       talven -c FILE [-i[SUFFIX]]\n"
         "       talven -h | -V\n"
         "A desk calculator with a paper tape, for the colour text terminal.\n"
         "\n"
         "  -p, --plain       lines in place of the face, for screen readers and\n"
         "                    terminals that cannot position the cursor\n"
         "  -x, --hex         start in hexadecimal mode\n"
         "  -t, --tape=FILE   keep the tape in FILE too, appending a line for each entry\n"
         "  -r, --resume      go on where the last session in the tape file left off\n"
         "  -c, --check=FILE  work the tape in FILE (- for standard input) out again:\n"
         "                    the corrected tape goes to standard output, each total\n"
         "                    that differs to standard error\n"
         "  -i, --in-place[=SUFFIX]\n"
         "                    with -c: write the corrected tape over FILE, keeping\n"
         "                    the old one as FILE followed by SUFFIX if given\n"
         "  -e, --edit        with -t: correct FILE in your editor ($VISUAL, $EDITOR),\n"
         "                    work every total out again, and go on from there\n"
         "  -h, --help        show this help and exit\n"
         "  -V, --version     show the version and exit\n"
         "\n"
         "Keys: 0-9 and . type a number (in hexadecimal mode also a-f), Backspace\n"
         "takes back the last character; + - * / ^ apply the operator keyed before;\n"
         "= or Enter totals; Space sets the total to 0; H switches between decimal\n"
         "and hexadecimal; F1 lists the keys; Q or Esc quits. Ctrl+L paints the\n"
         "screen again; Ctrl+Z suspends.\n"
         "Paste a column of figures and each line is added.\n"
         "\n"
         "With standard input not a terminal, each line of it is read as a paste\n"
         "is, and the tape goes to standard output, ending with the total.\n"
         "\n"
         "See talven(1).\n";
}

// The name and version, then the copyright and licence, as GNU tools print them.
const char* VersionText() {
  // TALVEN_VERSION must be a string literal, since it is joined to its neighbours at compile time.
  return "talven " TALVEN_VERSION
         "\n"
         "Copyright (C) 2026 the TALVEN authors\n"
         "License MIT: <https://opensource.org/license/mit>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace talven
