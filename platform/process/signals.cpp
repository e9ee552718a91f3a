// The process's signal handlers: the disconnect signals call one callback, the fatal
// fault signals another on an alternate stack; interrupts ignored; stop signals caught.
#include "platform/process/signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace signals {

namespace {

DisconnectCallback disconnect_callback = nullptr;
DisconnectCallback stop_callback = nullptr;
FaultCallback fault_callback = nullptr;
int wake_pipe[2] = {-1, -1}; // the disconnect handler writes a byte to wake a poll

constexpr int disconnect_signals[] = {SIGHUP, SIGPIPE, SIGTERM};
constexpr int interrupt_signals[] = {SIGPIPE, SIGINT, SIGQUIT};
constexpr int stop_signals[] = {SIGTERM, SIGHUP};
struct sigaction saved_stop[std::size(stop_signals)];

struct FaultSignal {
  int signal;
  Fault fault;
};
constexpr FaultSignal fault_signals[] = {
    {SIGFPE, Fault::arithmetic},
    {SIGSEGV, Fault::memory},
    {SIGBUS, Fault::bus},
    {SIGILL, Fault::illegal_instruction},
};

alignas(16) unsigned char alt_stack[64 * 1024];

// A disposition with an empty mask: a plain handler (or SIG_IGN), or with SA_SIGINFO
// in flags a three-argument one.
struct sigaction disposition(void (*handler)(int), int flags = 0,
                             void (*info_handler)(int, siginfo_t *, void *) = nullptr) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  if (info_handler)
    sa.sa_sigaction = info_handler;
  else
    sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  return sa;
}

extern "C" void on_disconnect_signal(int) {
  const int saved_errno = errno;
  if (disconnect_callback)
    disconnect_callback();
  // Non-blocking: when the pipe is full it is readable already.
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

extern "C" void on_stop_signal(int) {
  if (stop_callback)
    stop_callback();
}

extern "C" void on_fault_signal(int sig, siginfo_t *info, void *) {
  Fault fault = Fault::memory;
  for (const FaultSignal &f : fault_signals)
    if (f.signal == sig)
      fault = f.fault;
  // The fault's address when the kernel raised it; a signal sent by a process has none.
  std::uintptr_t address = 0;
  if (info && info->si_code > 0)
    address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (fault_callback)
    fault_callback(fault, address);
}

} // namespace

void install_disconnect_handlers(DisconnectCallback callback) {
  disconnect_callback = callback;
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    wake_pipe[0] = wake_pipe[1] = -1;
  const struct sigaction sa = disposition(on_disconnect_signal);
  for (int sig : disconnect_signals)
    ::sigaction(sig, &sa, nullptr);
}

int disconnect_wake_fd() {
  return wake_pipe[0];
}

void install_fault_handlers(FaultCallback callback) {
  fault_callback = callback;
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  ::sigaltstack(&ss, nullptr);
  const struct sigaction sa =
      disposition(nullptr, SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER, on_fault_signal);
  for (const FaultSignal &f : fault_signals)
    ::sigaction(f.signal, &sa, nullptr);
}

void ignore_interrupts() {
  const struct sigaction ignore = disposition(SIG_IGN);
  for (int sig : interrupt_signals)
    ::sigaction(sig, &ignore, nullptr);
}

void catch_stop_signals(DisconnectCallback callback) {
  stop_callback = callback;
  const struct sigaction sa = disposition(on_stop_signal);
  for (std::size_t i = 0; i < std::size(stop_signals); ++i)
    ::sigaction(stop_signals[i], &sa, &saved_stop[i]);
}

void restore_stop_signals() {
  for (std::size_t i = 0; i < std::size(stop_signals); ++i)
    ::sigaction(stop_signals[i], &saved_stop[i], nullptr);
}

} // namespace signals
