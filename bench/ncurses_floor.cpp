// The second floor: a bare ncurses program. It draws one box, then shows each
// key it reads and how many it has read, and refreshes. What it costs is the
// terminal library alone, with no calculator behind it.
#include <curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();
  curs_set(0);
  leaveok(stdscr, TRUE);
  box(stdscr, 0, 0);
  refresh();
  long count = 0;
  for (;;) {
    const int key = getch();
    if (key == ERR) break;
    ++count;
    mvaddch(12, 40, key > ' ' && key < 127 ? static_cast<chtype>(key) : '.');
    mvprintw(13, 36, "%7ld", count);
    refresh();
  }
  endwin();
  return 0;
}
