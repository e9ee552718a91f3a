// Ten real velmoran nodes at once on one accounting file, one caller log and one usage
// log, all missing at the start: every report counted and logged, no record twice, no
// quota passed.
#include "tests/spine_board.h"
#include "tests/support/process.h"

#include <algorithm>

namespace {

using namespace spine;

constexpr int nodes = 10;

// One report: the manufacturer, the model, the style, the style accepted, the
// report confirmed, Enter after the thank-you.
const std::string pass_keys = "1\r1\r1\rY\rY\r\r";

struct Record {
  std::string name;
  int taken = 0;
  int allowed = 0;
};

class ManyNodes : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_THROW(test_support::require_program(door_program()));
    ASSERT_NO_THROW(interpreter());
    // The shared files live in a board of their own, with the database built once.
    std::filesystem::create_directories(shared.dir + "/src/Acme/Roadster");
    write_all(shared.dir + "/src/Acme/Roadster/Base 2dr.txt",
              "1995 ACME ROADSTER BASE\nDEALER INVOICE REPORT\n");
    const auto r = test_support::run({.argv = {test_support::built_mkdb(), "-q", "-o",
                                               shared.dir + "/VELMORAN.DB", shared.dir + "/src"}});
    ASSERT_EQ(r.status, 0) << r.output;
    for (auto &n : node)
      n = std::make_unique<Board>();
  }

  std::string user_file() const { return shared.dir + "/VELMORAN.USR"; }
  std::string log_file() const { return shared.dir + "/CALLER"; }
  std::string usage_file() const { return shared.dir + "/VELMORAN.LOG"; }

  // A node's board: its own PCBoard files and working directory, the shared
  // accounting file and caller log.
  void write_node(const Board &b, const Caller &c, int max_report) const {
    b.write_dat({{30, log_file()}});
    b.write_sys(c);
    b.write_users({{"SYSOP", 100}, {c.full, 10}});
    write_all(b.dir + "/VELMORAN.CNF", "BIOS\r\n" + b.work + "\r\n" + user_file() + "\r\n0\r\n" +
                                           std::to_string(max_report) + "\r\n" + usage_file() +
                                           "\r\nN\r\n");
    std::filesystem::copy_file(shared.dir + "/VELMORAN.DB", b.dir + "/VELMORAN.DB");
  }

  // Starts every node's door; each waits at the welcome prompt until all have come
  // that far, then all get their keys at once: the welcome Enter, passes reports,
  // and Q. Gives how many doors ended normally within the deadline.
  int run_all(const std::vector<std::string> &args_tail, int passes) {
    std::string keys = "\r";
    for (int i = 0; i < passes; ++i)
      keys += pass_keys;
    keys += "Q\r";
    int ready[2], go[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0)
      return 0;
    std::vector<pid_t> runners;
    for (auto &n : node) {
      pid_t p = fork();
      if (p == 0) {
        close(ready[0]);
        close(go[1]);
        const Board &b = *n;
        std::vector<std::string> args = {"VELMORAN.CNF", b.pcb};
        args.insert(args.end(), args_tail.begin(), args_tail.end());
        DoorRun r = run_door(b, {.args = args, .deadline_s = 30, .during = [&](pid_t, int fd) {
                                   if (wait_for_screen(b, "Press (Enter)", 20)) {
                                     (void)!write(ready[1], "r", 1);
                                     char c;
                                     while (read(go[0], &c, 1) > 0) {
                                     } // until every door is at its prompt
                                     (void)!write(fd, keys.data(), keys.size());
                                   }
                                 }});
        _exit(r.timed_out || r.exit_code != 0 ? 1 : 0);
      }
      runners.push_back(p);
    }
    close(ready[1]);
    close(go[0]);
    char c;
    for (int seen = 0; seen < nodes && read(ready[0], &c, 1) > 0; ++seen) {
    }
    close(ready[0]);
    close(go[1]); // all doors go
    int ok = 0;
    for (pid_t p : runners) {
      int status = 0;
      waitpid(p, &status, 0);
      ok += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
  }

  std::vector<Record> records() const {
    const std::string bytes = read_all(user_file());
    EXPECT_EQ(bytes.size() % 41, 0u);
    std::vector<Record> out;
    for (std::size_t at = 0; at + 41 <= bytes.size(); at += 41) {
      auto le = [&](std::size_t i) {
        return int(std::int16_t(
            std::uint16_t(std::uint8_t(bytes[at + i]) | std::uint8_t(bytes[at + i + 1]) << 8)));
      };
      out.push_back({bytes.substr(at + 1, std::uint8_t(bytes[at])), le(37), le(39)});
    }
    return out;
  }

  // Lines of the shared caller log with that text; the log must hold whole lines.
  int log_count(std::string_view text) const {
    const std::string log = read_all(log_file());
    EXPECT_EQ(log.size() % 64, 0u);
    int n = 0;
    for (std::size_t at = 0; at + 64 <= log.size(); at += 64)
      n += log.compare(at, 64, padded("      " + std::string(text), 62) + "\r\n") == 0;
    return n;
  }

  // Lines of the shared usage log for the caller's delivered reports; every line must
  // be whole: date, time, node, caller, the three choices, delivery, result.
  int usage_count(std::string_view caller) const {
    const std::string log = read_all(usage_file());
    EXPECT_TRUE(log.empty() || log.ends_with("\r\n"));
    int n = 0;
    for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = log.substr(at, end - at);
      EXPECT_TRUE(line.ends_with(" | Acme | Roadster | Base 2dr | Local copy | completed") &&
                  line.find(" | node - | ") == 14)
          << line;
      n += line.find(" | node - | " + std::string(caller) + " | ") != std::string::npos;
    }
    return n;
  }

  // The report archives delivered into the nodes' directories.
  int archives() const {
    int n = 0;
    for (auto &b : node)
      for (auto &e : std::filesystem::directory_iterator(b->dir))
        n += e.path().extension() == ".ZIP";
    return n;
  }

  static void expect_no_duplicate(std::vector<Record> rs) {
    std::vector<std::string> names;
    for (auto &r : rs)
      names.push_back(r.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a record twice";
  }

  Board shared;
  std::unique_ptr<Board> node[nodes];
};

