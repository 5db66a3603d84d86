// TALVEN: a desk calculator with a paper tape for the text terminal.
#include <cstdio>
#include <string>

#include "app/run.h"
#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "terminal/terminal_backend.h"

int main() {
  std::string error;
  // The hidden cursor rests at the end of the entry field, where screen
  // readers should find the number being typed.
  const talven::TerminalOptions options{.restRow = 18, .restColumn = 63};
  const auto backend = talven::OpenTerminalBackend(error, options);
  if (!backend) {
    std::fprintf(stderr, "talven: %s\n", error.c_str());
    return 1;
  }
  talven::ConsoleSurface console(*backend);
  talven::CalcState state;
  return talven::RunCalculator(state, console);
}
