// A node's folder made from the board and cleaned after the call: its own settings and
// WORK, links to the board's shared files, and cleaning that never leaves the node.
#include "node/node_folder.h"

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScratchDir;

TEST(NodeFolder, NodeSettingsReachTheBoardsSharedFiles) {
  struct Case {
    std::string board;
    std::string node;
  };
  const Case cases[] = {
      {"BIOS\r\nWORK\r\nVELMORAN.USR\r\n10\r\n-5\r\nVELMORAN.LOG\r\nY\r\n",
       "BIOS\r\nWORK\r\n../../VELMORAN.USR\r\n10\r\n-5\r\n../../VELMORAN.LOG\r\nY\r\n"},
      // Empty lines take the door's defaults, found on the board; a short file is filled.
      {"BIOS\r\n\r\n\r\n",
       "BIOS\r\nWORK\r\n../../VELMORAN.USR\r\n\r\n\r\n../../VELMORAN.LOG\r\n\r\n"},
      // Absolute paths (host or DOS) stay; a shared WorkDir never does; LF lines and Ctrl-Z.
      {"BIOS\n/tmp/shared\n/srv/bbs/ACCT.USR\n0\n0\nC:\\LOGS\\V.LOG\nN\n\x1aJUNK\n",
       "BIOS\r\nWORK\r\n/srv/bbs/ACCT.USR\r\n0\r\n0\r\nC:\\LOGS\\V.LOG\r\nN\r\n"},
      {"BIOS\r\nWORK\r\ndata\\ACCT.USR\r\n", "BIOS\r\nWORK\r\n../../data\\ACCT.USR\r\n\r\n\r\n"
                                             "../../VELMORAN.LOG\r\n\r\n"},
  };
  for (const Case &c : cases) {
    std::string wrong;
    EXPECT_EQ(c.node, node_folder::node_config(c.board, wrong)) << c.board;
    EXPECT_EQ("", wrong);
  }
  // A relative path that "../../" would take past the 64 characters the door holds.
  std::string wrong;
  node_folder::node_config("BIOS\r\nW\r\n" + std::string(60, 'A') + "\r\n", wrong);
  EXPECT_NE(std::string::npos, wrong.find("line 3")) << wrong;
}

struct Board {
  ScratchDir scratch{"velm-node"};
  std::string door = scratch.path("door");
  std::string node1 = door + "/nodes/1";
  Board() {
    scratch.put("door/velmoran.cnf", "BIOS\r\nWORK\r\nVELMORAN.USR\r\n0\r\n-5\r\n\r\nN\r\n");
    scratch.put("door/VELMORAN.DB", "db");
    scratch.put("door/WELCOME", "hello");
    scratch.put("door/welcomeg", "hello in colour");
    scratch.put("door/NOTES.TXT", "the sysop's own");
    scratch.put("door/VELMSZ.BAT", "a leftover the door would write");
  }
};

TEST(NodeFolder, PrepareLinksTheBoardsReadOnlyFilesAndTheCallerLog) {
  Board b;
  fs::create_directories(b.node1);
  ASSERT_EQ("", node_folder::prepare(b.door, 1));
  EXPECT_EQ("../../VELMORAN.DB", fs::read_symlink(b.node1 + "/VELMORAN.DB").string());
  EXPECT_EQ("../../welcomeg", fs::read_symlink(b.node1 + "/welcomeg").string());
  EXPECT_EQ("hello", read_file(b.node1 + "/WELCOME"));
  // The caller log PCBOARD.DAT names for node 1 is the board's one CALLER, made here.
  EXPECT_EQ("../../CALLER", fs::read_symlink(b.node1 + "/CALLER1").string());
  EXPECT_TRUE(fs::is_regular_file(b.door + "/CALLER"));
  // What the door writes in its folder is never a link into the board.
  EXPECT_FALSE(fs::exists(fs::symlink_status(b.node1 + "/VELMSZ.BAT")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(b.node1 + "/NOTES.TXT")));
  EXPECT_TRUE(fs::is_directory(b.node1 + "/WORK"));
  EXPECT_EQ("BIOS\r\nWORK\r\n../../VELMORAN.USR\r\n0\r\n-5\r\n../../VELMORAN.LOG\r\nN\r\n",
            read_file(b.node1 + "/VELMORAN.CNF"));
  // A second prepare (a node whose program was killed) starts from a clean folder.
  test_support::write_file(b.node1 + "/PCBOARD.SYS", "old caller");
  ASSERT_EQ("", node_folder::prepare(b.door, 1));
  EXPECT_FALSE(fs::exists(b.node1 + "/PCBOARD.SYS"));
}

TEST(NodeFolder, CleaningRemovesOnlyTheNodesOwnFilesAndNeverFollowsALink) {
  Board b;
  ASSERT_EQ("", node_folder::prepare(b.door, 1));
  b.scratch.put("outside/precious", "keep me");
  b.scratch.put("outside/dir/also", "keep me too");
  const std::string outside = b.scratch.path("outside");
  // Planted links: in the node, in WORK, and WORK's files next to a link to a folder.
  fs::create_symlink(outside + "/precious", b.node1 + "/PCBOARD.SYS");
  fs::create_symlink(outside + "/dir", b.node1 + "/WORK/SUB");
  test_support::write_file(b.node1 + "/WORK/CAR1.ZIP", "report");
  test_support::write_file(b.node1 + "/$door.err", "for the sysop");
  fs::create_directory(b.node1 + "/kept-folder");
  node_folder::clean(b.door, 1);
  EXPECT_EQ("keep me", read_file(outside + "/precious"));
  EXPECT_EQ("keep me too", read_file(outside + "/dir/also"));
  EXPECT_EQ("hello", read_file(b.door + "/WELCOME"));
  std::vector<std::string> left;
  for (const auto &e : fs::directory_iterator(b.node1))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<std::string>{"$door.err", "WORK", "kept-folder"}), left);
  EXPECT_TRUE(fs::is_empty(b.node1 + "/WORK"));

  // WORK itself a link out of the node: the link goes, what it names stays.
  fs::remove(b.node1 + "/WORK");
  fs::create_directory_symlink(outside + "/dir", b.node1 + "/WORK");
  node_folder::clean(b.door, 1);
  EXPECT_EQ("keep me too", read_file(outside + "/dir/also"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(b.node1 + "/WORK")));
  // And prepare makes a real WORK again rather than entering the link.
  fs::create_directory_symlink(outside + "/dir", b.node1 + "/WORK");
  ASSERT_EQ("", node_folder::prepare(b.door, 1));
  EXPECT_FALSE(fs::is_symlink(b.node1 + "/WORK"));
  EXPECT_EQ("keep me too", read_file(outside + "/dir/also"));
}

TEST(NodeFolder, TheBoardsSysopFromItsPcboardDat) {
  Board b;
  EXPECT_EQ("", node_folder::board_sysop(b.door));
  b.scratch.put("door/pcboard.dat", "*** PCBoard Version 14.0 data file ***\r\nCAPTAIN NEMO\r\n");
  EXPECT_EQ("CAPTAIN NEMO", node_folder::board_sysop(b.door));
}

} // namespace
