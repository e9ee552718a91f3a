// Tests of DOS names to host paths: separators, letter case, drives, devices and
// native paths.
#include "platform/dos/dos_names.h"
#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a small tree in mixed case under a scratch directory and maps drive C to it, so that the
// tests can compare resolved paths with the real spelling on disk. Drive and printer mappings come
// from environment variables, and some tests change the current directory; both belong to the
// whole process, so each test sets what it depends on. The file system must tell letter case
// apart.
class DosNames : public ::testing::Test {
protected:
  void SetUp() override {
    // With an empty root the paths below would start at the host's own root directory, so the
    // set-up stops here.
    ASSERT_FALSE(scratch.root.empty());
    root = scratch.root;
    mkdir((root + "/Pcb").c_str(), 0755);
    mkdir((root + "/Pcb/Work").c_str(), 0755);
    std::ofstream(root + "/Pcb/users");
    std::ofstream(root + "/Pcb/Work/a.0");
    setenv("VELMORAN_DRIVE_C", root.c_str(), 1);
    // A mapping inherited from the environment would make Q a valid drive and defeat the
    // unmapped-drive test.
    unsetenv("VELMORAN_DRIVE_Q");
  }
  test_support::ScratchDir scratch{"dos_names"};
  std::string root;
};

TEST_F(DosNames, FindsExistingComponentsInAnyCaseThroughEitherSeparator) {
  struct Case {
    std::string name, host;
  } cases[] = {
      {"C:\\PCB\\USERS", "/Pcb/users"},
      {"c:/pcb/work\\A.0", "/Pcb/Work/a.0"},
      {"C:\\PCB\\\\WORK\\A.0", "/Pcb/Work/a.0"},           // a doubled separator
      {"C:\\PCB\\NEW\\Report.TXT", "/Pcb/NEW/Report.TXT"}, // new names keep their case
      {"C:PCB\\USERS", "/Pcb/users"},                      // drive-relative: from its root
  };
  for (const Case &c : cases) {
    // PCB is found as Pcb. In the fourth case NEW matches nothing, so the lookup stops there and
    // Report.TXT is appended as given.
    dos_names::Resolved r = dos_names::resolve(c.name);
    EXPECT_EQ(r.dos_error, 0) << c.name;
    EXPECT_EQ(r.host, root + c.host) << c.name;
  }
}

TEST_F(DosNames, ExactMatchWinsOverOtherCase) {
  // Both spellings now exist. A search in any case takes the first in byte order, USERS, so the
  // lookup of users succeeds only because the exact name is tried first.
  std::ofstream(root + "/Pcb/USERS");
  EXPECT_EQ(dos_names::resolve("C:\\PCB\\USERS").host, root + "/Pcb/USERS");
  EXPECT_EQ(dos_names::resolve("C:\\PCB\\users").host, root + "/Pcb/users");
}

TEST_F(DosNames, NativeAndRelativePathsPassThroughWithBackslashesAsSeparators) {
  EXPECT_EQ(dos_names::resolve(root + "/Pcb/users").host, root + "/Pcb/users");
  EXPECT_EQ(dos_names::resolve(root + "/PCB/USERS").host, root + "/Pcb/users");
  EXPECT_EQ(dos_names::resolve(root + "/Pcb\\Work\\A.0").host, root + "/Pcb/Work/a.0");
  ASSERT_EQ(chdir(root.c_str()), 0);
  // A relative name is looked up from the current directory and stays relative: the result has no
  // root in front.
  EXPECT_EQ(dos_names::resolve("PCB\\WORK\\A.0").host, "Pcb/Work/a.0");
  EXPECT_EQ(dos_names::resolve("fresh.txt").host, "fresh.txt");
}

TEST_F(DosNames, UnmappedDriveIsPathNotFound) {
  // The missing variable is noticed before any path is built, which leaves host empty.
  dos_names::Resolved r = dos_names::resolve("Q:\\X");
  EXPECT_EQ(r.dos_error, 3);
  EXPECT_TRUE(r.host.empty());
}

TEST_F(DosNames, DeviceNamesNeverBecomeFiles) {
  // The directory, drive prefix, extension and final colon are dropped before the comparison, so
  // NUL.TXT is a device. In NUL\X the last component is X, so it is not.
  for (const char *name : {"NUL", "nul", "NUL:", "NUL.TXT", "C:\\PCB\\NUL", "con", "AUX",
                           "COM2:", "LPT1", "prn.doc", "Lpt3:"})
    EXPECT_TRUE(dos_names::is_device_name(name)) << name;
  for (const char *name : {"NULL", "LPT5", "COM", "CONFIG.SYS", "NUL\\X"})
    EXPECT_FALSE(dos_names::is_device_name(name)) << name;

  EXPECT_EQ(dos_names::resolve("C:\\PCB\\nul.out").host, "/dev/null");
  EXPECT_EQ(dos_names::resolve("COM1").dos_error, 5);
  EXPECT_EQ(dos_names::resolve("COM1").host, "");
}

TEST_F(DosNames, PrinterIsThePathInItsVariableOrNothing) {
  unsetenv("VELMORAN_LPT1");
  dos_names::Resolved none = dos_names::resolve("PRN");
  EXPECT_NE(none.dos_error, 0);
  EXPECT_TRUE(none.host.empty());

  setenv("VELMORAN_LPT1", (root + "/printer").c_str(), 1);
  setenv("VELMORAN_LPT2", "/dev/usb/lp0", 1);
  // PRN reads the same variable as LPT1 through its unit number, yet still reports itself as prn.
  dos_names::Resolved prn = dos_names::resolve("PRN");
  EXPECT_EQ(prn.host, root + "/printer");
  EXPECT_EQ(prn.device, dos_names::Device::prn);
  EXPECT_EQ(prn.unit, 1);
  dos_names::Resolved lpt2 = dos_names::resolve("LPT2:");
  EXPECT_EQ(lpt2.host, "/dev/usb/lp0");
  EXPECT_EQ(lpt2.device, dos_names::Device::lpt);
  EXPECT_EQ(lpt2.unit, 2);
}

TEST_F(DosNames, RootOfTheCurrentDriveIsTheMappedDriveHoldingTheCurrentDirectory) {
  // The current directory lies below C's mapped root, so a leading backslash means that root and
  // not the host's "/".
  ASSERT_EQ(chdir((root + "/Pcb/Work").c_str()), 0);
  EXPECT_EQ(dos_names::resolve("\\PCB\\USERS").host, root + "/Pcb/users");
}

} // namespace
