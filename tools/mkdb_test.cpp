// Tests of velmoran-mkdb: the program is run on small trees and its archives are
// read back with Info-ZIP's unzip, an independent reader.
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;

// Runs a program to its end. The tests look in `output` both for the summary, which goes to
// standard output, and for warnings and errors, which go to standard error.
Outcome run(std::vector<std::string> argv, const std::string &cwd = "") {
  return test_support::run({.argv = std::move(argv), .cwd = cwd});
}

// GoogleTest makes a new fixture for each test, so each has its own scratch folder, with source
// trees usually under `src` and the database at `db`. The tool runs as a separate process, and
// what it leaves on disk is then read with unzip or directly.
class MkdbTest : public ::testing::Test {
protected:
  // A failed ASSERT here keeps the test body from running, so no test works with paths built on an
  // empty root.
  void SetUp() override {
    ASSERT_FALSE(scratch.root.empty());
    dir = scratch.root;
    src = dir / "src";
    db = dir / "VELMORAN.DB";
  }
  // Binary mode keeps CR, LF and Ctrl-Z as given, since many tests are about exactly these bytes.
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // a program reads it.
  void write(const fs::path &relative, const std::string &content) {
    const fs::path p = dir / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  Outcome mkdb(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(VELMORAN_BUILD_DIR) + "/tools/velmoran-mkdb");
    return run(args);
  }
  Outcome build() { return mkdb({"-o", db, src}); }

  // The member names of an archive, in archive order.
  std::vector<std::string> members(const fs::path &archive) {
    // unzip -Z1 prints the bare names, one on each line.
    std::istringstream lines(run({"unzip", "-Z1", archive}).output);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
      names.push_back(line);
    return names;
  }
  // unzip -p writes the member's bytes without converting line ends, so CR LF and Ctrl-Z can be
  // compared exactly.
  std::string member(const fs::path &archive, const std::string &name) {
    return run({"unzip", "-p", archive, name}).output;
  }
  // Takes a model archive out of the database so that unzip can read into it.
  fs::path inner(const std::string &name) {
    const fs::path p = dir / ("inner-" + name);
    std::ofstream(p, std::ios::binary) << member(db, name);
    return p;
  }

