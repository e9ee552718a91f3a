// Tests of the DOS file layer: its messages, opens, seeks over an end-of-file mark,
// devices, copy and move, and memory blocks.
#include "common/dos_file.h"
#include "common/io_error.h"
#include "tests/support/file_layer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class DosFile : public FileLayerTest {
protected:
};

TEST_F(DosFile, OpenOfAMissingFileIsSilentWithItsDosError) {
  EXPECT_EQ(dos_file::dos_open(path("NONE.DAT"), 0), -1);
  EXPECT_EQ(dos_file::last_error(), 2);
  EXPECT_EQ(dos_file::file_name_buffer, path("NONE.DAT").substr(0, 64));
  EXPECT_TRUE(messages().empty());
}

TEST_F(DosFile, FailuresPrintTheDosErrorLineWithItsReason) {
  EXPECT_EQ(dos_file::dos_create(path("NODIR\\NEW.TXT")), -1);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "DOS error [dir not found] on " + path("NODIR\\NEW.TXT"));

  mkdir(path("sub").c_str(), 0755);
  EXPECT_EQ(dos_file::dos_create(path("sub")), -1);
  EXPECT_EQ(messages().back(), "DOS error [access denied] on " + path("sub"));

  dos_file::file_name_buffer = "X.DAT";
  char c;
  EXPECT_EQ(dos_file::dos_read(-1, &c, 1), -1);
  EXPECT_EQ(messages().back(), "DOS error [6] on X.DAT");
  EXPECT_EQ(dos_file::dos_seek(-1, 0, 2), -1);
  EXPECT_EQ(dos_file::dos_write(-1, &c, 1), -1);
  EXPECT_EQ(messages().size(), 5u);
}

TEST_F(DosFile, ReasonsForTheFirstErrorsAndNumbersForTheRest) {
  struct Case {
    int code;
    const char *reason;
  } cases[] = {{2, "file not found"}, {3, "dir not found"}, {4, "too many open files"},
               {5, "access denied"},  {39, "39"},           {6, "6"}};
  for (const Case &c : cases) {
    char digits[12];
    EXPECT_EQ(dos_file::reason_text(c.code, digits), c.reason);
  }
}

TEST_F(DosFile, OpensReadsWritesAndSeeksRecords) {
  put("users", std::string(1200, 'u'));
  int h = dos_file::dos_open(path("USERS"), 2); // found in another case
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_file::dos_seek_record(h, 2, 400, 0), 800);
  EXPECT_EQ(dos_file::dos_write(h, "ABC", 3), 3);
  EXPECT_EQ(dos_file::dos_seek(h, -3, 1), 800);
  char buf[4] = {};
  EXPECT_EQ(dos_file::dos_read(h, buf, 3), 3);
  EXPECT_STREQ(buf, "ABC");
  EXPECT_EQ(dos_file::dos_seek(h, 0, 2), 1200);
  EXPECT_EQ(dos_file::dos_read(h, buf, 3), 0);
  dos_file::dos_close(h);
  // 65535 x 65535 is an unsigned product: no sign wraps into it.
  h = dos_file::dos_open(path("users"), 0);
  EXPECT_EQ(dos_file::dos_seek_record(h, 0xFFFF, 2, 0), 131070);
  dos_file::dos_close(h);
  EXPECT_TRUE(messages().empty());
}

// A host path longer than the 64 characters the buffer keeps still opens that file.
TEST_F(DosFile, LongHostPathsAreUsedWhole) {
  std::string name = std::string(70, 'n') + ".DAT";
  put(name, "long");
  int h = dos_file::dos_open(path(name), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_file::file_name_buffer, path(name).substr(0, 64));
  dos_file::dos_close(h);
  EXPECT_TRUE(dos_file::file_exists(path(name)));
}

TEST_F(DosFile, SeekToEndBeforeEofStopsOnTheMarkInTheLastBlock) {
  struct Case {
    std::string bytes;
    std::int32_t at;
  } cases[] = {
      {std::string(299, 'a') + '\x1a', 299},
      {std::string(300, 'a'), 300},
      {"", 0},
      {std::string(256, 'a'), 256},                                 // the last block starts at 128
      {std::string(130, 'a') + '\x1a' + "tail", 130},               // a mark inside the last block
      {std::string(10, 'a') + '\x1a' + std::string(200, 'b'), 211}, // in an earlier block
  };
  for (const Case &c : cases) {
    put("log", c.bytes);
    int h = dos_file::dos_open(path("log"), 2);
    ASSERT_GE(h, 0);
    dos_file::seek_to_end_before_eof(h);
    EXPECT_EQ(dos_file::dos_seek(h, 0, 1), c.at) << c.bytes.size();
    dos_file::dos_close(h);
  }
}

TEST_F(DosFile, DevicesAreOpenedNeverCreatedOrDeleted) {
  int h = dos_file::dos_create("NUL");
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_file::dos_write(h, "x", 1), 1);
  dos_file::dos_close(h);
  dos_file::dos_delete("NUL");
  struct stat st;
  EXPECT_EQ(stat("/dev/null", &st), 0);
  EXPECT_FALSE(dos_file::file_exists("NUL"));

  unsetenv("VELMORAN_LPT1");
  EXPECT_EQ(dos_file::dos_create("PRN"), -1);
  setenv("VELMORAN_LPT1", path("printer").c_str(), 1);
  for (const char *text : {"page 1\r\n", "page 2\r\n"}) {
    h = dos_file::dos_create("LPT1:");
    ASSERT_GE(h, 0);
    dos_file::dos_write(h, text, 8);
    dos_file::dos_close(h);
  }
  EXPECT_EQ(get("printer"), "page 1\r\npage 2\r\n");
}

