// Tests of the host file services: errno to DOS error codes, the DOS view of missing
// directories and directories opened as files, output files, temporaries, kinds, times.
#include "platform/dos/dos_errors.h"
#include "platform/dos/host_file.h"
#include "tests/support/scratch_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The errno values are passed in as arguments, so no call has to fail for real. Several fold into
// one code (EACCES, EPERM and EISDIR all give 5), and ENOENT alone is 2 here: the 3 for a missing
// directory is decided later, in host_file.
TEST(DosErrors, MapsErrnoToDosCodes) {
  struct Case {
    int err, dos;
  } cases[] = {{0, 0},      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},  {ENFILE, 4},
               {EACCES, 5}, {EPERM, 5},  {EISDIR, 5},  {EBADF, 6},   {ENOMEM, 8},
               {EXDEV, 17}, {EROFS, 19}, {ENOSPC, 39}, {EEXIST, 80}, {ECHILD, 31}};
  for (const Case &c : cases)
    EXPECT_EQ(dos_errors::from_errno(c.err), c.dos) << c.err;
}

class HostFile : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running. With an empty root, a path such
    // as root + "/none" would point into the top of the file system.
    ASSERT_FALSE(scratch.root.empty());
    root = scratch.root;
  }
  test_support::ScratchDir scratch{"host_file"};
  std::string root;
};

TEST_F(HostFile, MissingFileAndMissingDirectoryAreToldApart) {
  EXPECT_EQ(host_file::open(root + "/none", 0), -1);
  EXPECT_EQ(host_file::last_error(), 2);
  // The kernel reports ENOENT here as well as above; the code becomes 3 because the parent, root +
  // "/nodir", turns out not to be a directory.
  EXPECT_EQ(host_file::open(root + "/nodir/none", 0), -1);
  EXPECT_EQ(host_file::last_error(), 3);
  EXPECT_EQ(host_file::create(root + "/nodir/new"), -1);
  EXPECT_EQ(host_file::last_error(), 3);
}

// A thread's failure is its own: another thread's calls leave its last error alone.
TEST_F(HostFile, EachThreadHasItsOwnLastError) {
  EXPECT_EQ(host_file::open(root + "/none", 0), -1);
  int there = -1;
  // The thread fails with a different code (3) than the main thread did (2), so an error variable
  // shared by both would show up in the last check. The join makes there readable without a race.
  std::thread([&] {
    host_file::open(root + "/nodir/none", 0);
    there = host_file::last_error();
  }).join();
  EXPECT_EQ(there, 3);
  EXPECT_EQ(host_file::last_error(), 2);
}

TEST_F(HostFile, DirectoriesAreNotFiles) {
  mkdir((root + "/d").c_str(), 0755);
  // Linux lets a directory be opened for reading, so this refusal comes from the fstat after the
  // open, not from the kernel.
  EXPECT_EQ(host_file::open(root + "/d", 0), -1);
  EXPECT_EQ(host_file::last_error(), 5);
  EXPECT_FALSE(host_file::is_file(root + "/d"));
  EXPECT_FALSE(host_file::remove(root + "/d"));
  EXPECT_TRUE(host_file::is_directory(root + "/d"));
}

TEST_F(HostFile, PrinterFileIsAppendedNeverTruncated) {
  // Each round opens the file anew, so the second text lands after the first only because the
  // descriptor appends: 4 + 4 bytes make the 8 read below.
  for (const char *text : {"one\n", "two\n"}) {
    int fd = host_file::open_printer(root + "/lpt");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(host_file::write(fd, text, 4), 4);
    host_file::close(fd);
  }
  int fd = host_file::open(root + "/lpt", 0);
  char buf[16] = {};
  EXPECT_EQ(host_file::read(fd, buf, sizeof buf), 8);
  EXPECT_STREQ(buf, "one\ntwo\n");
  host_file::close(fd);
}

