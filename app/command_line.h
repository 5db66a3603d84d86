// The command line: options in the usual Unix forms, read by getopt_long.
#pragma once

#include <optional>
#include <string>

namespace talven {

struct CommandLine {
  enum class Action { kRun, kCheck, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::optional<std::string> tapePath;   // -t FILE, --tape=FILE
  bool resume = false;                   // -r, --resume
  std::optional<std::string> checkPath;  // -c FILE, --check=FILE
  bool inPlace = false;                  // -i[SUFFIX], --in-place[=SUFFIX]
  std::optional<std::string> backupSuffix;
  bool edit = false;   // -e, --edit
  bool plain = false;  // -p, --plain: lines in place of the face
  bool hex = false;    // -x, --hex: start in hexadecimal mode
  std::string error;   // what is wrong, for kUsageError
};

CommandLine ParseCommandLine(int argc, char* argv[]);

// What --help and --version print.
const char* UsageText();
const char* VersionText();

}  // namespace talven
