// Tests of velmcmd through the real program: built-ins, redirection, programs on PATH,
// batch files, the command map, the sysop's shell, and lines that must run nothing more.
#include "shell/velmcmd_testing.h"

#include <gtest/gtest.h>

namespace {

using namespace velmcmd_testing;

// One row of a single-command table. The error text is not part of the expectation: it appears
// only in the message when the exit code is wrong.
struct LineCase {
  const char *what;
  std::map<std::string, std::string> files; // made before the run
  std::string line;
  int code;
  std::string out;                                         // standard output, exactly
  std::map<std::string, std::optional<std::string>> after; // nullopt: must not exist
};

// Each case gets a folder of its own, so a file left by one row cannot satisfy or spoil the next.
// EXPECT rather than ASSERT lets the remaining rows run after a failure, and the what text in each
// message tells which row it was.
void check_line_cases(const std::vector<LineCase> &cases) {
  for (const LineCase &c : cases) {
    TempDir dir;
    for (auto &[name, data] : c.files)
      write_file(dir / name, data);
    // The whole line is passed as one argument after /C. Standard error is captured apart from
    // standard output, so an error message never disturbs the exact comparison of out.
    Result r = velmcmd(c.line, {.cwd = dir.path});
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
    // Names are looked up with the host's exact spelling. On a case-sensitive file system this
    // also checks which spelling a command created: COPY sub\CAR1.ZIP *.* has to leave Car1.zip,
    // as the source is stored, not CAR1.ZIP as typed.
    for (auto &[name, data] : c.after) {
      if (data)
        EXPECT_EQ(read_file(dir / name), *data) << c.what << ": " << name;
      else
        EXPECT_FALSE(exists(dir / name)) << c.what << ": " << name;
    }
  }
}

// Rows that end in >NUL expect empty output because the redirection swallows the command's own
// report; their exit code and files carry the result. In "abc\x1Azzz" the hex escape stops at the
// first z, which is no hex digit; a letter from a to f there would become part of the escape.
TEST(Velmcmd, BuiltinsAndRedirection) {
  check_line_cases({
      {"echo keeps the spacing", {}, "ECHO Hello   world", 0, "Hello   world\n", {}},
      {"echo dot", {}, "ECHO.", 0, "\n", {}},
      {"echo to NUL shows nothing", {}, "echo hidden >nul", 0, "", {}},
      {"echo into a file", {}, "ECHO one>OUT.TXT", 0, "", {{"OUT.TXT", "one\n"}}},
      {"type stops at ctrl-z, any case",
       {{"README.txt", "abc\x1Azzz"}},
       "TYPE readme.TXT",
       0,
       "abc",
       {}},
      {"copy to *.* keeps the name",
       {{"sub/Car1.zip", "PK-data"}},
       "COPY sub\\CAR1.ZIP *.* >NUL",
       0,
       "",
       {{"Car1.zip", "PK-data"}}},
      {"copy into a directory",
       {{"a.txt", "A"}, {"d/x", ""}},
       "COPY A.TXT D",
       0,
       "        1 file(s) copied\n",
       {{"d/a.txt", "A"}}},
      {"copy of a missing file fails", {}, "COPY NONE.ZIP *.* >NUL", 1, "", {}},
      {"copy onto itself fails and keeps the file",
       {{"a.txt", "keep"}},
       "COPY A.TXT *.* >NUL",
       1,
       "",
       {{"a.txt", "keep"}}},
      {"del with wildcards",
       {{"x.tmp", ""}, {"y.TMP", ""}, {"z.txt", "z"}},
       "DEL *.tmp",
       0,
       "",
       {{"x.tmp", std::nullopt}, {"y.TMP", std::nullopt}, {"z.txt", "z"}}},
      {"del of nothing fails", {}, "ERASE *.tmp", 1, "", {}},
      {"ren",
       {{"a.txt", "A"}},
       "REN A.TXT B.TXT",
       0,
       "",
       {{"a.txt", std::nullopt}, {"B.TXT", "A"}}},
      {"ren never overwrites",
       {{"a.txt", "A"}, {"b.txt", "B"}},
       "REN a.txt B.TXT",
       1,
       "",
       {{"a.txt", "A"}, {"b.txt", "B"}}},
      {"input redirection", {{"in.txt", "piped\n"}}, "cat <IN.TXT", 0, "piped\n", {}},
      {"a program on PATH gets its words", {}, "printf [%s] \"a b\" c", 0, "[a b][c]", {}},
      {"exit code", {}, "EXIT 7", 7, "", {}},
      {"unknown command", {}, "NOSUCHCMD x", 1, "", {}},
      {"redirection to a missing directory fails", {}, "ECHO x >NODIR\\OUT.TXT", 1, "", {}},
  });
}

TEST(Velmcmd, TakesTheLineAsTheDoorPassesIt) {
  // The door splits its argument text on blanks; the words are joined again.
  EXPECT_EQ(run({velmcmd_path(), "/C", "ECHO", "a", "b"}).out, "a b\n");
  // A redirection that arrives as a word of its own must still act as one once the words are
  // joined, and the switch is accepted in lower case.
  EXPECT_EQ(run({velmcmd_path(), "/c", "ECHO", "hidden", ">NUL"}).out, "");
  // The command may be stuck to the switch: /CECHO and glued together make the line ECHO glued.
  EXPECT_EQ(run({velmcmd_path(), "/CECHO", "glued"}).out, "glued\n");
  EXPECT_EQ(run({velmcmd_path(), "ECHO", "x"}).code, 1); // no /C: usage
}

// The table above checks only the exit code of an unknown command; here the exact text is pinned
// too, and that it goes to standard error.
TEST(Velmcmd, UnknownCommandSaysSo) {
  Result r = velmcmd("NOSUCHCMD");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Bad command or file name\n");
}

// Texts from data end up on these lines (file names from the database): nothing in
// them may start a second command.
TEST(Velmcmd, ShellCharactersArePlain) {
  // Read by a POSIX shell, each of these lines would run touch and leave a file named pwned. They
  // cover built-ins, the archive and transfer commands and an ordinary program, so each way of
  // handling a line meets such characters.
  const char *lines[] = {
      "true; touch pwned",
      "true && touch pwned",
      "true | touch pwned",
      "true `touch pwned`",
      "true $(touch pwned)",
      "ECHO x & touch pwned",
      "COPY a;touch pwned b",
      "TYPE \"$(touch pwned)\"",
      "PKZIP -A o.zip x;touch pwned",
      "PKUNZIP -O o.zip a|touch pwned",
      "DSZ sz x;touch pwned",
  };
  // The exit code is ignored on purpose, since several of these lines may fail for reasons of
  // their own, such as a missing file. Only the absence of pwned counts.
  for (const char *line : lines) {
    TempDir dir;
    velmcmd(line, {.cwd = dir.path});
    EXPECT_FALSE(exists(dir / "pwned")) << line;
  }
  // The same characters must also survive unchanged: ECHO prints them as text instead of dropping
  // or acting on them.
  TempDir dir;
  Result r = velmcmd("ECHO a;b & c | d `e` $(f)", {.cwd = dir.path});
  EXPECT_EQ(r.out, "a;b & c | d `e` $(f)\n");
}

struct BatchCase {
  const char *what;
  std::string batch; // VELMSZ.BAT (stored as velmsz.bat)
  std::string line;
  int code;
  std::string out;
};

// The first row gives 1 because ECHO and REM after false leave its exit code alone; in the second,
// true sets it back to 0. Lines carry @ because echoing starts switched on and would add the
// prompt and command to the output. In the third row %0 is the name as typed, 100%% becomes 100%,
// and the unset NOPE becomes nothing.
TEST(Velmcmd, BatchFiles) {
  const BatchCase cases[] = {
      {"the last program's failure is the exit code",
       "@ECHO OFF\r\nfalse\r\nECHO done\r\nREM nothing\r\nECHO ON\r\n", "VELMSZ.BAT", 1, "done\n"},
      {"a later success wins", "@false\r\n@true\r\n@ECHO ok\r\n", "velmsz", 0, "ok\n"},
      {"parameters, %% and variables", "@ECHO %0 %1 %2 100%% %velm_test% [%NOPE%]\r\n",
       "VELMSZ.BAT one two", 0, "VELMSZ.BAT one two 100% yes []\n"},
      {"exit ends the batch", "@EXIT 3\r\n@ECHO not here\r\n", "VELMSZ", 3, ""},
      {"set then use", "@SET COLOUR=red\r\n@ECHO %COLOUR%\r\n", "VELMSZ", 0, "red\n"},
      {"append redirection", "@ECHO one>LOG.TXT\r\n@ECHO two>>LOG.TXT\r\n@TYPE LOG.TXT\r\n",
       "VELMSZ", 0, "one\ntwo\n"},
      {"ctrl-z ends the file", "@ECHO a\r\n\x1A@ECHO b\r\n", "VELMSZ", 0, "a\n"},
      {"labels are skipped", ":top\r\n@ECHO x\r\n", "VELMSZ", 0, "x\n"},
  };
  for (const BatchCase &c : cases) {
    TempDir dir;
    // The file is stored in lower case while the lines call it VELMSZ.BAT, velmsz or VELMSZ, so
    // each row also needs a lookup that ignores case and, where it is missing, supplies the
    // extension.
    write_file(dir / "velmsz.bat", c.batch);
    // VELM_TEST is set in upper case and read as %velm_test%, so variable names must match in
    // either case.
    Result r = velmcmd(c.line, {.cwd = dir.path, .env = {{"VELM_TEST", "yes"}}});
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

// An echoed line is preceded by an empty line and the prompt. ECHO OFF is itself still shown, as
// it takes effect only for the lines after it, while @ hides just its own line.
TEST(Velmcmd, BatchEchoShowsPromptAndCommand) {
  TempDir dir;
  write_file(dir / "T.BAT", "REM shown\r\n@REM hidden\r\nECHO OFF\r\nREM not shown\r\n");
  Result r = velmcmd("T", {.cwd = dir.path});
  // The temporary folder may be reached through a symbolic link; the prompt is expected to show
  // the resolved path, so the expectation is resolved as well.
  std::string cwd = std::filesystem::canonical(dir.path).string();
  EXPECT_EQ(r.out, "\n" + cwd + ">REM shown\n\n" + cwd + ">ECHO OFF\n");
}

// Control does not come back to A.BAT after B has run, so its second line must print nothing. The
// parameter x reaches the second batch file as its %1.
TEST(Velmcmd, BatchNamedInABatchTakesItsPlace) {
  TempDir dir;
  write_file(dir / "A.BAT", "@B x\r\n@ECHO not reached\r\n");
  write_file(dir / "b.bat", "@ECHO in b %1\r\n");
  EXPECT_EQ(velmcmd("A", {.cwd = dir.path}).out, "in b x\n");
}

TEST(Velmcmd, BatchOnPathAndCdInsideIt) {
  TempDir dir;
  // CD has to last for the following lines: F.TXT exists only in work/sub, not in the folder where
  // the run starts.
  write_file(dir / "bin/Tool.Bat", "@CD sub\r\n@TYPE F.TXT\r\n");
  write_file(dir / "work/sub/f.txt", "found\n");
  Result r = velmcmd(
      "TOOL", {.cwd = dir / "work", .env = {{"PATH", dir / "bin" + ":" + std::getenv("PATH")}}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "found\n");
}

TEST(Velmcmd, CommandMapReplacesACommand) {
  TempDir dir;
  Options o{.cwd = dir.path, .env = {{"VELMCMD_MAP_PKUNZIP", "printf \"<%s>\""}}};
  Result r = velmcmd("PKUNZIP -O VELMORAN.DB A.0 WORK\\", o);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "<-O><VELMORAN.DB><A.0><WORK\\>");
  // Without the map the built-in answers (the archive is missing: code 9).
  EXPECT_EQ(velmcmd("PKUNZIP -O VELMORAN.DB A.0 WORK\\", {.cwd = dir.path}).code, 9);
}

TEST(Velmcmd, NoArgumentsRunsTheSysopsShell) {
  // A shell of the sysop's own that is not /bin/sh, so that taking $SHELL shows.
  TempDir dir;
  // The script prints a line of its own and then becomes /bin/sh, which goes on to read the
  // commands from standard input. That first line proves $SHELL was used and not the fallback.
  write_file(dir / "mysh", "#!/bin/sh\necho \"my shell $0\"\nexec /bin/sh\n");
  std::filesystem::permissions(dir / "mysh", std::filesystem::perms::owner_all);
  Result r =
      run({velmcmd_path()}, {.env = {{"SHELL", dir / "mysh"}}, .input = "echo from-sh; exit 4\n"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "my shell " + dir / "mysh" + "\nfrom-sh\n");
  // nullopt removes SHELL from the environment, which leads to the /bin/sh fallback.
  r = run({velmcmd_path()}, {.env = {{"SHELL", std::nullopt}}, .input = "exit 5\n"});
  EXPECT_EQ(r.code, 5);
}

// The door tells the sysop "Type EXIT to return": the word works in bash and sh, the
// sysop's own start-up file is still read, and velmcmd's start-up file is gone afterwards.
TEST(Velmcmd, ExitInUpperCaseReturnsFromTheSysopsShell) {
  for (const char *shell : {"/bin/sh", "/bin/bash"}) {
    if (!exists(shell))
      continue;
    // TMPDIR points at a folder used for nothing else, so a start-up file left behind is seen by
    // the emptiness check below. The home folder is separate to keep its two files out of that
    // check.
    TempDir tmp, home;
    write_file(home / ".bashrc", "OWN=bashrc\n");
    write_file(home / "env.sh", "OWN=envfile\n");
    // OWN gets a different value in each start-up file, so the first line of output tells which
    // one was read. The last input line must never run, because EXIT 6 has already ended the
    // shell.
    Result r = run({velmcmd_path()}, {.env = {{"SHELL", shell},
                                              {"TMPDIR", tmp.path},
                                              {"HOME", home.path},
                                              {"ENV", home / "env.sh"}},
                                      .input = "echo \"own=$OWN\"\nEXIT 6\necho not-here\n"});
    EXPECT_EQ(r.code, 6) << shell << ": " << r.err;
    EXPECT_EQ(r.out, std::string("own=") +
                         (std::string(shell) == "/bin/bash" ? "bashrc" : "envfile") + "\n")
        << shell;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << shell;
  }
}

} // namespace
