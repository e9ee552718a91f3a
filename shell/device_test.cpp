// Tests that velmcmd writes to devices, FIFOs and links as they stand and never replaces
// them: DOS device names in a private /dev, and FIFOs standing in for devices elsewhere.
#include "shell/velmcmd_testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace velmcmd_testing;
namespace fs = std::filesystem;

// A FIFO with its reading end open, so that a writer's open does not wait.
struct Fifo {
  std::string path;
  int fd = -1;
  explicit Fifo(std::string p) : path(std::move(p)) {
    if (::mkfifo(path.c_str(), 0644) == 0)
      fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~Fifo() {
    if (fd >= 0)
      ::close(fd);
  }
  std::string drain() const {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
      got.append(buf, std::size_t(n));
    return got;
  }
  bool still_a_fifo() const { return fs::is_fifo(fs::symlink_status(path)); }
};

// Runs a shell script as root in a private mount namespace whose /dev is a fresh tmpfs
// holding only its own null (the real null driver) and tty nodes; nullopt when the
// machine does not allow it.
std::optional<Result> in_private_dev(const std::string &dir, const std::string &script) {
  if (::geteuid() != 0 || run({"/usr/bin/unshare", "-m", "/bin/true"}).code != 0)
    return std::nullopt;
  std::string setup = "mount -t tmpfs tmpfs /dev && mknod -m 666 /dev/null c 1 3 && "
                      "mknod -m 666 /dev/tty c 5 0 || exit 99\n";
  Result r = run({"/usr/bin/unshare", "-m", "/bin/sh", "-c", setup + script}, {.cwd = dir});
  if (r.code == 99)
    return std::nullopt;
  return r;
}

TEST(DeviceTargets, DosDevicesAndDevicePathsStayDevices) {
  TempDir dir;
  write_file(dir / "x.txt", "report\r\n");
  const std::string v = "'" + velmcmd_path() + "' /C ";
  std::string script;
  for (const char *line :
       {"COPY x.txt NUL", "COPY X.TXT nul.zip", "COPY *.txt NUL", "COPY x.txt /dev/null",
        "COPY x.txt \\dev\\null", "COPY x.txt CON", "COPY x.txt /dev/tty", "PKZIP -A NUL x.txt",
        "DEL /dev/null", "REN /dev/null x.txt", "ECHO text >NUL", "ECHO text >/dev/tty"})
    script += v + "'" + line + "'; echo \"[" + line + "] $?\"\n";
  script += "stat -c %F /dev/null /dev/tty; ls -A /dev\n";
  std::optional<Result> r = in_private_dev(dir.path, script);
  if (!r)
    GTEST_SKIP() << "needs root and unshare -m for a private /dev";
  EXPECT_NE(r->out.find("[COPY x.txt NUL] 0"), std::string::npos) << r->out;
  EXPECT_NE(r->out.find("[COPY *.txt NUL] 0"), std::string::npos) << r->out;
  EXPECT_NE(r->out.find("[COPY x.txt /dev/null] 0"), std::string::npos) << r->out;
  EXPECT_NE(r->out.find("report\r\n        1 file(s) copied\n[COPY x.txt CON] 0"),
            std::string::npos)
      << r->out; // CON is the command's own output
  EXPECT_NE(r->out.find("[DEL /dev/null] 1"), std::string::npos) << r->out;
  EXPECT_NE(r->out.find("[REN /dev/null x.txt] 1"), std::string::npos) << r->out;
  EXPECT_NE(r->out.find("character special file\ncharacter special file\nnull\ntty\n"),
            std::string::npos)
      << r->out << r->err;
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"x.txt"});
  EXPECT_EQ(read_file(dir / "x.txt"), "report\r\n");
}