std::string contents(const std::string &path) {
  std::string text;
  // EXPECT, not ASSERT: the fatal macros return without a value and so cannot stand in a function
  // that returns a string.
  EXPECT_TRUE(host_file::read_all(path, text)) << path;
  return text;
}

void put(const std::string &path, const std::string &text) {
  int fd = host_file::open_output(path, false);
  // A fatal failure here leaves only put; the calling test runs on.
  ASSERT_GE(fd, 0) << path;
  // A full disk gives a short count and not -1, so the count itself has to be compared.
  EXPECT_EQ(long(text.size()), host_file::write(fd, text.data(), text.size()));
  EXPECT_TRUE(host_file::close(fd));
}

TEST_F(HostFile, OutputTruncatesUnlessAppending) {
  put(root + "/out", "first text\n");
  // The second text is shorter on purpose: without the emptying, its 4 bytes over the 11 old ones
  // would leave "two\nt text\n".
  put(root + "/out", "two\n");
  EXPECT_EQ("two\n", contents(root + "/out"));
  int fd = host_file::open_output(root + "/out", true);
  EXPECT_EQ(4, host_file::write(fd, "end\n", 4));
  host_file::close(fd);
  EXPECT_EQ("two\nend\n", contents(root + "/out"));
  std::string text;
  EXPECT_FALSE(host_file::read_all(root + "/none", text));
  EXPECT_EQ(2, host_file::last_error());
}

TEST_F(HostFile, ReadsAWholeFileWithItsTime) {
  // One buffer read into again and again, as a tool reading many files keeps it.
  std::string text = std::string(300000, 'z');
  // The buffer starts longer than any of these files, so leftover z's would show if it were not
  // cut to the bytes read. A file of 1 byte is asked for 2 and ends on the short read; an empty
  // one is asked for 1 and gets 0.
  for (std::size_t size :
       {std::size_t(0), std::size_t(1), std::size_t(65536), std::size_t(200001)}) {
    std::string written(size, '\0');
    // The letters repeat every 23 bytes, so a block put 65536 bytes out of place would not match
    // (65536 % 23 is 9).
    for (std::size_t i = 0; i < size; ++i)
      written[i] = char('a' + i % 23);
    put(root + "/f", written);
    // Set after the write, which would change the time again, and different for each size, so that
    // a time kept from the round before is noticed.
    ASSERT_TRUE(host_file::set_modification_time(root + "/f", 1700000000 + std::int64_t(size)));
    std::int64_t mtime = 0;
    ASSERT_TRUE(host_file::read_all(root + "/f", text, mtime)) << size;
    EXPECT_EQ(text, written) << size;
    EXPECT_EQ(mtime, 1700000000 + std::int64_t(size));
  }
  std::int64_t mtime = 0;
  EXPECT_FALSE(host_file::read_all(root, text, mtime)); // a directory is not read
}

TEST_F(HostFile, NewFilesAndTemporariesBesideATarget) {
  put(root + "/old", "x");
  EXPECT_EQ(-1, host_file::create_new(root + "/old"));
  EXPECT_EQ(80, host_file::last_error());

  std::string temp;
  int fd = host_file::create_temp_beside(root + "/TARGET.TXT", "velm", temp);
  ASSERT_GE(fd, 0);
  host_file::close(fd);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(0u, temp.rfind(root + "/.velm-", 0)) << temp;
  std::string second;
  fd = host_file::create_temp_beside(root + "/TARGET.TXT", "velm", second);
  ASSERT_GE(fd, 0);
  host_file::close(fd);
  // The number in the name goes up with every attempt, so two names from one process differ.
  EXPECT_NE(temp, second);

  // Only "file exists" leads to another attempt; any other error ends the loop at once and clears
  // temp, which still held the first name.
  EXPECT_EQ(-1, host_file::create_temp_beside(root + "/nodir/T", "velm", temp));
  EXPECT_EQ(3, host_file::last_error());
  EXPECT_TRUE(temp.empty());
}

