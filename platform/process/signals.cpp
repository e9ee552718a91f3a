// The process's one owner of signal dispositions: a table of what each signal is taken
// for (disconnect, fault, stop, ignored, exit clean-up), so no order of installing matters.
#include "platform/process/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <unistd.h>

namespace signals {

namespace {

DisconnectCallback disconnect_callback = nullptr;
DisconnectCallback stop_callback = nullptr;
FaultCallback fault_callback = nullptr;
int wake_pipe[2] = {-1, -1};    // the disconnect handler writes a byte to wake a poll
int request_pipe[2] = {-1, -1}; // readable while a handler's request waits
std::atomic<void (*)()> requested{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);
void (*exit_hook)() = nullptr;
bool exit_hook_set = false;
void (*deadline_callback)() = nullptr;

// What this module took each signal for; a signal with no role keeps its disposition.
enum class Role { none, exit_clean_up, disconnect, fault, ignored, stop };
Role roles[NSIG] = {};

constexpr int disconnect_signals[] = {SIGHUP, SIGPIPE, SIGTERM};
constexpr int interrupt_signals[] = {SIGPIPE, SIGINT, SIGQUIT};
constexpr int stop_signals[] = {SIGTERM, SIGHUP};
constexpr int exit_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGSEGV,
                                SIGBUS, SIGFPE,  SIGILL,  SIGABRT};
struct sigaction saved_stop[std::size(stop_signals)];
Role saved_stop_roles[std::size(stop_signals)];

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

void take(int sig, const struct sigaction &sa, Role role, struct sigaction *old = nullptr) {
  ::sigaction(sig, &sa, old);
  roles[sig] = role;
}

extern "C" void on_exit_signal(int sig) {
  void (*fn)() = exit_hook;
  exit_hook = nullptr; // a fault inside the clean-up must not loop back here
  if (fn)
    fn();
  const struct sigaction dfl = disposition(SIG_DFL);
  take(sig, dfl, Role::none);
  ::raise(sig);
}

extern "C" void on_deadline(int) {
  if (deadline_callback)
    deadline_callback();
  ::_exit(128 + SIGALRM); // a callback that returned: the end an alarm would have made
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

// Sent by a process (kill, sigqueue, tgkill, raise) rather than raised by the kernel for
// an instruction of ours; then whether the sender was this process.
Origin origin_of(const siginfo_t *info) {
  if (info && info->si_code != SI_USER && info->si_code != SI_QUEUE && info->si_code != SI_TKILL)
    return Origin::kernel;
  return info && info->si_pid != ::getpid() ? Origin::other_process : Origin::this_process;
}

extern "C" void on_fault_signal(int sig, siginfo_t *info, void *);

struct sigaction fault_disposition() {
  return disposition(nullptr, SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER, on_fault_signal);
}

extern "C" void on_fault_signal(int sig, siginfo_t *info, void *) {
  Fault fault = Fault::memory;
  for (const FaultSignal &f : fault_signals)
    if (f.signal == sig)
      fault = f.fault;
  // The fault's address when the kernel raised it; a signal sent by a process has none.
  std::uintptr_t address = 0;
  const Origin origin = origin_of(info);
  if (origin == Origin::kernel)
    address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (fault_callback)
    fault_callback(fault, address, origin);
  // Back from one another process sent: the next fault is reported again.
  if (origin == Origin::other_process)
    take(sig, fault_disposition(), Role::fault);
}

} // namespace

void install_disconnect_handlers(DisconnectCallback callback) {
  disconnect_callback = callback;
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    wake_pipe[0] = wake_pipe[1] = -1;
  const struct sigaction sa = disposition(on_disconnect_signal);
  for (int sig : disconnect_signals)
    take(sig, sa, Role::disconnect);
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
  if (request_pipe[0] < 0 && ::pipe2(request_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    request_pipe[0] = request_pipe[1] = -1;
  const struct sigaction sa = fault_disposition();
  for (const FaultSignal &f : fault_signals)
    take(f.signal, sa, Role::fault);
}

void request_from_handler(void (*fn)()) {
  const int saved_errno = errno;
  requested.store(fn);
  if (request_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(request_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

void run_handler_requests() {
  if (requested.load(std::memory_order_relaxed) == nullptr)
    return;
  void (*fn)() = requested.exchange(nullptr);
  char drain[64]; // a request that comes meanwhile is still seen by the next call

  while (request_pipe[0] >= 0 && ::read(request_pipe[0], drain, sizeof drain) > 0) {
  }
  if (fn)
    fn();
}

int handler_request_fd() {
  return request_pipe[0];
}

void arm_deadline(int seconds, void (*callback)()) {
  deadline_callback = callback;
  const struct sigaction sa = disposition(on_deadline);
  ::sigaction(SIGALRM, &sa, nullptr);
  ::alarm(unsigned(seconds));
}

void set_exit_hook(void (*fn)()) {
  if (exit_hook_set)
    return;
  exit_hook_set = true;
  exit_hook = fn;
  const struct sigaction sa = disposition(on_exit_signal);
  for (int sig : exit_signals) {
    struct sigaction old;
    if (roles[sig] != Role::none || ::sigaction(sig, nullptr, &old) != 0 ||
        old.sa_handler != SIG_DFL)
      continue;
    take(sig, sa, Role::exit_clean_up);
  }
}

void ignore_interrupts() {
  const struct sigaction ignore = disposition(SIG_IGN);
  for (int sig : interrupt_signals)
    take(sig, ignore, Role::ignored);
}

void catch_stop_signals(DisconnectCallback callback) {
  stop_callback = callback;
  const struct sigaction sa = disposition(on_stop_signal);
  for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
    saved_stop_roles[i] = roles[stop_signals[i]];
    take(stop_signals[i], sa, Role::stop, &saved_stop[i]);
  }
}

void restore_stop_signals() {
  for (std::size_t i = 0; i < std::size(stop_signals); ++i)
    take(stop_signals[i], saved_stop[i], saved_stop_roles[i]);
}

int thread_wake_signal() {
  static const int sig = [] {
    const int s = SIGRTMIN;
    struct sigaction sa = {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: the blocked call returns
    ::sigaction(s, &sa, nullptr);
    return s;
  }();
  return sig;
}

std::thread thread_without_signals(std::function<void()> body) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread t(std::move(body));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return t;
}

} // namespace signals
