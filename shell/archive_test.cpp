// Tests of PKUNZIP and PKZIP through the real velmcmd, against archives made and
// checked by Info-ZIP: nested archives, overwrite, raw names, exit codes, replacing.
#include "shell/velmcmd_testing.h"

#include <gtest/gtest.h>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace velmcmd_testing;

int zip(const std::string &dir, const std::vector<std::string> &args) {
  std::vector<std::string> argv{"/usr/bin/zip", "-q"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, {.cwd = dir}).code;
}

Result unzip(const std::string &dir, const std::vector<std::string> &args) {
  std::vector<std::string> argv{"/usr/bin/unzip"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, {.cwd = dir});
}

// VELMORAN.DB as the door finds it: A.0 and the nested archive V.1 holding B.1.
struct Database {
  TempDir dir;
  Database() {
    write_file(dir / "build/B.1", "Model one\r\nModel two\r\n");
    write_file(dir / "build/M1S1.1", std::string(5000, 'x') + "equipment\r\n");
    write_file(dir / "build/A.0", "Alfa Romeo\r\n");
    EXPECT_EQ(zip(dir / "build", {"V.1", "B.1", "M1S1.1"}), 0);
    EXPECT_EQ(zip(dir / "build", {"../VELMORAN.DB", "A.0", "V.1"}), 0);
    std::filesystem::create_directory(dir / "WORK");
  }
  Result pkunzip(const std::string &args) {
    return velmcmd("PKUNZIP -O " + args, {.cwd = dir.path});
  }
};

TEST(Pkunzip, ExtractsFromInfoZipArchivesNestedOnesToo) {
  Database db;
  Result r = db.pkunzip("VELMORAN.DB V.1 WORK\\ >NUL");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  r = db.pkunzip("WORK\\V.1 b.1 WORK\\ >NUL"); // the member in another letter case
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(db.dir / "WORK/B.1"), "Model one\r\nModel two\r\n");
  EXPECT_EQ(db.pkunzip("work\\v.1 M1S1.1 WORK\\").code, 0);
  EXPECT_EQ(read_file(db.dir / "WORK/M1S1.1"), std::string(5000, 'x') + "equipment\r\n");
}

TEST(Pkunzip, OverwritesAndLeavesNoTemporaryFiles) {
  Database db;
  write_file(db.dir / "WORK/A.0", "old copy");
  ASSERT_EQ(db.pkunzip("VELMORAN.DB A.0 WORK\\").code, 0);
  EXPECT_EQ(read_file(db.dir / "WORK/A.0"), "Alfa Romeo\r\n");
  // An existing file in another letter case is the one overwritten.
  std::filesystem::rename(db.dir / "WORK/A.0", db.dir / "WORK/a.0");
  ASSERT_EQ(db.pkunzip("VELMORAN.DB A.0 WORK\\").code, 0);
  EXPECT_EQ(names_in(db.dir / "WORK"), std::vector<std::string>{"a.0"});
  // Without -O an existing file is kept.
  write_file(db.dir / "WORK/a.0", "mine");
  EXPECT_EQ(velmcmd("PKUNZIP VELMORAN.DB A.0 WORK\\", {.cwd = db.dir.path}).code, 0);
  EXPECT_EQ(read_file(db.dir / "WORK/a.0"), "mine");
}

TEST(Pkunzip, ExitCodes) {
  Database db;
  write_file(db.dir / "NOTZIP.DB", "just text, no archive here");
  std::string whole = read_file(db.dir / "VELMORAN.DB");
  write_file(db.dir / "CUT.DB", whole.substr(0, whole.size() / 2)); // an unexpected end
  struct Case {
    const char *args;
    int code;
  } cases[] = {
      {"VELMORAN.DB NOSUCH.1 WORK\\", 11},
      {"MISSING.DB A.0 WORK\\", 9},
      {"NOTZIP.DB A.0 WORK\\", 9},
      {"CUT.DB A.0 WORK\\", 51},
      {"VELMORAN.DB A.0 NODIR\\", 9},
      {"VELMORAN.DB", 0}, // every member into the current directory
  };
  for (const Case &c : cases)
    EXPECT_EQ(db.pkunzip(c.args).code, c.code) << c.args;
  EXPECT_TRUE(exists(db.dir / "V.1"));
}

