/* The smallest full-screen program the door's peak memory is measured against: ncursesw
   started, one line drawn, one key read, the terminal given back. */
#include <curses.h>
#include <locale.h>

int main(void) {
  setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  mvaddstr(0, 0, "ready");
  refresh();
  getch();
  endwin();
  return 0;
}