TEST(DeviceTargets, CopyWritesIntoAFifoAndAMappedPrinter) {
  TempDir dir;
  write_file(dir / "a.txt", "first\n");
  write_file(dir / "b.txt", "second\n");
  write_file(dir / "printed", "earlier\n");
  Fifo fifo(dir / "fifo");
  ASSERT_GE(fifo.fd, 0);
  Result r = velmcmd("COPY a.txt fifo", {.cwd = dir.path});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(fifo.drain(), "first\n");
  EXPECT_TRUE(fifo.still_a_fifo());

  // A printer takes every file in turn; a file standing for one is added to, never replaced.
  r = velmcmd("COPY *.TXT LPT1", {.cwd = dir.path, .env = {{"VELMORAN_LPT1", fifo.path}}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("2 file(s) copied"), std::string::npos) << r.out;
  std::string got = fifo.drain();
  EXPECT_TRUE(got == "first\nsecond\n" || got == "second\nfirst\n") << got;
  EXPECT_TRUE(fifo.still_a_fifo());
  r = velmcmd("COPY a.txt PRN", {.cwd = dir.path, .env = {{"VELMORAN_LPT1", dir / "printed"}}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "printed"), "earlier\nfirst\n");
  // No printer mapped: nothing is written anywhere.
  r = velmcmd("COPY a.txt LPT2", {.cwd = dir.path, .env = {{"VELMORAN_LPT2", std::nullopt}}});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a.txt", "b.txt", "fifo", "printed"}));
}

TEST(DeviceTargets, LinksAreFollowedAndKept) {
  TempDir dir;
  write_file(dir / "new.txt", "new\n");
  write_file(dir / "real/target.txt", "old\n");
  fs::create_symlink(dir / "real/target.txt", dir / "link.txt");
  Fifo fifo(dir / "real/fifo");
  ASSERT_GE(fifo.fd, 0);
  fs::create_symlink(fifo.path, dir / "to_fifo");

  Result r = velmcmd("COPY new.txt link.txt", {.cwd = dir.path});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_file(dir / "real/target.txt"), "new\n");
  r = velmcmd("COPY new.txt to_fifo", {.cwd = dir.path});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "to_fifo"));
  EXPECT_TRUE(fifo.still_a_fifo());
  EXPECT_EQ(fifo.drain(), "new\n");
  // DEL takes no FIFO; a link to a file goes, the file it names stays.
  EXPECT_EQ(velmcmd("DEL real\\fifo", {.cwd = dir.path}).code, 1);
  EXPECT_TRUE(fifo.still_a_fifo());
  EXPECT_EQ(velmcmd("DEL link.txt", {.cwd = dir.path}).code, 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link.txt")));
  EXPECT_EQ(read_file(dir / "real/target.txt"), "new\n");
  EXPECT_EQ(names_in(dir / "real"), (std::vector<std::string>{"fifo", "target.txt"}));
}

TEST(DeviceTargets, PkunzipWritesIntoAFifoInTheMembersPlace) {
  TempDir dir;
  write_file(dir / "src/A.0", "Alfa Romeo\r\n");
  ASSERT_EQ(run({"/usr/bin/zip", "-qj", dir / "DB.ZIP", dir / "src/A.0"}).code, 0);
  fs::create_directory(dir / "WORK");
  Fifo fifo(dir / "WORK/A.0");
  ASSERT_GE(fifo.fd, 0);
  Result r = velmcmd("PKUNZIP -O DB.ZIP A.0 WORK\\", {.cwd = dir.path});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(fifo.drain(), "Alfa Romeo\r\n");
  EXPECT_TRUE(fifo.still_a_fifo());
  EXPECT_EQ(names_in(dir / "WORK"), std::vector<std::string>{"A.0"});

  // A link in the working folder never leads a member out of it: a link to a file is
  // replaced itself, one to a FIFO or device is refused.
  write_file(dir / "elsewhere/A.0", "keep");
  fs::remove(dir / "WORK/A.0");
  fs::create_symlink(dir / "elsewhere/A.0", dir / "WORK/A.0");
  r = velmcmd("PKUNZIP -O DB.ZIP A.0 WORK\\", {.cwd = dir.path});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::is_symlink(dir / "WORK/A.0"));
  EXPECT_EQ(read_file(dir / "WORK/A.0"), "Alfa Romeo\r\n");
  EXPECT_EQ(read_file(dir / "elsewhere/A.0"), "keep");
  Fifo outside(dir / "elsewhere/fifo");
  ASSERT_GE(outside.fd, 0);
  fs::remove(dir / "WORK/A.0");
  fs::create_symlink(outside.path, dir / "WORK/A.0");
  EXPECT_NE(velmcmd("PKUNZIP -O DB.ZIP A.0 WORK\\", {.cwd = dir.path}).code, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "WORK/A.0"));
  EXPECT_TRUE(outside.still_a_fifo());
  EXPECT_EQ(outside.drain(), "");
}

} // namespace