TEST(Pkunzip, DamagedDataFailsAndKeepsTheOldFile) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "line " + std::to_string(i) + " of a style file\r\n";
  write_file(dir / "S.TXT", text);
  ASSERT_EQ(zip(dir.path, {"D.ZIP", "S.TXT"}), 0);
  std::string archive = read_file(dir / "D.ZIP");
  auto le16 = [&](std::size_t at) {
    return std::uint8_t(archive[at]) | std::uint8_t(archive[at + 1]) << 8;
  };
  std::size_t data = 30 + le16(26) + le16(28);
  for (std::size_t i = data + 20; i < data + 60; ++i)
    archive[i] = char(archive[i] ^ 0x5A);
  write_file(dir / "D.ZIP", archive);
  std::filesystem::create_directory(dir / "OUT");
  write_file(dir / "OUT/S.TXT", "previous");
  Result r = velmcmd("PKUNZIP -O D.ZIP S.TXT OUT\\", {.cwd = dir.path});
  EXPECT_EQ(r.code, 51) << r.err;
  EXPECT_EQ(read_file(dir / "OUT/S.TXT"), "previous");
  EXPECT_EQ(names_in(dir / "OUT"), std::vector<std::string>{"S.TXT"});
}

TEST(Pkunzip, NamesAreComparedAsStoredBytes) {
  TempDir dir;
  const std::string name = "CAF\x82.TXT"; // code page 437: an e with an acute accent
  write_file(dir / name, "cafe");
  ASSERT_EQ(zip(dir.path, {"N.ZIP", name}), 0);
  std::filesystem::create_directory(dir / "ONE");
  std::filesystem::create_directory(dir / "ALL");
  Result r = velmcmd("PKUNZIP -O N.ZIP caf\x82.txt ONE\\", {.cwd = dir.path});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / ("ONE/" + name)), "cafe");
  r = velmcmd("PKUNZIP -O N.ZIP *.TXT ALL\\", {.cwd = dir.path}); // through the full reader
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(names_in(dir / "ALL"), std::vector<std::string>{name});
}

TEST(Pkunzip, AnEmptyWordIsABadParameter) {
  Database db;
  for (const char *line : {"PKUNZIP VELMORAN.DB \"\" A.0", "PKUNZIP \"\" VELMORAN.DB A.0",
                           "PKUNZIP -O VELMORAN.DB A.0 \"\""})
    EXPECT_EQ(velmcmd(line, {.cwd = db.dir.path}).code, 10) << line;
  EXPECT_FALSE(exists(db.dir / "A.0"));
}

