// What `cmake --install` lays out and what `cpack -G DEB` packs: the programs, their man
// pages and the board template, no build path inside a program, and the installed door
// running a LOCAL call on a copy of the template up to the manufacturer list.
#include "tests/spine_board.h"

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace spine;

const std::string build_dir = VELMORAN_BUILD_DIR;
const std::string source_dir = VELMORAN_SOURCE_DIR;
const std::vector<std::string> programs = {"velmoran", "velmcmd", "velmoran-mkdb", "pcbconv",
                                           "velmedit"};

test_support::Outcome run(std::vector<std::string> argv, const std::string &cwd = "") {
  return test_support::run({.argv = std::move(argv),
                            .cwd = cwd,
                            .join_stderr = false,
                            .deadline = std::chrono::seconds(120)});
}

bool on_path(const std::string &program) {
  return run({"sh", "-c", "command -v " + program}).status == 0;
}

// The programs of this build, and velmoran-node when its folder is part of it.
std::vector<std::string> built_programs() {
  std::vector<std::string> all = programs;
  if (exists(build_dir + "/node/velmoran-node"))
    all.push_back("velmoran-node");
  return all;
}

// A LOCAL call of the installed door on a copy of the installed board template, COMSPEC
// at the installed velmcmd: Enter after the welcome, Q at the manufacturer list. Gives
// what the caller was shown (the debug log).
std::string local_call(const std::string &root, const std::string &bin, const std::string &share,
                       int &exit_code) {
  const std::string board = root + "/board";
  fs::copy(share + "/velmoran/board", board, fs::copy_options::recursive);
  write_all(board + "/keys", "\rQ\r");
  test_support::Outcome o = test_support::run(
      test_support::door_command({.args = {"VELMORAN.CNF", board, "LOCAL"},
                                  .dir = board,
                                  .keys = board + "/keys",
                                  .screen_dump = board + "/screen",
                                  .comspec = bin + "/velmcmd",
                                  .program = bin + "/velmoran",
                                  .env = {{"ZELDEBUG", "ON"}, {"TERM", "dumb"}}}));
  exit_code = o.status;
  return read_all(board + "/DEBUG.OUT") + o.output;
}

void expect_manufacturer_list(const std::string &shown) {
  EXPECT_TRUE(has(shown, "Please wait while I get the Manufacturer's List")) << shown;
  EXPECT_TRUE(has(shown, " The list of manufacturer's are:")) << shown;
  EXPECT_TRUE(has(shown, "Chevrolet")) << shown;
}

// One install into a scratch prefix for every test of the layout.
class Installed : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    scratch = new test_support::ScratchDir("velm-install");
    prefix = scratch->root + "/prefix";
    install = run({"cmake", "--install", build_dir, "--prefix", prefix});
  }
  static void TearDownTestSuite() {
    delete scratch;
    scratch = nullptr;
  }
  void SetUp() override { ASSERT_EQ(0, install.status) << install.output << install.error; }

  static test_support::ScratchDir *scratch;
  static std::string prefix;
  static test_support::Outcome install;
};
test_support::ScratchDir *Installed::scratch = nullptr;
std::string Installed::prefix;
test_support::Outcome Installed::install;

TEST_F(Installed, LaysOutProgramsManPagesAndTheBoardTemplate) {
  for (const std::string &p : built_programs()) {
    EXPECT_EQ(0, access((prefix + "/bin/" + p).c_str(), X_OK)) << p;
    EXPECT_TRUE(exists(prefix + "/share/man/man1/" + p + ".1.gz")) << p;
  }
  const std::string board = prefix + "/share/velmoran/board/";
  for (const char *f : {"PCBOARD.DAT", "USERS", "VELMORAN.CNF", "WELCOME", "WELCOMEG", "LOGOFF",
                        "LOGOFFG", "VELMORAN.DB", "db/Chevrolet/Camaro/Z28 2dr Coupe.txt"})
    EXPECT_TRUE(exists(board + f)) << f;
  EXPECT_TRUE(fs::is_directory(board + "WORK"));
  EXPECT_TRUE(fs::is_empty(board + "WORK"));
  // The database built from the tree beside it: the manufacturer list and an archive for
  // each of the nine manufacturers.
  test_support::Outcome listed = run({"unzip", "-Z1", board + "VELMORAN.DB"});
  EXPECT_EQ(0, listed.status) << listed.error;
  for (const char *member : {"A.0\n", "V.1\n", "V.9\n"})
    EXPECT_TRUE(has(listed.output, member)) << listed.output;
}

TEST_F(Installed, NoProgramHoldsAPathOfTheBuild) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's instrumentation names each object file for its reports; such a build is
  // for the tests, never installed on a board.
  GTEST_SKIP() << "a sanitizer build carries its object files' paths";
#endif
  for (const std::string &p : built_programs()) {
    const std::string bytes = read_all(prefix + "/bin/" + p);
    ASSERT_FALSE(bytes.empty()) << p;
    EXPECT_FALSE(has(bytes, source_dir)) << p << " names " << source_dir;
    EXPECT_FALSE(has(bytes, build_dir)) << p << " names " << build_dir;
  }
}

TEST_F(Installed, ManPagesRenderWithoutWarnings) {
  if (!on_path("man"))
    GTEST_SKIP() << "man is not installed";
  for (const std::string &p : built_programs()) {
    test_support::Outcome o = test_support::run(
        {.argv = {"man", "--warnings", "-l", prefix + "/share/man/man1/" + p + ".1.gz"},
         .env = {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}, {"MAN_KEEP_FORMATTING", ""}},
         .join_stderr = false});
    EXPECT_EQ(0, o.status) << p;
    EXPECT_EQ("", o.error) << p;
    for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION"})
      EXPECT_TRUE(has(o.output, section)) << p << " has no " << section;
  }
}

