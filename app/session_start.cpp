#include "app/session_start.h"

#include <cstring>
#include <ctime>

#include "tape/tape_record.h"
#include "text/quoting.h"

namespace talven {

std::string StartRecord(bool resumed) {
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return HeaderRecord(local, resumed);
}

std::string TapeNotSaved(const TapeFile& tape) {
  return "tape file " + Quoted(tape.path()) + ": " + std::strerror(tape.failure()) +
         "; the tape after line " + std::to_string(tape.linesSaved()) + " was not saved";
}

}  // namespace talven