  // Every list and style member of a database, the model archives' as "V.m/NAME".
  std::map<std::string, std::string> all_members(const fs::path &database) {
    std::map<std::string, std::string> all;
    for (const std::string &name : members(database)) {
      // The prefix tells the nested model archives from A.0, which is the only other member a
      // database has at this level.
      if (name.rfind("V.", 0) != 0) {
        all[name] = member(database, name);
        continue;
      }
      // The database's own name is part of the file name, so V.1 of first.db and V.1 of second.db
      // do not overwrite each other.
      const fs::path v = dir / ("inner-of-" + database.filename().string() + "-" + name);
      std::ofstream(v, std::ios::binary) << member(database, name);
      for (const std::string &inner_name : members(v))
        all[name + "/" + inner_name] = member(v, inner_name);
    }
    // Being a map, the result compares names and bytes but not the order of the members; the tests
    // that care about order use members().
    return all;
  }
  // Every file below a folder, by its path there.
  static std::vector<std::string> tree_files(const fs::path &root) {
    // Folders are listed too, as "Zeta/A" beside "Zeta/A/X.txt". The iterator gives entries in no
    // set order, so they are sorted to be compared with a fixed list.
    std::vector<std::string> files;
    for (const auto &f : fs::recursive_directory_iterator(root))
      files.push_back(fs::relative(f.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  test_support::ScratchDir scratch{"velmoran-mkdb"};
  fs::path dir, src, db;
};

// Covers numbering, member order, code page and line ends in one build. Alfa Romeo sorts before
// Chevrolet and so becomes manufacturer 1, and Blazer before Camaro, which makes the Camaro model
// 2 of manufacturer 2.
TEST_F(MkdbTest, TreeBecomesNestedArchivesInCodePage437) {
  write("src/Chevrolet/Camaro/Z28 2dr Coupe.txt", "CAMARO Z28\n****\nV8 engine\n");
  write("src/Chevrolet/Camaro/Base 2dr Coupe.txt", "CAMARO\r\n****\r\nV6 engine\r\n");
  // The last line has no end of its own, so the CR LF expected after the dashes must come from the
  // conversion.
  write("src/Chevrolet/Blazer/LS 4dr 4WD.txt",
        "BLAZER\n****\nCaf\xC3\xA9 tan cloth\n-------------");
  write("src/Alfa Romeo/164/L 4dr Sedan.txt", "ALFA ROMEO 164 L\n****\nABS\n");

  const Outcome r = build();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("2 manufacturers, 3 models, 4 styles"), std::string::npos) << r.output;
  EXPECT_EQ(run({"unzip", "-tq", db}).status, 0);
  EXPECT_EQ(members(db), (std::vector<std::string>{"A.0", "V.1", "V.2"}));
  EXPECT_EQ(member(db, "A.0"), "Alfa Romeo\r\nChevrolet\r\n");

  const fs::path v2 = inner("V.2");
  EXPECT_EQ(run({"unzip", "-tq", v2}).status, 0);
  // Each style list is followed directly by its style files, so the names are not in sorted order:
  // M1S1.2 comes before C2.2.
  EXPECT_EQ(members(v2),
            (std::vector<std::string>{"B.2", "C1.2", "M1S1.2", "C2.2", "M2S1.2", "M2S2.2"}));
  EXPECT_EQ(member(v2, "B.2"), "Blazer\r\nCamaro\r\n");
  EXPECT_EQ(member(v2, "C2.2"), "Base 2dr Coupe\r\nZ28 2dr Coupe\r\n");
  // UTF-8 becomes code page 437 (e acute is 82h); every line, the last too, ends in CR LF.
  EXPECT_EQ(member(v2, "M1S1.2"), "BLAZER\r\n****\r\nCaf\x82 tan cloth\r\n-------------\r\n");
  EXPECT_EQ(member(v2, "M2S2.2"), "CAMARO Z28\r\n****\r\nV8 engine\r\n");
  EXPECT_EQ(member(inner("V.1"), "M1S1.1"), "ALFA ROMEO 164 L\r\n****\r\nABS\r\n");
}

// The order file has a '#' line, an empty line and a name with no folder, none of which may become
// an entry. Buick is not named in it and so follows the named ones. Both mismatches are warnings,
// hence status 0.
TEST_F(MkdbTest, OrderFileSetsTheListOrderAndReportsWhatItMisses) {
  for (const char *maker : {"Buick", "Cadillac", "Acura"})
    write(std::string("src/") + maker + "/M/S.txt", "****\n");
  write("src/ORDER", "# best sellers first\nCadillac\n\nAcura\nPontiac\n");

  const Outcome r = build();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(member(db, "A.0"), "Cadillac\r\nAcura\r\nBuick\r\n");
  EXPECT_NE(r.output.find("\"Pontiac\", which is not there"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("placed after the named entries: \"Buick\""), std::string::npos)
      << r.output;
  // Four members are A.0 and one model archive for each of the three makers.
  EXPECT_EQ(members(db).size(), 4u) << "the order file itself is not a manufacturer";
}

// Three breaches, three warnings: a name of 85 characters, a list of 101 styles and a file that is
// not .txt. Ford sorts before the row of X, so the long name is entry 2 of A.0 and Ford's archive
// is V.1.
TEST_F(MkdbTest, WarnsAboutWhatTheDoorCannotReadButStillBuilds) {
  const std::string long_name(85, 'X');
  write("src/" + long_name + "/Model/Style.txt", "****\n");
  // The numbers 1001 to 1101 all have four digits, so alphabetical order is also numerical order
  // and S1101 is the one entry beyond the hundredth.
  for (int s = 1; s <= 101; ++s)
    write("src/Ford/Escort/S" + std::to_string(1000 + s) + ".txt", "****\n");
  write("src/Ford/Escort/notes.doc", "not a style");

  const Outcome r = build();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("entry 2 \"" + long_name +
                          "\" has 85 characters; the door reads only the first 80"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find(
                "Ford/Escort: style list: 101 entries; the door shows only the first 100, so these "
                "cannot be chosen: \"S1101\""),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("notes.doc: ignored"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("3 warning(s)"), std::string::npos) << r.output;
  // Each entry is five characters and CR LF, 7 bytes, so 101 entries make 707: the entry the door
  // cannot show is still written to the list.
  EXPECT_EQ(member(inner("V.1"), "C1.1").size(), 101u * 7);
}

// Two faults in different manufacturers must both be named in one run, although the rest of the
// tree is good. The database already at the output path must keep its content.
TEST_F(MkdbTest, ErrorsLeaveAnEarlierDatabaseAlone) {
  write("VELMORAN.DB", "earlier");
  write("src/Ford/Escort/LX.txt", "****\n");
  fs::create_directories(src / "Ford" / "Probe"); // a model without styles
  fs::create_directories(src / "Mazda");          // a manufacturer without models

  const Outcome r = build();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Ford/Probe: no style files (.txt)"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Mazda: no model folders"), std::string::npos) << r.output;
  std::ifstream in(db, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");

  // A folder that does not exist is an error of the source, status 1, and not a wrong command
  // line, which would give 2.
  const Outcome missing = mkdb({dir / "nowhere"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("not a folder"), std::string::npos) << missing.output;
}

// A write that fails partway (the file size limit reached) leaves the earlier database
// as it was and nothing beside it.
TEST_F(MkdbTest, AFailedWriteLeavesAnEarlierDatabaseAlone) {
  write("VELMORAN.DB", "earlier");
  // The seed is fixed, so each run gets the same text. Random letters hold about 4.7 bits each, so
  // 200000 of them cannot be packed into much less than 117 KB, far above the limit set below.
  std::mt19937 random(7);
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += char('a' + random() % 26);
  write("src/Ford/Escort/LX.txt", "****\n" + text);
  // With XFSZ ignored, a write past the limit fails with an error instead of killing the process,
  // and exec keeps both the limit and the ignored signal for the tool. The limit of 32 blocks is
  // at most 32 KiB, whether the shell counts 512 or 1024 bytes to a block. The words after the
  // script become $0, $1 and $2.
  const Outcome r =
      run({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 32; exec \"$0\" -q -o \"$1\" \"$2\"",
           std::string(VELMORAN_BUILD_DIR) + "/tools/velmoran-mkdb", db, src});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("VELMORAN.DB.partial: cannot be written"), std::string::npos) << r.output;
  std::ifstream in(db, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
  EXPECT_FALSE(fs::exists(dir / "VELMORAN.DB.partial"));
}

// A FIFO stands in for a device: it gets the database as it is, and nothing is made
// beside it. A link is followed: the file it names is replaced, the link stays.
TEST_F(MkdbTest, AFifoOutputIsWrittenAndALinkIsKept) {
  write("src/Ford/Escort/LX.txt", "****\n");
  const fs::path fifo = dir / "out" / "fifo";
  fs::create_directories(fifo.parent_path());
  ASSERT_EQ(run({"mkfifo", fifo}).status, 0);
  // The reader has to run first: opening a FIFO for writing waits until some process has it open
  // for reading.
  test_support::Process reader = test_support::start({.argv = {"cat", fifo}});
  const Outcome r = mkdb({"-q", "-o", fifo, src});
  EXPECT_EQ(r.status, 0) << r.output;
  const Outcome copied = test_support::finish(reader);
  EXPECT_EQ(copied.status, 0);
  test_support::write_file(dir / "copy.db", copied.output);
  // symlink_status looks at the path itself, so this shows that the FIFO was not replaced by a
  // regular file. The count after it shows that its folder holds nothing else, such as a .partial
  // file.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_EQ(std::distance(fs::directory_iterator(fifo.parent_path()), {}), 1);
  EXPECT_EQ(members(dir / "copy.db"), (std::vector<std::string>{"A.0", "V.1"}));

  write("real/VELMORAN.DB", "earlier");
  fs::create_symlink(dir / "real" / "VELMORAN.DB", db);
  ASSERT_EQ(build().status, 0);
  // The path must still be a link, while the file it points to holds the new database instead of
  // "earlier".
  EXPECT_TRUE(fs::is_symlink(db));
  EXPECT_EQ(members(dir / "real" / "VELMORAN.DB"), (std::vector<std::string>{"A.0", "V.1"}));
}

// Each case gives the arguments, the exit code and a text that has to appear somewhere in the
// output. None of them gets as far as reading a folder, so the names in them need not exist.
TEST_F(MkdbTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string shows;
  } cases[] = {
      {{}, 2, "no folder given"},
      {{"--bogus", "x"}, 2, "unknown option \"--bogus\""},
      {{"a", "b"}, 2, "one folder only"},
      {{"-o"}, 2, "-o needs a value"},
      {{"--help"}, 0, "Usage: velmoran-mkdb"},
      {{"--help"}, 0, "--unpack DATABASE DIR"},
      {{"--version"}, 0, "velmoran-mkdb (Velmoran) 1.0.0\n"},
      {{"--unpack", "db"}, 2, "no folder given"},
      {{"--unpack", "db", "--repack", "dir"}, 2, "--unpack and --repack do not go together"},
  };
  for (const Case &c : cases) {
    const Outcome r = mkdb(c.args);
    EXPECT_EQ(r.status, c.status) << c.shows;
    EXPECT_NE(r.output.find(c.shows), std::string::npos) << c.shows << "\n" << r.output;
  }
}

// Four styles are far below the 500 at which progress shows by itself, so the line appears only
// because it is asked for. After the last one 4 * 10 / 4 gives 10 tenths, printed as 100%.
TEST_F(MkdbTest, ProgressAndQuiet) {
  for (int s = 1; s <= 4; ++s)
    write("src/Ford/Escort/S" + std::to_string(s) + ".txt", "****\n");
  const Outcome shown = mkdb({"--progress", "-o", db, src});
  EXPECT_NE(shown.output.find("100% (4 of 4 styles, Ford)"), std::string::npos) << shown.output;
  const Outcome quiet = mkdb({"-q", "-o", db, src});
  EXPECT_EQ(quiet.status, 0);
  // The tree gives no warnings, so with -q nothing at all may be printed; a warning would still
  // show.
  EXPECT_EQ(quiet.output, "");
}

TEST_F(MkdbTest, RepackStoresListFilesAndReadyArchivesUnchanged) {
  // Manufacturer 1 as loose files (lower-case names, as another unpacker leaves
  // them), manufacturer 2 as a ready archive made by Info-ZIP.
  write("lists/a.0", "Alfa Romeo\r\nChevrolet\r\n\x1A");
  write("lists/b.1", "164\r\n");
  write("lists/c1.1", "L 4dr Sedan\r\n");
  write("lists/m1s1.1", "ALFA\r\n****\r\nABS\r\n\x1A");
  write("v2/B.2", "Camaro\r\n");
  write("v2/C1.2", "Z28\r\n");
  write("v2/M1S1.2", "Z28\r\n****\r\n");
  // Run inside v2 so that the members get bare names. The ".2" counts as an extension, which keeps
  // zip from adding ".zip" to the name.
  ASSERT_EQ(run({"zip", "-q", "../lists/V.2", "B.2", "C1.2", "M1S1.2"}, dir / "v2").status, 0);
  write("lists/README", "notes");

  const Outcome r = mkdb({"--repack", "-o", db, dir / "lists"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("2 manufacturers, 2 models, 2 styles"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("README: ignored"), std::string::npos) << r.output;
  EXPECT_EQ(members(db), (std::vector<std::string>{"A.0", "V.1", "V.2"}));
  EXPECT_EQ(member(db, "A.0"), "Alfa Romeo\r\nChevrolet\r\n\x1A");
  const fs::path v1 = inner("V.1");
  EXPECT_EQ(members(v1), (std::vector<std::string>{"B.1", "C1.1", "M1S1.1"}));
  EXPECT_EQ(member(v1, "M1S1.1"), "ALFA\r\n****\r\nABS\r\n\x1A");
  std::ifstream given(dir / "lists" / "V.2", std::ios::binary);
  // The ready archive has to come out byte for byte, not merely with the same members, so it is
  // compared with the file as a whole.
  EXPECT_EQ(member(db, "V.2"), std::string(std::istreambuf_iterator<char>(given), {}));
}

// Escort lists two styles but has only the first file, and Probe, model 2, has no style list. Both
// gaps must be reported in one run, and no database may appear.
TEST_F(MkdbTest, RepackRefusesAListWhoseFilesAreMissing) {
  write("lists/A.0", "Ford\r\n");
  write("lists/B.1", "Escort\r\nProbe\r\n");
  write("lists/C1.1", "LX\r\nGT\r\n");
  write("lists/M1S1.1", "****\r\n");
  const Outcome r = mkdb({"--repack", "-o", db, dir / "lists"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("M1S2.1 (the style GT) is missing"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("C2.1 (the style list of Ford Probe) is missing"), std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(db));
}

// An unpacked database builds again into the same members: the sample database, and a
// small one whose lists are out of name order and whose texts need code page 437.
TEST_F(MkdbTest, UnpackedTreeRebuildsTheSameMembers) {
  // This tree needs an ORDER file at each of its three levels, a character outside ASCII in its
  // texts, and both kinds of line end.
  write("small/Zeta/B/Z.txt", "Z\r\n****\r\nCaf\xC3\xA9\ttan\r\n");
  write("small/Zeta/B/A.txt", "A\n****\n\xC2\xBD ton\n");
  write("small/Zeta/A/X.txt", "****\n");
  write("small/Alpha/M/S.txt", "****\n");
  write("small/ORDER", "Zeta\nAlpha\n");
  write("small/Zeta/ORDER", "B\nA\n");
  write("small/Zeta/B/ORDER", "Z\nA\n");
  for (const fs::path &source :
       {fs::path(VELMORAN_SOURCE_DIR) / "tools" / "sample" / "db", dir / "small"}) {
    const fs::path first = dir / "first.db", tree = dir / "tree", second = dir / "second.db";
    // The first round leaves a tree here, and --unpack refuses a folder that is not empty.
    fs::remove_all(tree);
    ASSERT_EQ(mkdb({"-q", "-o", first, source}).status, 0) << source;
    const Outcome unpacked = mkdb({"--unpack", first, tree});
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    // The first database was made by the builder itself, so unpacking has nothing to report as
    // changed. A warning here, or in the rebuild below, would mean the round trip is not exact.
    EXPECT_EQ(unpacked.output.find("warning"), std::string::npos) << unpacked.output;
    const Outcome rebuilt = mkdb({"-o", second, tree});
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.output;
    EXPECT_EQ(rebuilt.output.find("warning"), std::string::npos) << rebuilt.output;
    const auto before = all_members(first), after = all_members(second);
    // Guards against two nearly empty maps comparing equal. The small tree alone gives 10: A.0,
    // six members in V.1 and three in V.2.
    EXPECT_GT(before.size(), 4u);
    EXPECT_EQ(before, after) << source;
  }
  // The small tree's texts come out as UTF-8, its orders as ORDER files.
  std::ifstream text(dir / "tree" / "Zeta" / "B" / "Z.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}),
            "Z\r\n****\r\nCaf\xC3\xA9\ttan\r\n");
  // ORDER files appear only where a list is out of name order: the top folder, Zeta and Zeta/B.
  // Alpha, with a single model, has none.
  EXPECT_EQ(tree_files(dir / "tree"),
            (std::vector<std::string>{"Alpha", "Alpha/M", "Alpha/M/S.txt", "ORDER", "Zeta",
                                      "Zeta/A", "Zeta/A/X.txt", "Zeta/B", "Zeta/B/A.txt",
                                      "Zeta/B/ORDER", "Zeta/B/Z.txt", "Zeta/ORDER"}));
}

// A database made elsewhere, with names no file may have: the unpack is refused, naming
// the entry, and nothing at all is written, inside the folder or beside it.
TEST_F(MkdbTest, UnpackRefusesUnsafeNamesAndWritesNothing) {
  // `names` is the text the refusal has to contain. The '#' case is tied to the ORDER file: Z
  // before #1 is not name order, so an ORDER file would be needed, and there a line beginning with
  // '#' is not read as a name.
  struct Case {
    std::string makers, styles, names;
  } cases[] = {
      {"../x\r\n", "LX\r\n",
       "A.0: entry 1 \"../x\" cannot be written as a file name: it holds a '/'"},
      {"Ford\r\n", "LX\r\n../x\r\n",
       "entry 2 \"../x\" cannot be written as a file name: it holds a '/'"},
      {"..\r\n", "LX\r\n",
       "entry 1 \"..\" cannot be written as a file name: it names a folder itself"},
      {"Ford\r\n", "LX\r\n\r\n", "entry 2 \"\" cannot be written as a file name: it is empty"},
      {"Ford\r\n", "A\x01\r\n", "it holds a control character"},
      {"Ford\r\n", "LX\r\nLX\r\n",
       "entry 2 \"LX\" cannot be written as a file name: the list holds it twice"},
      {"Ford\r\n", "Z\r\n#1\r\n",
       "entry 2 \"#1\" cannot be written as a file name: it begins with '#'"},
  };
  for (const Case &c : cases) {
    // `jail` does not exist beforehand and lies above the target, so it shows both a folder made
    // too early and a maker "../x" written beside the tree.
    const fs::path parts = dir / "parts", out = dir / "jail" / "tree";
    fs::remove_all(parts);
    fs::remove_all(dir / "jail");
    write("parts/A.0", c.makers);
    write("parts/inner/B.1", "Escort\r\n");
    write("parts/inner/C1.1", c.styles);
    // Both style files are made in every case, even for a list of one entry, so a missing file can
    // never be the cause of the refusal.
    for (int s = 1; s <= 2; ++s)
      write("parts/inner/M1S" + std::to_string(s) + ".1", "****\r\n");
    ASSERT_EQ(
        run({"zip", "-q", "../V.1", "B.1", "C1.1", "M1S1.1", "M1S2.1"}, parts / "inner").status, 0);
    // zip adds to an archive that already exists, so the database of the case before has to go
    // first.
    fs::remove(db);
    ASSERT_EQ(run({"zip", "-q", db, "A.0", "V.1"}, parts).status, 0);

    const Outcome r = mkdb({"--unpack", db, out});
    EXPECT_EQ(r.status, 1) << c.names;
    EXPECT_NE(r.output.find(c.names), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("nothing written"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "jail")) << c.names;
  }
}

// Three targets are tried: a folder with a file in it, which must keep its content, a path that is
// itself a file, and an existing empty folder, which is accepted.
TEST_F(MkdbTest, UnpackOnlyIntoANewOrEmptyFolder) {
  write("src/Ford/Escort/LX.txt", "****\n");
  ASSERT_EQ(build().status, 0);
  write("tree/Ford/Escort/LX.txt", "the sysop's own edit");
  Outcome r = mkdb({"--unpack", db, dir / "tree"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("is not empty"), std::string::npos) << r.output;
  std::ifstream kept(dir / "tree" / "Ford" / "Escort" / "LX.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the sysop's own edit");

  r = mkdb({"--unpack", db, dir / "src" / "Ford" / "Escort" / "LX.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("is not a folder"), std::string::npos) << r.output;

  fs::create_directories(dir / "empty");
  r = mkdb({"--unpack", db, dir / "empty"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("1 manufacturers, 1 models, 1 styles written"), std::string::npos)
      << r.output;
  EXPECT_EQ(tree_files(dir / "empty"),
            (std::vector<std::string>{"Ford", "Ford/Escort", "Ford/Escort/LX.txt"}));
}

// An old board's files, with Ctrl-Z end marks and a line ended by LF alone: they unpack,
// and the sysop is told which members the rebuild stores in the builder's form.
TEST_F(MkdbTest, UnpackTellsWhichMembersTheRebuildNormalises) {
  write("lists/A.0", "Ford\r\n\x1A");
  write("lists/B.1", "Escort\r\n");
  write("lists/C1.1", "LX\r\n");
  write("lists/M1S1.1", "LX\n****\r\nABS\r\n\x1A");
  // The repack keeps the bytes as they are, so the database really holds the Ctrl-Z marks and the
  // lone LF; a build from a tree would have normalised them already.
  ASSERT_EQ(mkdb({"-q", "--repack", "-o", db, dir / "lists"}).status, 0);
  const Outcome r = mkdb({"--unpack", db, dir / "tree"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("A.0: rebuilt, the list holds the same entries"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("V.1/M1S1.1: rebuilt, the text is stored"), std::string::npos)
      << r.output;
  // C1.1 is already in the form the builder writes, so it must not be mentioned.
  EXPECT_EQ(r.output.find("C1.1"), std::string::npos) << r.output;
  ASSERT_EQ(mkdb({"-q", "-o", dir / "again.db", dir / "tree"}).status, 0);
  // The rebuilt members show the two changes announced: the Ctrl-Z is gone from both, and the line
  // that ended in LF alone now ends in CR LF.
  const auto again = all_members(dir / "again.db");
  EXPECT_EQ(again.at("A.0"), "Ford\r\n");
  EXPECT_EQ(again.at("V.1/M1S1.1"), "LX\r\n****\r\nABS\r\n");
}

} // namespace
