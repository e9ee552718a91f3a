// Tests of the accounting file: the record layout, find/append/update on small
// fixtures, the locked steps, and many nodes changing the file at once.
#include "common/accounts.h"

#include "common/door_config.h"
#include "common/dos_file.h"
#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using accounts::UserAccount;

// Lives outside the fixture because capture is a plain function with no object to reach. SetUp
// empties it, so the counts checked below belong to one test.
std::vector<std::string> messages;
void capture(std::string_view line) {
  messages.emplace_back(line);
}

// Gives the encoded record as a string, so whole files can be built with + and compared with ==.
// The explicit size keeps the zero bytes. The other tests rest on this encoding, which
// RecordLayout checks against literal bytes.
std::string record(const std::string &name, std::int16_t taken, std::int16_t allowed) {
  unsigned char r[accounts::record_size];
  accounts::encode_account({name, taken, allowed}, r);
  return std::string(reinterpret_cast<char *>(r), sizeof r);
}

// The fixture points the global UserFile at a scratch directory of its own. No accounting file
// exists there until a test calls put or an operation makes one.
class Accounts : public ::testing::Test {
protected:
  void SetUp() override {
    // With an empty root the path would become /VELMORAN.USR at the top of the file system, so the
    // test stops here.
    ASSERT_FALSE(scratch.root.empty());
    root = scratch.root;
    door_config::config.UserFile = root + "/VELMORAN.USR";
    messages.clear();
    dos_file::set_message_sink(capture);
  }
  void TearDown() override { dos_file::set_message_sink(nullptr); }
  // Replaces the whole file, since opening this way truncates. The temporary stream closes at the
  // end of the statement, so the bytes are on file before the next call opens it.
  void put(const std::string &bytes) const {
    std::ofstream(root + "/VELMORAN.USR", std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, just like a file of no bytes; tests that must tell
  // the two apart ask file_exists.
  std::string get() const {
    std::ifstream in(root + "/VELMORAN.USR", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Empties the name first, as find_user demands of its caller, so one UserAccount can serve
  // several searches in a row.
  std::int16_t find(const std::string &name, UserAccount &a) {
    a.name.clear();
    return accounts::find_user(name, a);
  }
  test_support::ScratchDir scratch{"accounts"};
  std::string root;
};

TEST_F(Accounts, RecordLayout) {
  std::string r = record("SYSOP", 258, -1);
  ASSERT_EQ(r.size(), 41u);
  EXPECT_EQ(r[0], 5);
  EXPECT_EQ(r.substr(1, 5), "SYSOP");
  // Five name bytes are used, which leaves 36 - 5 = 31 zero bytes.
  EXPECT_EQ(r.substr(6, 31), std::string(31, '\0'));
  // 258 is 0x0102, stored low byte first as 02 01; -1 is stored as ff ff. The length 4 is given
  // explicitly.
  EXPECT_EQ(r.substr(37), std::string("\x02\x01\xff\xff", 4));

  unsigned char raw[41] = {};
  raw[0] = 200; // a length over 36 reads as 36
  for (int i = 1; i <= 36; ++i)
    raw[i] = 'n';
  UserAccount a;
  accounts::decode_account(raw, a);
  EXPECT_EQ(a.name, std::string(36, 'n'));
}

TEST_F(Accounts, FindUser) {
  UserAccount a;
  EXPECT_EQ(find("JOHN DOE", a), 0); // no file
  put("");
  EXPECT_EQ(find("JOHN DOE", a), 0);
  // Record 2 is a free slot that still has counts, and records 3 and 4 share a name. The counts 2
  // and 5 rather than 9 and 9 prove that the first match wins.
  put(record("SYSOP", 0, -1) + record("", 3, 3) + record("JOHN DOE", 2, 5) +
      record("JOHN DOE", 9, 9));
  EXPECT_EQ(find("JOHN DOE", a), 3);
  EXPECT_EQ(a.reports_taken, 2);
  EXPECT_EQ(a.reports_allowed, 5);
  EXPECT_EQ(find("John Doe", a), 0); // names compare with case
  EXPECT_EQ(find("", a), 0);         // a free slot is never matched
  EXPECT_EQ(find("SYSOP", a), 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Accounts, PartialRecordAtTheEndIsNotMatched) {
  // The 20 bytes kept still hold the length byte and both letters of the name, so the record's
  // missing tail is the sole reason not to match it.
  put(record("SYSOP", 0, -1) + record("AL", 1, 5).substr(0, 20));
  UserAccount a;
  EXPECT_EQ(find("AL", a), 0);
}

TEST_F(Accounts, AppendWritesAfterTheLastWholeRecord) {
  // 82 bytes are two whole records; 90 are two and 8 stray bytes. Both must put the new record at
  // offset 82 as number 3.
  for (std::size_t size : {std::size_t(82), std::size_t(90)}) {
    put(record("SYSOP", 0, -1) + record("A", 1, 1) + std::string(size - 82, 'x'));
    EXPECT_EQ(accounts::append_user({"NEW CALLER", 0, 5}), 3);
    std::string bytes = get();
    // 82 + 41 = 123: the new record covers the 8 stray bytes, so none remain behind it.
    ASSERT_EQ(bytes.size(), 123u) << size;
    EXPECT_EQ(bytes.substr(82), record("NEW CALLER", 0, 5));
  }
  put("");
  EXPECT_EQ(accounts::append_user({"SYSOP", 0, -1}), 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Accounts, AppendToAFileThatCannotBeOpenedReportsAndGivesZero) {
  EXPECT_EQ(accounts::append_user({"X", 0, 1}), 0);
  EXPECT_EQ(messages.size(), 2u); // the seek and the write
  EXPECT_FALSE(dos_file::file_exists(door_config::config.UserFile));
}

TEST_F(Accounts, UpdateWritesOneRecordInPlace) {
  put(record("SYSOP", 0, -1) + record("A", 1, 1) + record("B", 2, 2));
  // Record numbers start at 1, so record 2 covers bytes 41 to 81 and its neighbours must stay as
  // they were.
  accounts::update_user({"A", 4, 7}, 2);
  EXPECT_EQ(get(), record("SYSOP", 0, -1) + record("A", 4, 7) + record("B", 2, 2));
  accounts::update_user({"Z", 0, 0}, 0); // no record 0
  EXPECT_EQ(get().size(), 123u);
  std::filesystem::remove(root + "/VELMORAN.USR");
  accounts::update_user({"A", 4, 7}, 1); // no file: nothing written, nothing said
  EXPECT_FALSE(dos_file::file_exists(door_config::config.UserFile));
  EXPECT_TRUE(messages.empty());
}

// Two nodes appending at once each keep every record.
TEST_F(Accounts, TwoNodesAppendingAtOnceKeepEveryRecord) {
  put(record("SYSOP", 0, -1));
  pid_t nodes[2];
  for (int n = 0; n < 2; ++n) {
    nodes[n] = fork();
    if (nodes[n] == 0) {
      // Record 1 is SYSOP, so a good append gives 2 or more; 0 would mean that it failed.
      for (int i = 0; i < 1000; ++i)
        if (accounts::append_user({"NODE" + std::to_string(n) + " " + std::to_string(i),
                                   std::int16_t(n), std::int16_t(i)}) < 2)
          _exit(1);
      // _exit ends the child at once, without destructors and without returning into the test
      // runner, where it would carry on with the parent's tests and fixture.
      _exit(0);
    }
  }
  for (pid_t p : nodes) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Read after both children have ended, so no append is still under way.
  std::string bytes = get();
  ASSERT_EQ(bytes.size(), 2001u * 41);
  // The next index expected from each node. Records of the two nodes may interleave in any way,
  // but those of one node must appear in rising order without gaps.
  int seen[2] = {0, 0};
  for (std::size_t at = 41; at < bytes.size(); at += 41) {
    unsigned char raw[41];
    bytes.copy(reinterpret_cast<char *>(raw), 41, at);
    UserAccount a;
    accounts::decode_account(raw, a);
    // The counts carry test data here: taken is the node number and allowed the index, so each can
    // be checked against the name. The check on n also keeps seen[n] within its two elements.
    int n = a.reports_taken;
    ASSERT_TRUE(n == 0 || n == 1);
    ASSERT_EQ(a.name, "NODE" + std::to_string(n) + " " + std::to_string(seen[n]));
    ASSERT_EQ(a.reports_allowed, seen[n]);
    ++seen[n];
  }
  EXPECT_EQ(seen[0], 1000);
  EXPECT_EQ(seen[1], 1000);
}

// Runs body in n forked processes at once; each child's exit code is body's result.
// Gives true when every child ended with 0.
bool on_nodes(int n, const std::function<int(int node)> &body) {
  std::vector<pid_t> kids;
  for (int k = 0; k < n; ++k) {
    pid_t p = fork();
    if (p == 0)
      _exit(body(k));
    kids.push_back(p);
  }
  bool all = true;
  for (pid_t p : kids) {
    int status = 0;
    waitpid(p, &status, 0);
    // waitpid comes before this test, so the remaining children are still awaited after one has
    // failed and none goes on using the file.
    all = all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return all;
}

const UserAccount sysop{"SYSOP", 0, -1};

TEST_F(Accounts, CreateMakesAMissingFileWithItsFirstRecordAndNeverEmptiesOne) {
  accounts::create_user_file(sysop);
  EXPECT_EQ(get(), record("SYSOP", 0, -1));
  // The 4 differs from the count in sysop, so a first record written over the existing one would
  // show.
  put(record("SYSOP", 4, -1) + record("AL", 1, 5));
  accounts::create_user_file(sysop);
  EXPECT_EQ(get(), record("SYSOP", 4, -1) + record("AL", 1, 5));
  put(""); // a file without bytes gets the first record whoever made it
  accounts::create_user_file(sysop);
  EXPECT_EQ(get(), record("SYSOP", 0, -1));
  put("partial"); // bytes are there: not ours to touch
  accounts::create_user_file(sysop);
  EXPECT_EQ(get(), "partial");
  EXPECT_TRUE(messages.empty());
}

TEST_F(Accounts, CreateInAMissingDirectoryReportsAndMakesNothing) {
  door_config::config.UserFile = root + "/none/VELMORAN.USR";
  accounts::create_user_file(sysop);
  EXPECT_EQ(messages.size(), 3u); // the create, the seek and the write
  EXPECT_FALSE(dos_file::file_exists(door_config::config.UserFile));
}

TEST_F(Accounts, FindOrAppendAddsOnlyWhatIsNotThere) {
  put(record("SYSOP", 0, -1) + record("AL", 1, 5));
  UserAccount a;
  const UserAccount bo{"BO", 0, 3};
  EXPECT_EQ(accounts::find_or_append_user("AL", &bo, a), 2);
  EXPECT_EQ(a.name, "AL");
  EXPECT_EQ(a.reports_taken, 1);
  // With no account to add, the call is a pure search and the file keeps its 82 bytes.
  EXPECT_EQ(accounts::find_or_append_user("BO", nullptr, a), 0);
  EXPECT_EQ(get().size(), 82u);
  EXPECT_EQ(accounts::find_or_append_user("BO", &bo, a), 3);
  EXPECT_EQ(a.name, "BO");
  EXPECT_EQ(a.reports_allowed, 3);
  EXPECT_EQ(accounts::find_or_append_user("BO", &bo, a), 3);
  EXPECT_EQ(get(), record("SYSOP", 0, -1) + record("AL", 1, 5) + record("BO", 0, 3));
}

TEST_F(Accounts, FindOrAppendWithoutAFileReportsTheAppend) {
  UserAccount a;
  const UserAccount bo{"BO", 0, 3};
  // The file cannot be opened for writing, so the plain search and append take over; the two
  // messages come from that append, as in the append test above.
  EXPECT_EQ(accounts::find_or_append_user("BO", &bo, a), 0);
  EXPECT_EQ(a.name, "BO"); // the caller goes on with the account it would have had
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(Accounts, ReserveCountsAgainstTheRecordAsItIs) {
  struct Case {
    std::string file;
    std::int16_t record;
    accounts::Reservation result;
    std::int16_t taken_after; // in the file
  } cases[] = {
      {record("SYSOP", 0, -1) + record("AL", 2, 5), 2, accounts::Reservation::reserved, 3},
      {record("SYSOP", 0, -1) + record("AL", 5, 5), 2, accounts::Reservation::no_report_left, 5},
      {record("SYSOP", 0, -1) + record("AL", 0, 0), 2, accounts::Reservation::no_report_left, 0},
      {record("AL", 9, -1), 1, accounts::Reservation::reserved, 10},
      {record("SYSOP", 0, -1) + record("BO", 2, 5), 2, accounts::Reservation::not_found, 2},
      {record("SYSOP", 0, -1) + record("", 2, 5), 2, accounts::Reservation::not_found, 2},
      {record("SYSOP", 0, -1) + record("AL", 2, 5).substr(0, 40), 2,
       accounts::Reservation::not_found, -1},
      {record("SYSOP", 0, -1), 2, accounts::Reservation::not_found, -1},
  };
  for (const Case &c : cases) {
    put(c.file);
    UserAccount a{"KEPT", 7, 7};
    int hold = -1;
    EXPECT_EQ(accounts::reserve_report(c.record, "AL", a, hold), c.result) << c.taken_after;
    EXPECT_EQ(hold != 0, c.result == accounts::Reservation::reserved);
    if (c.result == accounts::Reservation::not_found) {
      EXPECT_EQ(a.name, "KEPT");
      EXPECT_EQ(get(), c.file);
      continue;
    }
    EXPECT_EQ(a.name, "AL");
    EXPECT_EQ(a.reports_taken,
              c.result == accounts::Reservation::reserved ? c.taken_after - 1 : c.taken_after);
    UserAccount stored;
    ASSERT_TRUE(accounts::read_user(c.record, "AL", stored));
    EXPECT_EQ(stored.reports_taken, c.taken_after);
  }
  std::filesystem::remove(root + "/VELMORAN.USR");
  UserAccount a;
  int hold = -1;
  EXPECT_EQ(accounts::reserve_report(1, "AL", a, hold), accounts::Reservation::no_file);
  EXPECT_EQ(hold, 0);
  EXPECT_FALSE(dos_file::file_exists(door_config::config.UserFile));
}

TEST_F(Accounts, SettlingKeepsWhatOtherNodesCounted) {
  put(record("SYSOP", 0, -1) + record("AL", 2, 9));
  UserAccount mine, theirs;
  int my_hold = 0, their_hold = 0;
  ASSERT_EQ(accounts::reserve_report(2, "AL", mine, my_hold), accounts::Reservation::reserved);
  ASSERT_EQ(accounts::reserve_report(2, "AL", theirs, their_hold), accounts::Reservation::reserved);
  accounts::settle_report(2, "AL", my_hold, false, mine); // mine was not delivered
  EXPECT_EQ(mine.reports_taken, 3);
  accounts::settle_report(2, "AL", their_hold, true, theirs); // theirs was
  EXPECT_EQ(get(), record("SYSOP", 0, -1) + record("AL", 3, 9));

  put(record("SYSOP", 0, -1) + record("AL", 0, 9)); // the sysop reset the count meanwhile
  accounts::settle_report(2, "AL", 0, false, mine);
  EXPECT_EQ(get(), record("SYSOP", 0, -1) + record("AL", 0, 9));
  put(record("SYSOP", 0, -1) + record("BO", 4, 9)); // the record went to someone else
  accounts::settle_report(2, "AL", 0, false, mine);
  EXPECT_EQ(get(), record("SYSOP", 0, -1) + record("BO", 4, 9));
}

// A door that dies between reserving and judging (kill -9) leaves its hold in the side
// file; the next door's locked step gives the report back. A living door's hold stays.
TEST_F(Accounts, AHoldWhoseDoorDiedIsGivenBack) {
  put(record("SYSOP", 0, -1) + record("AL", 2, 4));
  UserAccount mine;
  int my_hold = 0;
  ASSERT_EQ(accounts::reserve_report(2, "AL", mine, my_hold), accounts::Reservation::reserved);
  ASSERT_TRUE(on_nodes(1, [](int) {
    UserAccount a;
    int hold = 0;
    return accounts::reserve_report(2, "AL", a, hold) == accounts::Reservation::reserved &&
                   hold != 0
               ? 0
               : 1; // ends without judging
  }));
  EXPECT_EQ(get(), record("SYSOP", 0, -1) + record("AL", 4, 4)); // nothing yet gives back

  UserAccount found;
  ASSERT_EQ(accounts::find_or_append_user("AL", nullptr, found), 2);
  EXPECT_EQ(found.reports_taken, 3) << "the dead door's report given back, mine kept";
  accounts::settle_report(2, "AL", my_hold, true, mine);
  EXPECT_EQ(get(), record("SYSOP", 0, -1) + record("AL", 3, 4));
  UserAccount again;
  int hold = 0;
  // Every slot is free again: a new hold takes the first.
  ASSERT_EQ(accounts::reserve_report(1, "SYSOP", again, hold), accounts::Reservation::reserved);
  EXPECT_EQ(hold, 1);
}

// Ten nodes start at once on a missing file, each for its own caller and for one
// shared caller: one SYSOP record first, one record per caller.
TEST_F(Accounts, NodesStartingAtOnceMakeEachRecordOnce) {
  constexpr int nodes = 10;
  ASSERT_TRUE(on_nodes(nodes, [](int k) {
    accounts::create_user_file(sysop);
    UserAccount a;
    const UserAccount own{"CALLER " + std::to_string(k), 0, 5};
    const UserAccount shared{"SHARED", 0, 5};
    // Record 1 must be SYSOP, so a caller at 1 is as wrong as a failure at 0.
    if (accounts::find_or_append_user(own.name.view(), &own, a) < 2)
      return 1;
    return accounts::find_or_append_user("SHARED", &shared, a) < 2 ? 2 : 0;
  }));
  const std::string bytes = get();
  // Ten own callers, SHARED and SYSOP make 12 records, or 492 bytes.
  ASSERT_EQ(bytes.size(), std::size_t(nodes + 2) * 41);
  EXPECT_EQ(bytes.substr(0, 41), record("SYSOP", 0, -1));
  std::vector<std::string> names;
  for (std::size_t at = 0; at < bytes.size(); at += 41)
    names.push_back(bytes.substr(at + 1, std::size_t(bytes[at])));
  // The order of the callers depends on which node got the lock first; sorting brings equal names
  // together for adjacent_find.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a duplicate";
}

// Ten nodes taking reports for one caller as fast as they can: exactly the quota
// is taken, and every report taken is in the count.
TEST_F(Accounts, NodesReservingAtOnceNeverPassTheQuota) {
  constexpr int nodes = 10, quota = 400;
  put(record("SYSOP", 0, -1) + record("AL", 0, quota));
  const std::string tally = root + "/tally";
  ASSERT_TRUE(on_nodes(nodes, [&tally](int) {
    int taken = 0;
    UserAccount a;
    int hold = 0;
    while (accounts::reserve_report(2, "AL", a, hold) == accounts::Reservation::reserved) {
      accounts::settle_report(2, "AL", hold, true, a);
      ++taken;
    }
    std::ofstream(tally, std::ios::app) << taken << "\n" << std::flush;
    return 0;
  }));
  std::ifstream in(tally);
  int total = 0, lines = 0;
  for (int n; in >> n; ++lines)
    total += n;
  EXPECT_EQ(lines, nodes);
  EXPECT_EQ(total, quota);
  EXPECT_EQ(get(), record("SYSOP", 0, -1) + record("AL", quota, quota));
}

// Five nodes taking reports while five editors rewrite the caller's quota: an editor's
// write keeps every count a node made, since it reads the count under the same lock.
TEST_F(Accounts, EditorsModifyingWhileNodesReserveLoseNoCount) {
  constexpr int nodes = 10, each = 200, quota = 30000;
  put(record("SYSOP", 0, -1) + record("AL", 0, quota));
  ASSERT_TRUE(on_nodes(nodes, [](int k) {
    UserAccount a;
    for (int i = 0; i < each; ++i) {
      // A node's delivery: the report reserved, then judged delivered.
      int hold = 0;
      if (k % 2 == 0) {
        if (accounts::reserve_report(2, "AL", a, hold) != accounts::Reservation::reserved)
          return 1;
        accounts::settle_report(2, "AL", hold, true, a);
      }
      if (k % 2 == 1 && accounts::modify_user("AL", {.reports_taken = {}, .reports_allowed = quota},
                                              a) != accounts::Modification::written)
        return 2;
    }
    return 0;
  }));
  EXPECT_EQ(get(), record("SYSOP", 0, -1) + record("AL", nodes / 2 * each, quota));
}

} // namespace