// An archive made in memory with libzip: each member deflated, or stored when asked.
std::string archive_of(const std::vector<std::pair<std::string, std::string>> &members,
                       bool store = false) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t *za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_source_keep(buffer);
  for (const auto &[name, data] : members) {
    zip_source_t *src = zip_source_buffer(za, data.data(), data.size(), 0);
    zip_int64_t i = zip_file_add(za, name.c_str(), src, 0);
    zip_set_file_compression(za, zip_uint64_t(i), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
  }
  EXPECT_EQ(zip_close(za), 0);
  zip_stat_t st;
  zip_source_open(buffer);
  zip_source_stat(buffer, &st);
  std::string bytes(st.size, '\0');
  zip_source_read(buffer, bytes.data(), st.size);
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

// Members beyond the bound, or far larger than their packed size, are refused before a
// byte is written, by the one-member reader and by the full one alike.
TEST(Pkunzip, RefusesMembersThatUnpackToTooMuch) {
  TempDir dir;
  write_file(dir / "BIG.ZIP", archive_of({{"ZEROS.BIN", std::string(64u << 20, '\0')}}));
  write_file(dir / "MID.ZIP", archive_of({{"ZEROS.BIN", std::string(4u << 20, '\0')}}));
  write_file(dir / "TEXT.ZIP", archive_of({{"LIST.TXT", std::string(3000, 'x')}}));
  std::filesystem::create_directory(dir / "OUT");
  struct Case {
    const char *args;
    std::optional<std::string> max;
    int code;
  } cases[] = {
      {"BIG.ZIP ZEROS.BIN", std::nullopt, 3},   // 64 MiB against the default bound
      {"BIG.ZIP *.BIN", std::nullopt, 3},       // through the full reader
      {"MID.ZIP ZEROS.BIN", "200000000", 3},    // within the bound, but 1000 to 1
      {"TEXT.ZIP LIST.TXT", "2999", 3},         // the bound as set
      {"TEXT.ZIP LIST.TXT", "not a number", 0}, // the default
      {"TEXT.ZIP LIST.TXT", "3000", 0},
  };
  for (const Case &c : cases) {
    Result r = velmcmd(std::string("PKUNZIP -O ") + c.args + " OUT\\",
                       {.cwd = dir.path, .env = {{"VELMCMD_MAX_MEMBER_BYTES", c.max}}});
    EXPECT_EQ(r.code, c.code) << c.args << " " << c.max.value_or("") << "\n" << r.err;
    if (c.code != 0) {
      EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
      EXPECT_EQ(names_in(dir / "OUT"), std::vector<std::string>{}) << c.args;
    }
  }
  EXPECT_EQ(read_file(dir / "OUT/LIST.TXT"), std::string(3000, 'x'));
}

// Makes the archive's local header and central record of the member claim `size`
// unpacked bytes (the name is found after the fixed parts: 30 and 46 bytes).
void understate(std::string &archive, const std::string &name, std::uint32_t size) {
  const std::size_t local = archive.find(name), central = archive.find(name, local + 1);
  ASSERT_NE(central, std::string::npos) << name;
  for (std::size_t at : {local - 30 + 22, central - 46 + 24})
    for (int i = 0; i < 4; ++i)
      archive[at + i] = char(size >> (8 * i));
}

// Sizes that the archive understates are caught while inflating, and nothing is left.
TEST(Pkunzip, CountsWhatItInflatesWhateverTheHeadersSay) {
  TempDir dir;
  std::string archive = archive_of({{"ZEROS.BIN", std::string(4u << 20, '\0')}});
  understate(archive, "ZEROS.BIN", 1000);
  write_file(dir / "LIE.ZIP", archive);
  std::filesystem::create_directory(dir / "OUT");
  for (const char *member : {"ZEROS.BIN", "*.BIN"}) {
    Result r = velmcmd(std::string("PKUNZIP -O LIE.ZIP ") + member + " OUT\\",
                       {.cwd = dir.path, .env = {{"VELMCMD_MAX_MEMBER_BYTES", "100000"}}});
    EXPECT_EQ(r.code, 3) << member << r.err;
    EXPECT_EQ(names_in(dir / "OUT"), std::vector<std::string>{}) << member << r.err;
  }
}

// A run writes at most VELMCMD_MAX_RUN_BYTES in all: the member that would cross it is
// refused with 3 and leaves nothing, whether the archive declares its size or lies about
// it; the members written before it stay whole.
TEST(Pkunzip, BoundsWhatOneRunWrites) {
  TempDir dir;
  const std::string text(3000, 'x');
  write_file(dir / "FOUR.ZIP",
             archive_of({{"A.TXT", text}, {"B.TXT", text}, {"C.TXT", text}, {"D.TXT", text}}));
  std::string lie = archive_of({{"A.TXT", text}, {"ZEROS.BIN", std::string(1u << 20, '\0')}});
  understate(lie, "ZEROS.BIN", 1000);
  write_file(dir / "LIE.ZIP", lie);
  struct Case {
    const char *args;
    std::optional<std::string> max;
    int code;
    std::vector<std::string> written;
  } cases[] = {
      {"FOUR.ZIP", "7000", 3, {"A.TXT", "B.TXT"}},                   // the third would cross it
      {"FOUR.ZIP C.TXT D.TXT", "6000", 0, {"C.TXT", "D.TXT"}},       // exactly the bound
      {"FOUR.ZIP", "none", 0, {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}}, // the default
      {"LIE.ZIP", "100000", 3, {"A.TXT"}},                           // crossed while inflating
  };
  for (const Case &c : cases) {
    std::filesystem::remove_all(dir / "OUT");
    std::filesystem::create_directory(dir / "OUT");
    Result r = velmcmd(std::string("PKUNZIP -O ") + c.args + " OUT\\",
                       {.cwd = dir.path, .env = {{"VELMCMD_MAX_RUN_BYTES", c.max}}});
    EXPECT_EQ(r.code, c.code) << c.args << " " << c.max.value_or("") << "\n" << r.err;
    if (c.code != 0) {
      EXPECT_NE(r.err.find("VELMCMD_MAX_RUN_BYTES"), std::string::npos) << r.err;
    }
    EXPECT_EQ(names_in(dir / "OUT"), c.written) << c.args;
    for (const std::string &name : c.written)
      EXPECT_EQ(read_file(dir / ("OUT/" + name)), text) << c.args << " " << name;
  }
}

// On a full disk the extraction stops with 50 and leaves no partial file (a small tmpfs
// in a private mount namespace stands in for the full disk).
TEST(Pkunzip, AFullDiskLeavesNoPartialFile) {
  TempDir dir;
  std::string noise(1u << 20, '\0');
  std::uint32_t x = 2463534242u;
  for (char &c : noise) { // incompressible bytes
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = char(x);
  }
  write_file(dir / "N.ZIP", archive_of({{"NOISE.BIN", noise}}, true));
  std::filesystem::create_directory(dir / "OUT");
  if (::geteuid() != 0 || run({"/usr/bin/unshare", "-m", "/bin/true"}).code != 0)
    GTEST_SKIP() << "needs root and unshare -m for a small tmpfs";
  Result r = run({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                  "mount -t tmpfs -o size=256k tmpfs OUT || exit 99; '" + velmcmd_path() +
                      "' /C 'PKUNZIP -O N.ZIP NOISE.BIN OUT\\'; echo \"code $?\"; ls -A OUT"},
                 {.cwd = dir.path});
  if (r.code == 99)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << r.err;
  EXPECT_EQ(r.out, "code 50\n") << r.err;
}

TEST(Pkzip, CreatesAddsAndReplacesInAnyCase) {
  TempDir dir;
  write_file(dir / "WORK/Alfa.TXT", "report text\r\n");
  write_file(dir / "WORK/Account.Dat", "Alfa, 156, 4 door\r\n");
  Options here{.cwd = dir.path};
  Result r = velmcmd("PKZIP -A WORK\\CAR1.ZIP WORK\\Alfa.TXT >NUL", here);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(velmcmd("PKZIP -A WORK\\CAR1.ZIP WORK\\Account.Dat >NUL", here).code, 0);
  EXPECT_EQ(unzip(dir / "WORK", {"-tq", "CAR1.ZIP"}).code, 0);
  EXPECT_EQ(unzip(dir / "WORK", {"-p", "CAR1.ZIP", "Account.Dat"}).out, "Alfa, 156, 4 door\r\n");
  EXPECT_NE(unzip(dir / "WORK", {"-v", "CAR1.ZIP"}).out.find("Defl"), std::string::npos);

  write_file(dir / "NEW/ALFA.TXT", "second report\r\n");
  ASSERT_EQ(velmcmd("PKZIP -A work\\car1.zip NEW\\ALFA.TXT", here).code, 0);
  Result listing = unzip(dir / "WORK", {"-Z1", "CAR1.ZIP"});
  EXPECT_EQ(listing.out, "ALFA.TXT\nAccount.Dat\n");
  EXPECT_EQ(unzip(dir / "WORK", {"-tq", "CAR1.ZIP"}).code, 0);

  // And PKUNZIP reads what PKZIP wrote.
  ASSERT_EQ(velmcmd("PKUNZIP -O WORK\\CAR1.ZIP alfa.txt NEW\\", here).code, 0);
  EXPECT_EQ(read_file(dir / "NEW/ALFA.TXT"), "second report\r\n");
}

TEST(Pkzip, FailuresLeaveTheArchiveAsItWas) {
  TempDir dir;
  write_file(dir / "a.txt", "a");
  Options here{.cwd = dir.path};
  EXPECT_EQ(velmcmd("PKZIP -A NEW.ZIP NOFILE.TXT", here).code, 12);
  EXPECT_FALSE(exists(dir / "NEW.ZIP"));
  EXPECT_EQ(velmcmd("PKZIP -A NODIR\\X.ZIP a.txt", here).code, 14);
  ASSERT_EQ(velmcmd("PKZIP -A OLD.ZIP a.txt", here).code, 0);
  std::string before = read_file(dir / "OLD.ZIP");
  EXPECT_EQ(velmcmd("PKZIP -A OLD.ZIP NOFILE.TXT", here).code, 12);
  EXPECT_EQ(read_file(dir / "OLD.ZIP"), before);
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"OLD.ZIP", "a.txt"}));
}

