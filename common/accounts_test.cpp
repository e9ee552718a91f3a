// Tests of the accounting file: the record layout, find/append/update on small
// fixtures, and two nodes appending at once.
#include "common/accounts.h"

#include "common/door_config.h"
#include "common/dos_file.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using accounts::UserAccount;

std::vector<std::string> messages;
void capture(std::string_view line) {
  messages.emplace_back(line);
}

std::string record(const std::string &name, std::int16_t taken, std::int16_t allowed) {
  unsigned char r[accounts::record_size];
  accounts::encode_account({name, taken, allowed}, r);
  return std::string(reinterpret_cast<char *>(r), sizeof r);
}

class Accounts : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/accounts_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root = tmpl;
    door_config::config.UserFile = root + "/VELMORAN.USR";
    messages.clear();
    dos_file::set_message_sink(capture);
  }
  void TearDown() override {
    dos_file::set_message_sink(nullptr);
    std::system(("rm -rf " + root).c_str());
  }
  void put(const std::string &bytes) const {
    std::ofstream(root + "/VELMORAN.USR", std::ios::binary) << bytes;
  }
  std::string get() const {
    std::ifstream in(root + "/VELMORAN.USR", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::int16_t find(const std::string &name, UserAccount &a) {
    a.name.clear();
    return accounts::find_user(name, a);
  }
  std::string root;
};

TEST_F(Accounts, RecordLayout) {
  std::string r = record("SYSOP", 258, -1);
  ASSERT_EQ(r.size(), 41u);
  EXPECT_EQ(r[0], 5);
  EXPECT_EQ(r.substr(1, 5), "SYSOP");
  EXPECT_EQ(r.substr(6, 31), std::string(31, '\0'));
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
  put(record("SYSOP", 0, -1) + record("AL", 1, 5).substr(0, 20));
  UserAccount a;
  EXPECT_EQ(find("AL", a), 0);
}

TEST_F(Accounts, AppendWritesAfterTheLastWholeRecord) {
  for (std::size_t size : {std::size_t(82), std::size_t(90)}) {
    put(record("SYSOP", 0, -1) + record("A", 1, 1) + std::string(size - 82, 'x'));
    EXPECT_EQ(accounts::append_user({"NEW CALLER", 0, 5}), 3);
    std::string bytes = get();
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
  accounts::update_user({"A", 4, 7}, 2);
  EXPECT_EQ(get(), record("SYSOP", 0, -1) + record("A", 4, 7) + record("B", 2, 2));
  accounts::update_user({"Z", 0, 0}, 0); // no record 0
  EXPECT_EQ(get().size(), 123u);
  std::system(("rm " + root + "/VELMORAN.USR").c_str());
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
      for (int i = 0; i < 1000; ++i)
        if (accounts::append_user({"NODE" + std::to_string(n) + " " + std::to_string(i),
                                   std::int16_t(n), std::int16_t(i)}) < 2)
          _exit(1);
      _exit(0);
    }
  }
  for (pid_t p : nodes) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string bytes = get();
  ASSERT_EQ(bytes.size(), 2001u * 41);
  int seen[2] = {0, 0};
  for (std::size_t at = 41; at < bytes.size(); at += 41) {
    unsigned char raw[41];
    bytes.copy(reinterpret_cast<char *>(raw), 41, at);
    UserAccount a;
    accounts::decode_account(raw, a);
    int n = a.reports_taken;
    ASSERT_TRUE(n == 0 || n == 1);
    ASSERT_EQ(a.name, "NODE" + std::to_string(n) + " " + std::to_string(seen[n]));
    ASSERT_EQ(a.reports_allowed, seen[n]);
    ++seen[n];
  }
  EXPECT_EQ(seen[0], 1000);
  EXPECT_EQ(seen[1], 1000);
}

} // namespace
