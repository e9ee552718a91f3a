// Tests of the signal handlers: disconnect and stop signals call back and leave the
// process running; fault signals call back on the alternate stack with fault and address.
#include "platform/process/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t disconnects = 0;

void count_disconnect() {
  disconnects = disconnects + 1;
}

TEST(Signals, DisconnectSignalsCallBackAndDoNotEnd) {
  disconnects = 0; // counted from this case's own signals, however often the case runs
  signals::install_disconnect_handlers(count_disconnect);
  for (int sig : {SIGHUP, SIGPIPE, SIGTERM})
    std::raise(sig);
  EXPECT_EQ(3, disconnects);
}

TEST(Signals, DisconnectSignalWakesAPollThatWatchesItsDescriptor) {
  signals::install_disconnect_handlers([] {});
  const int fd = signals::disconnect_wake_fd();
  ASSERT_GE(fd, 0);
  std::raise(SIGTERM);
  // Readable now and on every later wait: a signal just before a wait is not lost.
  for (int round = 0; round < 2; ++round) {
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(1, ::poll(&p, 1, 0)) << round;
  }
}

volatile std::sig_atomic_t stops = 0;

TEST(Signals, StopSignalsCallBackUntilRestored) {
  stops = 0;
  signals::ignore_interrupts();
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE})
    std::raise(sig); // ignored: the process goes on
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGTERM, SIG_DFL); // whatever an earlier test of this run installed
  signals::catch_stop_signals([] { stops = stops + 1; });
  std::raise(SIGTERM);
  std::raise(SIGHUP);
  EXPECT_EQ(2, stops);
  signals::restore_stop_signals();
  std::raise(SIGHUP); // ignored again, as before
  EXPECT_EQ(2, stops);
  struct sigaction now;
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(SIG_DFL, now.sa_handler);
}

// Reports the fault on standard error and ends, as the error trap does.
void report_fault(signals::Fault fault, std::uintptr_t address, signals::Origin origin) {
  const bool sent = origin != signals::Origin::kernel;
  char text[64];
  int n = std::snprintf(text, sizeof text, "fault %d at %#lx%s\n", int(fault),
                        static_cast<unsigned long>(address), sent ? " sent" : "");
  ssize_t ignored = write(2, text, std::size_t(n));
  (void)ignored;
  _exit(3);
}

volatile int depth_limit = 1 << 30;

int recurse(int depth) {
  volatile char frame[1024];
  frame[0] = char(depth);
  if (depth >= depth_limit)
    return frame[0];
  return recurse(depth + 1) + frame[0];
}

using Fatal = void (*)();

TEST(Signals, FaultsCallBackWithFaultAndAddress) {
  struct Case {
    Fatal cause;
    const char *report;
  } cases[] = {
      {[] { std::raise(SIGFPE); }, "fault 0 at 0 sent\n"}, // sent, so no address
      {[] { *reinterpret_cast<volatile int *>(std::uintptr_t(0x1234)) = 1; },
       "fault 1 at 0x1234\n"},
      {[] { std::raise(SIGBUS); }, "fault 2 at 0 sent\n"},
      {[] { std::raise(SIGILL); }, "fault 3 at 0 sent\n"},
      {[] { std::exit(recurse(0)); }, "fault 1 at 0x"}, // overflow: the handler still runs
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          signals::install_fault_handlers(report_fault);
          c.cause();
        },
        ::testing::ExitedWithCode(3), c.report);
  }
}

// One owner of the dispositions: the error trap takes the fault whether the exit
// clean-up was set before it or after it.
TEST(Signals, TheFaultHandlerWinsOverTheExitHookInEitherOrder) {
  static auto hook = [] { _exit(4); };
  EXPECT_EXIT(
      {
        signals::set_exit_hook(hook);
        signals::install_fault_handlers(report_fault);
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(3), "fault 1 at 0 sent");
  EXPECT_EXIT(
      {
        signals::install_fault_handlers(report_fault);
        signals::set_exit_hook(hook);
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(3), "fault 1 at 0 sent");
}

// A fault callback that blocks still ends by the deadline it armed first.
TEST(Signals, TheDeadlineEndsABlockedFaultCallback) {
  EXPECT_EXIT(
      {
        signals::install_fault_handlers([](signals::Fault, std::uintptr_t, signals::Origin) {
          signals::arm_deadline(1, [] { _exit(7); });
          for (;;)
            pause();
        });
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(Signals, SecondFaultEndsWithTheSignal) {
  EXPECT_EXIT(
      {
        signals::install_fault_handlers(
            [](signals::Fault, std::uintptr_t, signals::Origin) { std::raise(SIGFPE); });
        std::raise(SIGFPE);
      },
      ::testing::KilledBySignal(SIGFPE), "");
}

// A fault signal another process sends while the program holds a lock its report needs:
// the handler only asks, and the report runs on the program's own thread at its next
// wait, once the lock is let go (run in the handler it would wait for the deadline).
std::mutex report_lock;
pthread_t own_thread;

void report_once_unlocked() {
  std::lock_guard<std::mutex> report(report_lock);
  _exit(pthread_equal(pthread_self(), own_thread) ? 99 : 7);
}

void take_a_sent_fault_holding_the_lock() {
  own_thread = pthread_self();
  signals::install_fault_handlers([](signals::Fault, std::uintptr_t, signals::Origin o) {
    if (o != signals::Origin::other_process)
      _exit(5);
    signals::arm_deadline(5, [] { _exit(6); });
    signals::request_from_handler(report_once_unlocked);
  });
  {
    std::lock_guard<std::mutex> held(report_lock);
    const pid_t me = getpid();
    const pid_t other = fork();
    if (other == 0) {
      kill(me, SIGSEGV);
      _exit(0);
    }
    pollfd p{signals::handler_request_fd(), POLLIN, 0};
    while (poll(&p, 1, 5000) < 0) { // the signal breaks the wait
    }
    waitpid(other, nullptr, 0);
  }
  signals::run_handler_requests();
  _exit(1);
}

TEST(Signals, AFaultSentByAnotherProcessIsReportedOnTheProgramsOwnThread) {
  EXPECT_EXIT(take_a_sent_fault_holding_the_lock(), ::testing::ExitedWithCode(99), "");
}

} // namespace