TEST_F(ManyNodes, DistinctCallersEachGetTheirOwnRecordAndEveryReportCounts) {
  for (int k = 0; k < nodes; ++k)
    write_node(*node[k], {.first = "C" + std::to_string(k), .full = "CALLER " + std::to_string(k)},
               -4);
  ASSERT_EQ(run_all({}, 5), nodes); // the fifth pass finds the quota used up
  const std::vector<Record> rs = records();
  ASSERT_EQ(rs.size(), std::size_t(nodes + 1));
  EXPECT_EQ(rs[0].name, "SYSOP");
  EXPECT_EQ(rs[0].taken, 0);
  expect_no_duplicate(rs);
  for (std::size_t i = 1; i < rs.size(); ++i) {
    EXPECT_EQ(rs[i].taken, 4) << rs[i].name;
    EXPECT_EQ(rs[i].allowed, 4) << rs[i].name;
  }
  EXPECT_EQ(log_count("Download completed in VELMORAN"), 4 * nodes);
  for (int k = 0; k < nodes; ++k)
    EXPECT_EQ(usage_count("CALLER " + std::to_string(k)), 4);
  EXPECT_EQ(archives(), 4 * nodes);
}

TEST_F(ManyNodes, TheSysopOnEveryNodeIsCountedOnEveryNode) {
  for (auto &n : node)
    write_node(*n, {}, 0);
  ASSERT_EQ(run_all({"LOCAL"}, 5), nodes);
  const std::vector<Record> rs = records();
  ASSERT_EQ(rs.size(), 1u) << "one SYSOP record";
  EXPECT_EQ(rs[0].name, "SYSOP");
  EXPECT_EQ(rs[0].taken, 5 * nodes);
  EXPECT_EQ(rs[0].allowed, -1);
  EXPECT_EQ(log_count("Download completed in VELMORAN"), 5 * nodes);
  EXPECT_EQ(usage_count("SYSOP"), 5 * nodes);
  EXPECT_EQ(archives(), 5 * nodes);
}

TEST_F(ManyNodes, OneCallerOnEveryNodeNeverPassesTheQuota) {
  for (auto &n : node)
    write_node(*n, {}, -3); // JANE DOE everywhere, 3 reports
  ASSERT_EQ(run_all({}, 5), nodes);
  const std::vector<Record> rs = records();
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].name, "SYSOP");
  EXPECT_EQ(rs[1].name, "JANE DOE");
  EXPECT_EQ(rs[1].taken, 3);
  EXPECT_EQ(rs[1].allowed, 3);
  EXPECT_EQ(log_count("Download completed in VELMORAN"), 3);
  EXPECT_EQ(log_count("Download in Velmoran NOT successfull"), 0);
  EXPECT_EQ(archives(), 3);
  int told = 0;
  for (auto &b : node)
    told += has(read_all(b->dir + "/screen.txt"),
                "Sorry BUT you have taken ALL the reports your allowed");
  EXPECT_EQ(told, nodes) << "every node ends at the quota";
}

} // namespace
