// Tests of the host directory services: listing, the same-file test, changing
// directory and the read-only test, on a small tree in a temporary directory.
#include "platform/dos/host_dir.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds a fresh tree for each test and checks the listing, same-file, change-directory and
// read-only calls against it. The tree holds one empty directory, a writable file, a file without
// write permission and a link to each of two entries, so links and their targets can be told
// apart. Paths are built from the scratch root, except in the listing test, which first enters
// that directory.
class HostDir : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running; with an empty root the paths
    // below would start at "/".
    ASSERT_FALSE(scratch.root.empty());
    dir = scratch.root;
    std::filesystem::create_directory(dir + "/SUB");
    std::ofstream(dir + "/a.txt") << "a";
    std::ofstream(dir + "/RO.TXT") << "r";
    chmod((dir + "/RO.TXT").c_str(), 0444);
    // The link targets are relative, so they resolve beside the link whatever the current
    // directory is.
    symlink("RO.TXT", (dir + "/link").c_str());
    symlink("SUB", (dir + "/sublink").c_str());
  }
  test_support::ScratchDir scratch{"velm-hostdir"};
  std::string dir;
};

TEST_F(HostDir, ListsEveryEntryButDotAndDotDot) {
  std::vector<std::string> names = host_dir::entry_names(dir);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"RO.TXT", "SUB", "a.txt", "link", "sublink"}), names);
  EXPECT_TRUE(host_dir::entry_names(dir + "/SUB").empty());
  EXPECT_TRUE(host_dir::entry_names(dir + "/missing").empty());
  // An empty, a missing and a non-directory path give the same empty list.
  EXPECT_TRUE(host_dir::entry_names(dir + "/a.txt").empty());
}

TEST_F(HostDir, SortedListingAndTheCurrentDirectory) {
  const std::vector<std::string> all{"RO.TXT", "SUB", "a.txt", "link", "sublink"};
  EXPECT_EQ(all, host_dir::list_names(dir));
  // The relative names below depend on this, and the change outlasts the test.
  ASSERT_TRUE(host_dir::change_dir(dir));
  EXPECT_EQ(all, host_dir::list_names(""));
  EXPECT_TRUE(host_dir::same_file(".", dir));
  EXPECT_TRUE(host_dir::same_file("link", "RO.TXT"));
  EXPECT_FALSE(host_dir::same_file("a.txt", "RO.TXT"));
  EXPECT_FALSE(host_dir::change_dir("a.txt"));
  EXPECT_FALSE(host_dir::change_dir("missing"));
  EXPECT_TRUE(host_dir::same_file(".", dir));
}

TEST_F(HostDir, SameDirectory) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {dir + "/SUB", dir + "/SUB/", true},
      {dir + "/SUB", dir + "/sublink", true},
      {dir + "/SUB", dir + "/SUB/..", false},
      {dir, dir + "/SUB/..", true},
      {dir + "/missing", dir + "/missing", false},
      {"", "", false},
      {"", ".", false},
  };
  // "" is not taken for "." here, unlike in list_names.
  for (const Case &c : cases)
    EXPECT_EQ(c.same, host_dir::same_directory(c.a, c.b)) << c.a << " / " << c.b;
}

TEST_F(HostDir, ReadOnlyFile) {
  struct Case {
    const char *name;
    bool read_only;
  } cases[] = {
      {"RO.TXT", true}, {"a.txt", false}, {"SUB", false}, {"link", false}, {"missing", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.read_only, host_dir::read_only_file(dir + "/" + c.name)) << c.name;
}

} // namespace
