/* The key echo the door is measured against: the terminal in raw mode, each byte read
   written straight back. Ends at end of input. */
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios t;
  if (tcgetattr(0, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
  }
  char c;
  while (read(0, &c, 1) == 1)
    if (write(1, &c, 1) != 1)
      return 1;
  return 0;
}
