/*
 * Builds the tape file's messages as strings for the caller to print; those about the whole file
 * share one form, into which errno values are turned as text.
 */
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
  return "talven: " + Escaped(path) + ":" + std::to_string(line) + ": " + text;
}

std::string TapeNotSavedMessage(const TapeFile& tape) {
  return TapeFileMessage(tape.path(), std::string(std::strerror(tape.failure())) +
                                          "; the tape after line " +
                                          std::to_string(tape.linesSaved()) + " was not saved");
}

}  // namespace talven
