#include "tape/tape_messages.h"

#include <cstring>

#include "text/quoting.h"

namespace talven {

std::string TapeFileMessage(const std::string& path, const std::string& reason) {
  return "talven: tape file " + Quoted(path) + ": " + reason;
}

std::string TapeFileMessage(const std::string& path, int error) {
  return TapeFileMessage(path, std::string(std::strerror(error)));
}

std::string TapeLineMessage(const std::string& path, int line, const std::string& text) {
  // What the text takes from the file (a figure) is shown, never obeyed.
  return "talven: " + Escaped(path) + ":" + std::to_string(line) + ": " + Escaped(text);
}

std::string TapeNotSavedMessage(const TapeFile& tape) {
  const long saved = tape.linesSaved();
  return TapeFileMessage(
      tape.path(),
      tape.failureReason() +
          (saved == 0 ? std::string("; no line of this session "
                                    "was saved")
                      : "; the tape after line " + std::to_string(saved) + " was not saved"));
}

}  // namespace talven
