/*
 * Builds a session's header from the current local time, with the zone settings read by tzset
 * first.
 */
#include "app/session_start.h"

#include <ctime>

#include "tape/tape_record.h"

namespace talven {

std::string StartRecord(bool resumed) {
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return HeaderRecord(local, resumed);
}

}  // namespace talven
