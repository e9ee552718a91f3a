// Tests of the clean-up at every way out: a normal exit and the fatal signals run the
// hook and then end as they would have; a handler the program set first is left alone.
#include "platform/screen/exit_hooks.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int hook_fd = -1;
void hook() {
  const char c = 'h';
  (void)!write(hook_fd, &c, 1);
}

struct Ending {
  int status;
  bool hook_ran;
};

// Runs end() in a child that registered the hook; gives how the child ended.
Ending run_child(void (*before)(), void (*end)()) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    hook_fd = p[1];
    if (before)
      before();
    exit_hooks::run_at_exit(hook);
    end();
    _exit(100); // not reached
  }
  close(p[1]);
  Ending e{0, false};
  waitpid(pid, &e.status, 0);
  char c;
  e.hook_ran = read(p[0], &c, 1) == 1;
  close(p[0]);
  return e;
}

TEST(ExitHooks, EveryWayOutRunsTheHookAndEndsAsItWould) {
  struct Case {
    const char *what;
    void (*end)();
    int signal; // 0: an exit with code 3
  } cases[] = {
      {"exit", [] { std::exit(3); }, 0},
      {"SIGTERM", [] { std::raise(SIGTERM); }, SIGTERM},
      {"SIGHUP", [] { std::raise(SIGHUP); }, SIGHUP},
      {"abort", [] { std::abort(); }, SIGABRT},
  };
  for (const Case &c : cases) {
    Ending e = run_child(nullptr, c.end);
    EXPECT_TRUE(e.hook_ran) << c.what;
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == c.signal) << c.what;
    } else {
      EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 3) << c.what;
    }
  }
}

// A sanitizer's runtime installs its own SIGSEGV handler before main, and the hook by
// design leaves a handler that is already there alone: the case needs the default one.
TEST(ExitHooks, AFaultRunsTheHookAndEndsAsItWould) {
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &now), 0);
  if (now.sa_handler != SIG_DFL)
    GTEST_SKIP() << "SIGSEGV is owned by another handler (a sanitizer); under ASan run "
                    "with ASAN_OPTIONS=handle_segv=0";
  Ending e = run_child(nullptr, [] { std::raise(SIGSEGV); });
  EXPECT_TRUE(e.hook_ran);
  EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == SIGSEGV);
}

TEST(ExitHooks, AHandlerSetBeforeIsKept) {
  Ending e =
      run_child([] { std::signal(SIGTERM, [](int) { _exit(7); }); }, [] { std::raise(SIGTERM); });
  EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 7);
  EXPECT_FALSE(e.hook_ran);
}

} // namespace