TEST_F(DosFile, FileExistsFindsFilesInAnyCaseButNotDirectories) {
  put("Welcome", "hi");
  mkdir(path("DIR").c_str(), 0755);
  EXPECT_TRUE(dos_file::file_exists(path("WELCOME")));
  EXPECT_FALSE(dos_file::file_exists(path("WELCOMEG")));
  EXPECT_FALSE(dos_file::file_exists(path("DIR")));
  dos_file::dos_delete(path("welcome"));
  EXPECT_FALSE(dos_file::file_exists(path("Welcome")));
}

TEST_F(DosFile, CopyFileCopiesAnySizeWithoutDiskFull) {
  for (std::size_t size :
       {std::size_t(0), std::size_t(61440), std::size_t(61441), std::size_t(200000)}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = char(i * 7);
    put("src", bytes);
    EXPECT_EQ(dos_file::copy_file(path("src"), path("dst")), 0);
    EXPECT_EQ(get("dst"), bytes) << size;
  }
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(dos_file::copy_file(path("missing"), path("dst2")), 2);
  EXPECT_FALSE(dos_file::file_exists(path("dst2")));
}

// The disk filling up: the child may write only so many bytes. Whether the disk fills
// inside a write or exactly at its start, a full disk is a short write and the one
// DISK FULL line, never a DOS error line.
TEST_F(DosFile, CopyEndingShortDeletesTheTargetAndSaysDiskFull) {
  struct Case {
    std::size_t size;
    rlim_t limit;
  } cases[] = {{5000, 1000}, {70000, 61440}};
  for (const Case &c : cases) {
    put("src", std::string(c.size, 'x'));
    pid_t pid = fork();
    if (pid == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim = {c.limit, c.limit};
      setrlimit(RLIMIT_FSIZE, &lim);
      int r = dos_file::copy_file(path("src"), path("dst"));
      bool said = messages() == std::vector<std::string>{"\aDISK FULL!  Copying to " + path("dst")};
      _exit(r == 39 && said && !dos_file::file_exists(path("dst")) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.size;
  }
}

TEST_F(DosFile, MoveFileRenamesOrCopiesAndKeepsTheSourceWhenTheCopyFails) {
  put("EVENT.SYS", "echo event\r\n");
  put("event.bat", "old\r\n");
  EXPECT_EQ(dos_file::move_file(path("EVENT.SYS"), path("EVENT.BAT")), 0);
  EXPECT_EQ(get("event.bat"), "echo event\r\n"); // the existing file, found in its case
  EXPECT_FALSE(dos_file::file_exists(path("EVENT.SYS")));

  put("keep", "precious");
  mkdir(path("target").c_str(), 0755); // neither rename nor copy can replace a directory
  EXPECT_NE(dos_file::move_file(path("keep"), path("target")), 0);
  EXPECT_EQ(get("keep"), "precious");

  put("empty", "");
  EXPECT_EQ(dos_file::move_file(path("empty"), path("moved")), 0);
  EXPECT_TRUE(dos_file::file_exists(path("moved")));
}

// A FIFO stands in for a device named by its path: moved onto, it takes the bytes and
// stays; deleted, it stays too.
TEST_F(DosFile, AFifoIsWrittenNeverReplacedOrDeleted) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  put("REPORT.TXT", "report");
  EXPECT_EQ(dos_file::move_file(path("REPORT.TXT"), path("fifo")), 0);
  dos_file::dos_delete(path("fifo"));
  char buf[16] = {};
  EXPECT_EQ(read(reader, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "report");
  close(reader);
  struct stat st;
  EXPECT_TRUE(lstat(path("fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST_F(DosFile, MemoryBlocks) {
  void *block = dos_file::dos_alloc(8192);
  ASSERT_NE(block, nullptr);
  dos_file::dos_free(block);
  EXPECT_EQ(block, nullptr);
  dos_file::dos_free(block); // nil does nothing
}

void to_stderr(std::string_view line) {
  fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

TEST(DosFileDeath, AllocationFailureEndsWithExitCode99) {
  dos_file::set_message_sink(to_stderr);
  EXPECT_EXIT(dos_file::dos_alloc(SIZE_MAX), ::testing::ExitedWithCode(99),
              "memory allocation failure; size=" + std::to_string(SIZE_MAX));
}

// The failure's message comes first, then the program's halt route with 99: the door
// installs its end path there (the port and terminal put back, nothing written).
TEST(DosFileDeath, AllocationFailureEndsThroughTheHaltRoute) {
  static std::string shown;
  auto halt_and_say = [](int exit_code) {
    fprintf(stderr, "[%s] halt %d\n", shown.c_str(), exit_code);
    _exit(7);
  };
  EXPECT_EXIT(
      {
        dos_file::set_message_sink([](std::string_view line) { shown += line; });
        io_error::set_halt_handler(halt_and_say);
        dos_file::dos_alloc(SIZE_MAX);
      },
      ::testing::ExitedWithCode(7),
      "\\[memory allocation failure; size=" + std::to_string(SIZE_MAX) + "\\] halt 99");
}

} // namespace
