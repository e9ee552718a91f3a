// Tests of the host file services: errno to DOS error codes, and the DOS view of
// missing directories and directories opened as files.
#include "platform/dos/dos_errors.h"
#include "platform/dos/host_file.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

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
    char tmpl[] = "/tmp/host_file_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }
  std::string root;
};

TEST_F(HostFile, MissingFileAndMissingDirectoryAreToldApart) {
  EXPECT_EQ(host_file::open(root + "/none", 0), -1);
  EXPECT_EQ(host_file::last_error(), 2);
  EXPECT_EQ(host_file::open(root + "/nodir/none", 0), -1);
  EXPECT_EQ(host_file::last_error(), 3);
  EXPECT_EQ(host_file::create(root + "/nodir/new"), -1);
  EXPECT_EQ(host_file::last_error(), 3);
}

TEST_F(HostFile, DirectoriesAreNotFiles) {
  mkdir((root + "/d").c_str(), 0755);
  EXPECT_EQ(host_file::open(root + "/d", 0), -1);
  EXPECT_EQ(host_file::last_error(), 5);
  EXPECT_FALSE(host_file::is_file(root + "/d"));
  EXPECT_FALSE(host_file::remove(root + "/d"));
  EXPECT_TRUE(host_file::is_directory(root + "/d"));
}

TEST_F(HostFile, PrinterFileIsAppendedNeverTruncated) {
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

} // namespace
