// Tests of the fault path: a real fault inside the allocator, or while the caller log is
// locked, ends the door with exit 99 and the trap's lines, without waiting.
#include "runtime/fault_report.h"

#include "platform/clock/clock.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/runtime_reset.h"
#include "runtime/startup.h"
#include "tests/support/board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The allocator of this test program: once armed, the next allocation faults while it
// holds the allocator's lock, as a fault inside malloc would. An allocation made while
// the lock is held would wait forever; here it ends the process with 42 instead.
volatile bool fault_in_allocator = false;
volatile bool allocator_locked = false;
// An address no page is mapped at: storing there is a fault the kernel raises (a null
// pointer would be caught earlier by the undefined-behaviour checker of a sanitizer build).
volatile int *volatile nowhere = reinterpret_cast<volatile int *>(std::uintptr_t(16));

void *allocate(std::size_t n) {
  if (allocator_locked)
    _exit(42); // the handler allocated: a real allocator would deadlock here
  if (fault_in_allocator) {
    fault_in_allocator = false;
    allocator_locked = true;
    *nowhere = 1; // SIGSEGV, the "lock" still held
  }
  if (void *p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}

} // namespace

void *operator new(std::size_t n) {
  return allocate(n);
}
void *operator new[](std::size_t n) {
  return allocate(n);
}
void operator delete(void *p) noexcept {
  std::free(p);
}
void operator delete[](void *p) noexcept {
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using test_support::read_file;

// Whether SIGSEGV had its default disposition when the program started, before any case
// installed the trap (a sanitizer's runtime installs its own handler before main).
const bool segv_default_at_start = [] {
  struct sigaction now {};
  return sigaction(SIGSEGV, nullptr, &now) == 0 && now.sa_handler == SIG_DFL;
}();

class FaultPath : public ::testing::Test {
protected:
  test_support::Board board{"velm-fault"};
  pc_clock::FakeClock clock; // 06-15-94 12:00
  std::string caller_log;

  void SetUp() override {
    // The trap must be the first to see SIGSEGV; a sanitizer's runtime installs its own.
    if (!segv_default_at_start)
      GTEST_SKIP() << "SIGSEGV is owned by another handler (a sanitizer); under ASan run "
                      "with ASAN_OPTIONS=handle_segv=0";
    ASSERT_EQ(chdir(board.dir.c_str()), 0);
    unsetenv("ZELDEBUG");
    pc_clock::set_clock(&clock);
    local_screen::init_model_only();
    runtime_reset::reset_all();
    board.write_dat();
    board.write_sys(test_support::Caller{});
    board.write_users({{"SYSOP", 100}, {"JANE DOE", 10}});
    board.write_config(0, 0);
    caller_log = board.pcb + "/CALLER";
    // An earlier line, then the end-of-file mark that a new line goes before.
    test_support::write_file(caller_log, std::string(62, '-') + "\r\n\x1a");
    // A caller at the keyboard without the LOCAL parameter: no entry code, so the
    // door batch is rewritten too.
    std::vector<const char *> args = {"velmoran", "VELMORAN.CNF", board.pcb.c_str()};
    startup::runtime_init(int(args.size()), args.data());
    startup::runtime_start();
    call_values::program_name = "Velmoran";
  }
  void TearDown() override { pc_clock::set_clock(nullptr); }

  void expect_trap_lines() {
    const std::string err = read_file(board.dir + "/$door.err");
    EXPECT_EQ("06-15-94 12:00 Velmoran " + std::string(call_values::version_text) + "\r\n",
              err.substr(0, err.find("\r\n") + 2));
    EXPECT_NE(std::string::npos, err.find("\r\n Runtime error: 216 PC="));
    const std::string log = read_file(caller_log);
    ASSERT_EQ(std::size_t(128), log.size()) << log;
    EXPECT_EQ(0u, log.find(std::string(62, '-') + "\r\n      Runtime error: 216 PC="));
    EXPECT_EQ("\r\n", log.substr(126));
    EXPECT_EQ("cd " + board.pcb + "\r\n%1\r\n", read_file(board.pcb + "/$DOOR.BAT"));
  }
};

TEST_F(FaultPath, AFaultInsideTheAllocatorEndsWithTheTrapLines) {
  EXPECT_EXIT(
      {
        fault_in_allocator = true;
        std::string grown(1000, 'x'); // allocates, and faults inside
      },
      ::testing::ExitedWithCode(99), "");
  expect_trap_lines();
}

TEST_F(FaultPath, AFaultWhileHoldingTheCallerLogLockEndsWithTheTrapLines) {
  EXPECT_EXIT(
      {
        const int fd = open(caller_log.c_str(), O_RDWR);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        fcntl(fd, F_SETLKW, &whole);
        *nowhere = 1;
      },
      ::testing::ExitedWithCode(99), "");
  expect_trap_lines();
}

// Another node holds the caller log: the fault path gives up on it by the deadline and
// still ends with 99.
TEST_F(FaultPath, ALockAnotherNodeHoldsDoesNotKeepTheDoorAlive) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t other = fork();
  if (other == 0) {
    const int fd = open(caller_log.c_str(), O_RDWR);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    fcntl(fd, F_SETLKW, &whole);
    (void)!write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  EXPECT_EXIT(*nowhere = 1, ::testing::ExitedWithCode(99), "");
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_NE(std::string::npos, read_file(board.dir + "/$door.err").find(" Runtime error: 216"));
}

} // namespace
