// The first floor: a program that puts the terminal in raw mode, says it is
// ready and echoes every byte it reads. What it costs is the pseudo-terminal
// round trip itself, with nothing drawn.
#include <termios.h>
#include <unistd.h>

int main() {
  termios shell{};
  if (tcgetattr(STDIN_FILENO, &shell) != 0) return 1;
  termios raw = shell;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  // Its first "frame": the benchmark times start-up to this.
  static constexpr char kReady[] = "ready";
  if (write(STDOUT_FILENO, kReady, sizeof kReady - 1) < 0) return 1;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) break;
    for (ssize_t done = 0; done < count;) {
      const ssize_t written = write(STDOUT_FILENO, buffer + done, count - done);
      if (written <= 0) break;
      done += written;
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &shell);
  return 0;
}
