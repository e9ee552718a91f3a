// sigaction handlers without SA_RESTART that only set flags and call kill, both safe in
// a handler; the child's number is read there as a sig_atomic_t.
#include "platform/process/child_signals.h"

#include <csignal>

namespace child_signals {

namespace {

volatile std::sig_atomic_t child_pid = 0;
volatile std::sig_atomic_t pending = 0; // the last stop signal, or 0

constexpr int stop_signals[] = {SIGTERM, SIGHUP, SIGINT};

void on_stop(int sig) {
  pending = sig;
  if (child_pid > 0)
    ::kill(pid_t(child_pid), sig);
}

} // namespace

void catch_stop_signals() {
  struct sigaction sa = {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : stop_signals)
    ::sigaction(sig, &sa, nullptr);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool stop_requested() {
  return pending != 0;
}

void forward_to(int pid) {
  child_pid = pid;
  if (pending != 0 && pid > 0)
    ::kill(pid_t(pid), int(pending));
}

} // namespace child_signals