TEST_F(HostFile, KindsOfPaths) {
  put(root + "/plain", "x");
  put(root + "/tool", "#!/bin/sh\n");
  chmod((root + "/tool").c_str(), 0755);
  mkdir((root + "/dir").c_str(), 0755);
  symlink("missing", (root + "/dangling").c_str());
  struct Case {
    std::string path;
    bool plain, executable, exists;
  } cases[] = {
      {root + "/plain", true, false, true},  {root + "/tool", true, true, true},
      {root + "/dir", false, false, true},   {root + "/dangling", false, false, true},
      {root + "/none", false, false, false}, {"/dev/null", false, false, true},
  };
  // The dangling link exists because exists() looks at the link itself, while the other two follow
  // it. The directory has its x bits set, yet is not executable because it must be a plain file
  // first.
  for (const Case &c : cases) {
    EXPECT_EQ(c.plain, host_file::is_plain_file(c.path)) << c.path;
    EXPECT_EQ(c.executable, host_file::is_executable(c.path)) << c.path;
    EXPECT_EQ(c.exists, host_file::exists(c.path)) << c.path;
  }
}

// Only regular files (and links themselves) are deleted or moved, and only a regular
// file or a free name is moved onto.
TEST_F(HostFile, RemoveAndRenameTouchNothingButRegularFilesAndLinks) {
  put(root + "/plain", "x");
  mkdir((root + "/dir").c_str(), 0755);
  mkfifo((root + "/fifo").c_str(), 0644);
  symlink("fifo", (root + "/to_fifo").c_str());
  for (const std::string &path : {root + "/dir", root + "/fifo"}) { // a FIFO for any device
    EXPECT_FALSE(host_file::remove(path)) << path;
    EXPECT_EQ(5, host_file::last_error()) << path;
    EXPECT_FALSE(host_file::rename(path, root + "/moved")) << path;
    // The kernel's own rename would replace a FIFO without complaint; the check of the target's
    // kind beforehand is what stops it.
    EXPECT_FALSE(host_file::rename(root + "/plain", path)) << path;
    EXPECT_EQ(5, host_file::last_error()) << path;
  }
  EXPECT_FALSE(host_file::rename(root + "/plain", root + "/to_fifo")); // a link is no file
  EXPECT_TRUE(host_file::rename(root + "/to_fifo", root + "/link"));   // the link itself moves
  EXPECT_TRUE(host_file::remove(root + "/link"));
  struct stat st;
  EXPECT_TRUE(lstat((root + "/fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_EQ("x", contents(root + "/plain"));
}

TEST_F(HostFile, ReplacingWholeGoesThroughATemporaryAndFollowsLinks) {
  put(root + "/real", "old");
  symlink("real", (root + "/link").c_str());
  host_file::Replacement r;
  ASSERT_TRUE(host_file::begin_replace(root + "/link", "velm", r));
  // The link is resolved with realpath, which resolves every component, so this holds only while
  // root itself contains no links.
  EXPECT_EQ(root + "/real", r.target);
  EXPECT_EQ(0u, r.temp.rfind(root + "/.velm-", 0)) << r.temp;
  EXPECT_EQ(3, host_file::write(r.fd, "new", 3));
  EXPECT_EQ("old", contents(root + "/real")); // nobody sees the new text before the rename
  // The time is set on the temporary file before the rename and travels with it; the old file is
  // unlinked just before.
  ASSERT_TRUE(host_file::commit_replace(r, 1700000000, true));
  EXPECT_EQ("new", contents(root + "/link"));
  struct stat st;
  EXPECT_TRUE(lstat((root + "/link").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  std::int64_t seen = 0;
  EXPECT_TRUE(host_file::modification_time(root + "/real", seen));
  EXPECT_EQ(1700000000, seen);

  ASSERT_TRUE(host_file::begin_replace(root + "/fresh", "velm", r));
  host_file::write(r.fd, "half", 4);
  host_file::abandon_replace(r);
  EXPECT_FALSE(host_file::exists(root + "/fresh"));

  mkdir((root + "/dir").c_str(), 0755);
  EXPECT_FALSE(host_file::begin_replace(root + "/dir", "velm", r));
  EXPECT_EQ(5, host_file::last_error());
  EXPECT_FALSE(host_file::begin_replace(root + "/nodir/x", "velm", r));
  EXPECT_EQ(3, host_file::last_error());

  // A FIFO takes the bytes where it is: no temporary file, nothing renamed.
  mkfifo((root + "/fifo").c_str(), 0644);
  // The reader must be there first: opening a FIFO for writing only waits until one exists, and
  // begin_replace would hang. O_NONBLOCK lets this open return without a writer.
  int reader = ::open((root + "/fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(host_file::begin_replace(root + "/fifo", "velm", r));
  EXPECT_TRUE(r.temp.empty());
  EXPECT_EQ(5, host_file::write(r.fd, "bytes", 5));
  EXPECT_TRUE(host_file::commit_replace(r));
  char buf[8] = {};
  EXPECT_EQ(5, ::read(reader, buf, sizeof buf));
  EXPECT_STREQ("bytes", buf);
  ::close(reader);
  EXPECT_TRUE(lstat((root + "/fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST_F(HostFile, CreatingEmptiesOnlyARegularFile) {
  put(root + "/f", "old text");
  int fd = host_file::create(root + "/f");
  ASSERT_GE(fd, 0);
  host_file::close(fd);
  EXPECT_EQ("", contents(root + "/f"));
  mkfifo((root + "/fifo").c_str(), 0644);
  // No reader is needed here, since create opens for reading and writing, which Linux does not
  // block on a FIFO.
  fd = host_file::create(root + "/fifo"); // opened as it stands
  ASSERT_GE(fd, 0);
  EXPECT_EQ(1, host_file::write(fd, "x", 1));
  host_file::close(fd);
  struct stat st;
  EXPECT_TRUE(lstat((root + "/fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST_F(HostFile, ModificationTime) {
  put(root + "/f", "x");
  const std::int64_t when = 1700000000; // 2023-11-14
  ASSERT_TRUE(host_file::set_modification_time(root + "/f", when));
  std::int64_t seen = 0;
  ASSERT_TRUE(host_file::modification_time(root + "/f", seen));
  EXPECT_EQ(when, seen);
  EXPECT_FALSE(host_file::modification_time(root + "/none", seen));
  EXPECT_FALSE(host_file::set_modification_time(root + "/none", when));
  EXPECT_EQ(2, host_file::last_error());
}

// A read at an offset gets exactly those bytes and leaves the position where it was; a
// file that ends first is a read fault, and a bad descriptor is one too.
TEST_F(HostFile, ReadAtAnOffsetKeepsThePosition) {
  const std::string path = root + "/r";
  test_support::write_file(path, "0123456789");
  const int fd = host_file::open(path, 0);
  ASSERT_GE(fd, 0);
  // Position 2 differs from both the start and the end of the read below (6 + 4 = 10), so any
  // movement is seen.
  ASSERT_EQ(host_file::seek(fd, 2, 0), 2);
  char got[4] = {};
  EXPECT_TRUE(host_file::read_at(fd, 6, got, 4));
  EXPECT_EQ(std::string(got, 4), "6789");
  EXPECT_EQ(host_file::seek(fd, 0, 1), 2);
  // Only 2 of the 4 bytes lie before the end at 10; the next read gives 0, which becomes the read
  // fault, 30.
  EXPECT_FALSE(host_file::read_at(fd, 8, got, 4));
  EXPECT_EQ(host_file::last_error(), 30);
  // Refused before any read, as an offset this large does not fit the signed off_t.
  EXPECT_FALSE(host_file::read_at(fd, UINT64_MAX - 1, got, 4));
  host_file::close(fd);
  // The kernel's EBADF is mapped to 6, unlike the 30 of a file that ends too soon.
  EXPECT_FALSE(host_file::read_at(-1, 0, got, 1));
  EXPECT_EQ(host_file::last_error(), 6);
}

} // namespace