// ---- Against Info-ZIP: what its zip makes we read, what we write its unzip takes ----

void put(std::string &s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    s += char(v >> (8 * i));
}

// An archive of stored members laid out as Info-ZIP lays out one of more than 65,535:
// the end record's count all ones, the real one in a ZIP64 end record found through its
// locator. (Info-ZIP's own zip takes seconds to make one from as many files.)
std::string zip64_archive(const std::vector<std::pair<std::string, std::string>> &members) {
  std::string out, directory;
  for (const auto &[name, data] : members) {
    const std::uint32_t crc =
        std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
    std::string shared; // version needed, flags, method, time, date, CRC, sizes
    put(shared, 10, 2), put(shared, 0, 2), put(shared, 0, 2), put(shared, 0x6000, 2);
    put(shared, 0x5A21, 2), put(shared, crc, 4), put(shared, data.size(), 4);
    put(shared, data.size(), 4);
    put(directory, 0x02014b50, 4), put(directory, 0x031E, 2);
    directory += shared;
    put(directory, name.size(), 2), put(directory, 0, 8), put(directory, 0x81A40000, 4);
    put(directory, out.size(), 4);
    directory += name;
    put(out, 0x04034b50, 4);
    out += shared;
    put(out, name.size(), 2), put(out, 0, 2);
    out += name + data;
  }
  const std::uint64_t at = out.size(), end64 = at + directory.size();
  out += directory;
  put(out, 0x06064b50, 4), put(out, 44, 8), put(out, 45, 2), put(out, 45, 2), put(out, 0, 8);
  put(out, members.size(), 8), put(out, members.size(), 8), put(out, directory.size(), 8);
  put(out, at, 8);
  put(out, 0x07064b50, 4), put(out, 0, 4), put(out, end64, 8), put(out, 1, 4);
  put(out, 0x06054b50, 4), put(out, 0, 4), put(out, 0xFFFF, 2), put(out, 0xFFFF, 2);
  put(out, directory.size(), 4), put(out, at, 4), put(out, 0, 2);
  return out;
}

