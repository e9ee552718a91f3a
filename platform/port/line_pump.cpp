// Moving a transfer program's bytes: both ways at once through the kind's stack, never
// more than a buffer's worth held either way, the line drained after the program ends.
#include "platform/port/line_pump.h"

#include "platform/port/line_io.h"
#include "platform/process/signals.h"

#include <csignal>
#include <string>

namespace line_pump {

namespace {

using line_io::Io;

constexpr std::size_t buffer_limit = 8192;
constexpr int drain_idle_ms = 10000; // a line that takes nothing for this long is given up

volatile std::sig_atomic_t stop_requested = 0;
void on_stop_signal() {
  stop_requested = 1;
}

// Hands the rest of what the line brought to the program, then closes its input.
void finish_child_input(int child_fd, std::string &to_child) {
  line_io::set_blocking(child_fd, true);
  while (!to_child.empty() && line_io::write_some(child_fd, to_child) == Io::moved) {
  }
  line_io::shut_output(child_fd);
}

} // namespace

bool is_open(int fd) {
  return line_io::is_open(fd);
}

Result pump(int line_fd, line_kinds::Kind kind, int child_fd) {
  stop_requested = 0;
  signals::catch_stop_signals(on_stop_signal);
  line_io::enter_transfer_mode(line_fd);
  line_io::set_blocking(child_fd, false);
  line_kinds::Stack stack = line_kinds::transfer_stack(kind);
  std::string to_line, to_child, piece;
  bool child_open = true;
  Result result;

  for (;;) {
    if (stop_requested) {
      result = {Ending::stopped, to_line.empty()};
      break;
    }
    if (!child_open && to_line.empty())
      break;
    line_io::Watch w[2];
    w[0].fd = line_fd;
    w[0].write = !to_line.empty();
    w[0].read = child_open && to_child.size() < buffer_limit;
    w[1].fd = child_fd;
    w[1].read = child_open && to_line.size() < buffer_limit;
    w[1].write = child_open && !to_child.empty();
    line_io::Waited waited = line_io::wait(w, child_open ? 2 : 1, child_open ? -1 : drain_idle_ms);
    if (waited == line_io::Waited::interrupted)
      continue;
    if (waited == line_io::Waited::failed) {
      result = {Ending::line_lost, false};
      break;
    }
    if (waited == line_io::Waited::timed_out) { // the program has ended, the line takes no more
      result.drained = false;
      break;
    }

    bool lost = false;
    if (w[0].readable) {
      Io r = line_io::read_some(line_fd, piece, buffer_limit - to_child.size());
      if (r == Io::moved)
        to_child += line_kinds::decode(stack, piece, to_line);
      lost = r == Io::closed;
    } else if (w[0].broken) {
      lost = true;
    }
    if (!lost && w[0].writable)
      lost = line_io::write_some(line_fd, to_line) == Io::closed;
    if (lost) {
      result = {child_open ? Ending::line_lost : Ending::child_done, to_line.empty()};
      if (child_open)
        finish_child_input(child_fd, to_child);
      break;
    }

    if (child_open && (w[1].readable || w[1].broken)) {
      // Reading half the room leaves space for doubled IAC bytes.
      Io r = line_io::read_some(child_fd, piece, (buffer_limit - to_line.size() + 1) / 2);
      if (r == Io::moved)
        to_line += line_kinds::encode(stack, piece);
      if (r == Io::closed)
        child_open = false;
    }
    if (child_open && w[1].writable && line_io::write_some(child_fd, to_child) == Io::closed)
      to_child.clear(); // the program no longer reads
  }

  line_io::restore_line();
  signals::restore_stop_signals();
  return result;
}

} // namespace line_pump