TEST_F(Installed, EveryProgramAnswersHelpAndVersion) {
  for (const std::string &p : built_programs()) {
    test_support::Outcome help = run({prefix + "/bin/" + p, "--help"});
    EXPECT_EQ(0, help.status) << p;
    EXPECT_TRUE(has(help.output, p)) << p << ":\n" << help.output;
    EXPECT_EQ("", help.error) << p;
    test_support::Outcome version = run({prefix + "/bin/" + p, "--version"});
    EXPECT_EQ(0, version.status) << p;
    EXPECT_EQ(p + " (Velmoran) 1.0.0\n", version.output) << p;
  }
  // The door's own usage path for a wrong command line stays: the fatal error's code.
  Board b;
  b.write_config(0, 0);
  DoorRun r = run_door(b, {.args = {"VELMORAN.CNF"}, .answers = {{"(15 second delay)", "\r"}}});
  EXPECT_EQ(99, r.exit_code);
  EXPECT_TRUE(has(r.screen, "Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]")) << r.screen;
}

TEST_F(Installed, TheDoorRunsALocalCallOnTheBoardTemplate) {
  int exit_code = -1;
  const std::string shown =
      local_call(scratch->root, prefix + "/bin", prefix + "/share", exit_code);
  EXPECT_EQ(0, exit_code) << shown;
  expect_manufacturer_list(shown);
}

TEST_F(Installed, WithoutComspecTheNoteNamesTheVelmcmdBesideTheDoor) {
  const std::string board = scratch->root + "/nocomspec";
  fs::copy(prefix + "/share/velmoran/board", board, fs::copy_options::recursive);
  write_all(board + "/keys", "\r");
  test_support::Command c = test_support::door_command({.args = {"VELMORAN.CNF", board, "LOCAL"},
                                                        .dir = board,
                                                        .keys = board + "/keys",
                                                        .program = prefix + "/bin/velmoran",
                                                        .unset = {"COMSPEC"}});
  c.join_stderr = false;
  test_support::Outcome o = test_support::run(c);
  EXPECT_EQ(1, o.status);
  EXPECT_TRUE(has(o.error, "velmoran: COMSPEC is not set: set COMSPEC to the door's command "
                           "interpreter velmcmd (COMSPEC=" +
                               prefix + "/bin/velmcmd)"))
      << o.error;
}

// The Debian package: made by cpack from this build, unpacked into a scratch root, its
// door runs a call on its board template; Depends holds lrzsz and the libraries; lintian
// finds no error (when it is installed).
TEST(DebianPackage, PacksWhatTheDoorNeedsAndLintianFindsNoError) {
  if (!on_path("cpack") || !on_path("dpkg-deb") || !on_path("dpkg-shlibdeps"))
    GTEST_SKIP() << "cpack, dpkg-deb or dpkg-shlibdeps (dpkg-dev) is not installed";
  test_support::ScratchDir scratch("velm-deb");
  const std::string out = scratch.root + "/out";
  test_support::Outcome made = run(
      {"cpack", "-G", "DEB", "--config", build_dir + "/CPackConfig.cmake", "-B", out}, build_dir);
  ASSERT_EQ(0, made.status) << made.output << made.error;
  std::string deb;
  for (const auto &e : fs::directory_iterator(out))
    if (e.path().extension() == ".deb")
      deb = e.path();
  ASSERT_FALSE(deb.empty()) << made.output;

  const std::string depends = run({"dpkg-deb", "-f", deb, "Depends"}).output;
  for (const char *needed : {"lrzsz", "libc6", "libncursesw6"})
    EXPECT_TRUE(has(depends, needed)) << depends;

  const std::string root = scratch.root + "/root";
  ASSERT_EQ(0, run({"dpkg-deb", "-x", deb, root}).status);
  for (const std::string &p : built_programs()) {
    EXPECT_TRUE(exists(root + "/usr/share/man/man1/" + p + ".1.gz")) << p;
    // Stripped: no symbol table left.
    EXPECT_FALSE(has(read_all(root + "/usr/bin/" + p), ".symtab")) << p;
  }
  EXPECT_TRUE(exists(root + "/usr/share/doc/velmoran/copyright"));
  EXPECT_TRUE(exists(root + "/usr/share/doc/velmoran/changelog.gz"));
  // The service names the program where the package puts it, not where a plain install
  // would have.
  EXPECT_TRUE(exists(root + "/usr/lib/systemd/system/velmoran.socket"));
  EXPECT_TRUE(has(read_all(root + "/usr/lib/systemd/system/velmoran@.service"),
                  "ExecStart=/usr/bin/velmoran-node "));
  int exit_code = -1;
  const std::string shown =
      local_call(scratch.root, root + "/usr/bin", root + "/usr/share", exit_code);
  EXPECT_EQ(0, exit_code) << shown;
  expect_manufacturer_list(shown);

  if (!on_path("lintian")) {
    std::printf("lintian is not installed: the package's lint check is skipped\n");
    return;
  }
  test_support::Outcome lint = run({"lintian", "--no-cfg", deb});
  std::istringstream lines(lint.output);
  for (std::string line; std::getline(lines, line);)
    EXPECT_NE(0u, line.rfind("E: ", 0)) << line;
}

} // namespace