// More than 65,535 members: PKUNZIP finds a named member and a wildcard one through the
// ZIP64 end record, and PKZIP adds to the archive keeping every member; Info-ZIP's unzip
// takes the archive before and after.
TEST(InfoZip, Zip64ArchiveOfManyMembers) {
  TempDir dir;
  constexpr int members = 65600;
  std::vector<std::pair<std::string, std::string>> list;
  for (int i = 0; i < members; ++i)
    list.emplace_back("F" + std::to_string(i), "");
  list.emplace_back("LAST.TXT", "the last one\r\n");
  write_file(dir / "BIG.ZIP", zip64_archive(list));
  ASSERT_EQ(unzip(dir.path, {"-tq", "BIG.ZIP"}).code, 0) << "the fixture itself is broken";
  std::filesystem::create_directory(dir / "OUT");
  Options here{.cwd = dir.path};
  Result r = velmcmd("PKUNZIP -O BIG.ZIP LAST.TXT OUT\\", here);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "OUT/LAST.TXT"), "the last one\r\n");
  r = velmcmd("PKUNZIP -O BIG.ZIP F6559? OUT\\", here); // F65590 to F65599
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(names_in(dir / "OUT").size(), 11u);

  write_file(dir / "NEW.TXT", "added by PKZIP\r\n");
  r = velmcmd("PKZIP -A BIG.ZIP NEW.TXT", here);
  ASSERT_EQ(r.code, 0) << r.err;
  r = unzip(dir.path, {"-tq", "BIG.ZIP"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  r = unzip(dir.path, {"-Z1", "BIG.ZIP"});
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), members + 2);
  EXPECT_EQ(unzip(dir.path, {"-p", "BIG.ZIP", "NEW.TXT"}).out, "added by PKZIP\r\n");
  EXPECT_EQ(unzip(dir.path, {"-p", "BIG.ZIP", "LAST.TXT"}).out, "the last one\r\n");
}

