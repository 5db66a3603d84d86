// A locale built for one test from glibc's sources (the locales package),
// where LOCPATH finds it: no test depends on the locales generated on the
// machine it runs on.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace talven::testing {

// Builds "de_DE.UTF-8" and the like into `directory`; false when it cannot.
inline bool BuildLocale(const std::string& directory, const std::string& name) {
  const std::string::size_type dot = name.find('.');
  if (dot == std::string::npos) return false;
  const std::string command = "localedef -i " + name.substr(0, dot) + " -f " +
                              name.substr(dot + 1) + " '" + directory + "/" + name +
                              "' >/dev/null 2>&1";
  // localedef gives 1 for warnings about the sources; what counts is the result.
  if (std::system(command.c_str()) == -1) return false;
  return std::filesystem::exists(directory + "/" + name + "/LC_NUMERIC");
}

}  // namespace talven::testing
