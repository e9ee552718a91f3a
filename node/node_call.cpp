// Children start through the platform's process layer, never a shell; the door gets the
// connection as its standard input and output and the endpoint variable that names it.
#include "node/node_call.h"

#include "platform/clock/clock.h"
#include "platform/dos/host_file.h"
#include "platform/port/line_io.h"
#include "platform/process/child_signals.h"
#include "platform/process/process.h"

namespace node_call {

namespace {

// Starts the converter and the door as child processes and waits for each, or tells the caller one
// line and ends the output side. Both runners take their paths from a Programs value. Descriptors
// 0 and 1 belong to the caller here, so the converter is pointed away from them.
constexpr int lock_child_fd = 3;
constexpr int drain_ms = 2000;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the rest is offered again; zero counts as
    // failure, or the loop could spin forever.
    const long n = host_file::write(fd, bytes.data(), bytes.size());
    if (n <= 0)
      return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

} // namespace

Programs beside(const std::string &folder, std::string &missing) {
  Programs p{folder + "/velmoran", folder + "/velmcmd", folder + "/pcbconv"};
  // A later missing path overwrites an earlier one, so with door and converter both absent the
  // converter is named; missing is untouched when all are there.
  for (const std::string *path : {&p.door, &p.shell, &p.converter})
    if (!host_file::is_executable(*path))
      missing = *path;
  return p;
}

int convert_drop_file(const Programs &p) {
  const int null = host_file::open("/dev/null", 2);
  process::Spawn s;
  s.path = p.converter;
  s.argv = {"pcbconv", "--door32"};
  s.in = s.out = null;
  s.err = 2;
  const int pid = process::start(s);
  host_file::close(null);
  return pid < 0 ? -1 : process::wait_exit(pid);
}

int run_door(const Programs &p, node_options::Line line, int lock_fd) {
  process::Spawn s;
  s.path = p.door;
  s.argv = {"velmoran", "VELMORAN.CNF", "."};
  s.handover.descriptors.push_back({lock_fd, lock_child_fd});
  s.handover.environment = {
      {"COMSPEC", p.shell},
      {"VELMORAN_COM1", line == node_options::Line::telnet ? "telnet:0" : "fd:0"},
  };
  const int pid = process::start(s);
  if (pid < 0)
    return -1;
  // The pid is the forwarding target only during the wait, since an ended child's number can be
  // reused.
  child_signals::forward_to(pid);
  const int code = process::wait_exit(pid);
  child_signals::forward_to(0);
  return code;
}

void tell_and_close(node_options::Line line, std::string_view text) {
  std::string out = line == node_options::Line::rlogin ? "\x01" : "";
  out += text;
  out += "\r\n";
  write_all(1, out);
  line_io::shut_output(1);
  pc_clock::Clock &clock = pc_clock::clock();
  // The deadline is fixed once, so a caller who keeps sending cannot stretch it: after 1500 ms,
  // left is 500.
  const std::int64_t end = clock.monotonic_ms() + drain_ms;
  for (std::int64_t left; (left = end - clock.monotonic_ms()) > 0;) {
    line_io::Watch w{.fd = 0, .read = true};
    const line_io::Waited waited = line_io::wait(&w, 1, int(left));
    if (waited == line_io::Waited::failed)
      break;
    if (waited != line_io::Waited::ready)
      continue;
    std::string got;
    if (line_io::read_some(0, got, 4096) == line_io::Io::closed)
      break;
  }
}

void accept_rlogin() {
  write_all(1, std::string_view("\0", 1));
}

} // namespace node_call