// Info-ZIP writing to a pipe puts the sizes after the data (with ZIP64 local fields for
// a member read from a pipe); stored members are copied out as they are. PKZIP keeps
// such members readable when it adds to the archive.
TEST(InfoZip, DataDescriptorsAndStoredMembers) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "style " + std::to_string(i) + "\r\n";
  write_file(dir / "S.TXT", text);
  struct Case {
    const char *archive, *command, *member;
  } cases[] = {
      {"PIPED.ZIP", "seq 1 3000 | zip -q - - | cat >PIPED.ZIP", "-"},
      {"DESC.ZIP", "zip -q - S.TXT | cat >DESC.ZIP", "S.TXT"},
      {"STORED.ZIP", "zip -q -0 - S.TXT | cat >STORED.ZIP", "S.TXT"},
      {"PLAIN0.ZIP", "zip -q -0 PLAIN0.ZIP S.TXT", "S.TXT"},
  };
  std::string seq;
  for (int i = 1; i <= 3000; ++i)
    seq += std::to_string(i) + "\n";
  write_file(dir / "ADD.TXT", "added\r\n");
  for (const Case &c : cases) {
    ASSERT_EQ(run({"/bin/sh", "-c", c.command}, {.cwd = dir.path}).code, 0) << c.command;
    const std::string expected = std::string(c.member) == "-" ? seq : text;
    std::filesystem::create_directory(dir / "OUT");
    Result r = velmcmd(std::string("PKUNZIP -O ") + c.archive + " *.* OUT\\", {.cwd = dir.path});
    ASSERT_EQ(r.code, 0) << c.archive << r.err;
    EXPECT_EQ(read_file(dir / ("OUT/" + std::string(c.member))), expected) << c.archive;
    r = velmcmd(std::string("PKZIP -A ") + c.archive + " ADD.TXT", {.cwd = dir.path});
    ASSERT_EQ(r.code, 0) << c.archive << r.err;
    r = unzip(dir.path, {"-tq", c.archive});
    EXPECT_EQ(r.code, 0) << c.archive << r.out << r.err;
    EXPECT_EQ(unzip(dir.path, {"-p", c.archive, c.member}).out, expected) << c.archive;
    std::filesystem::remove_all(dir / "OUT");
  }
}

// A member whose bytes do not give the CRC the archive holds is an error (51), by name
// or by wildcard, stored or deflated, and no file is left behind.
TEST(InfoZip, ADamagedCrcIsAnError) {
  TempDir dir;
  write_file(dir / "S.TXT", std::string(4000, 'y') + "end\r\n");
  for (const char *level : {"-0", "-6"}) {
    ASSERT_EQ(zip(dir.path, {level, "C.ZIP", "S.TXT"}), 0);
    std::string archive = read_file(dir / "C.ZIP");
    std::size_t central = archive.find(std::string("PK\1\2", 4));
    ASSERT_NE(central, std::string::npos);
    archive[14] = char(archive[14] ^ 1);                     // the local header's CRC
    archive[central + 16] = char(archive[central + 16] ^ 1); // and the directory's
    write_file(dir / "C.ZIP", archive);
    ASSERT_NE(unzip(dir.path, {"-tq", "C.ZIP"}).code, 0);
    std::filesystem::create_directory(dir / "OUT");
    for (const char *member : {"S.TXT", "*.TXT"}) {
      Result r = velmcmd(std::string("PKUNZIP -O C.ZIP ") + member + " OUT\\", {.cwd = dir.path});
      EXPECT_EQ(r.code, 51) << level << " " << member << r.err;
      EXPECT_NE(r.err.find("CRC"), std::string::npos) << r.err;
      EXPECT_EQ(names_in(dir / "OUT"), std::vector<std::string>{}) << level << " " << member;
    }
    std::filesystem::remove(dir / "C.ZIP");
  }
}

} // namespace
