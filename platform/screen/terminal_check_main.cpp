// A tiny program for the real-terminal test: draws a code page 437 box in colour through
// the ANSI console and the renderer, then shows each decoded key until 'q'.
#include "platform/clock/clock.h"
#include "platform/screen/ansi_console.h"
#include "platform/screen/exit_hooks.h"
#include "platform/screen/key_source.h"
#include "platform/screen/screen_model.h"
#include "platform/screen/terminal.h"

#include <cstdio>
#include <string>

int main() {
  if (!terminal::open())
    return 2;
  exit_hooks::run_at_exit(terminal::close);
  screen_model::reset(0x07);
  ansi_console::reset();
  // Bright yellow on blue: a double-line box with arrows, shade and a heart inside.
  ansi_console::write("\x1b[1;33;44m\xC9\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
                      "\xBA\x18\x19\xB0\x03 \xBA\r\n"
                      "\xC8\xCD\xCD\xCD\xCD\xCD\xBC\x1b[0m\r\nREADY\r\n");
  terminal::draw();
  auto keys = key_source::terminal_keys(terminal::input_fd(), terminal::utf8());
  int count = 0;
  for (;;) {
    keys::PcKey k;
    while (keys->next(k)) {
      if (k.ch == 'q') {
        terminal::close();
        return 0;
      }
      char line[64];
      const int row = 10 + count % 10;
      ++count;
      std::snprintf(line, sizeof line, "\x1b[%d;1HKEY %d %d %d\x1b[K", row, count, k.ch, k.scan);
      ansi_console::write(line);
      terminal::draw();
    }
    const int fd = keys->fd();
    const int wait = keys->wait_ms();
    pc_clock::clock().wait(wait >= 0 ? wait : 1000, &fd, fd >= 0 ? 1 : 0);
  }
}
