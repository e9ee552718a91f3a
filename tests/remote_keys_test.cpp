// End-to-end tests of the caller's typing on the direct driver (interface line I): Ctrl-S
// holds output and the next byte only resumes it, Ctrl-K stops a long file at once, and a
// megabyte of typing with 227 bytes among it leaves the door answering.
#include "tests/remote_door.h"

namespace {

using namespace remote_door;

class RemoteKeys : public RemoteDoor {
protected:
  void SetUp() override {
    ASSERT_TRUE(caller.ok());
    std::string equipment = "****\n";
    for (int i = 1; i <= 60; ++i)
      equipment += "EQUIPMENT ITEM " + std::to_string(i) + " " + std::string(50, '.') + "\n";
    make_board(equipment + "------------\n");
    // The direct driver, and the equipment list offered.
    write_file(board.dir + "/VELMORAN.CNF",
               "I" + test_support::velmoran_cnf(
                         {.work_dir = board.work, .max_report = -5, .equipment = true})
                         .substr(4));
  }
  // A welcome of 30000 numbered lines (about 2 MB).
  void write_long_welcome() {
    std::string welcome;
    for (int i = 1; i <= 30000; ++i)
      welcome += "WELCOME LINE " + std::to_string(i) + " " + std::string(50, '.') + "\r\n";
    write_file(board.dir + "/WELCOME", welcome);
  }
  void answer(const std::string &prompt, const std::string &keys) {
    ASSERT_TRUE(caller.next(prompt)) << "never shown: " << prompt << "\n" << caller.seen();
    caller.type(keys);
  }

  test_support::PtyCaller caller;
};

// A megabyte typed at a prompt, with 227 bytes among it: the door keeps answering (the
// line input takes what fits), and 227 is never taken as data or as the end of the call.
TEST_F(RemoteKeys, AMegabyteOfTypingLeavesTheDoorAnswering) {
  start_door(door_env(caller.slave_path()));
  answer("Press (Enter)", "\r");
  ASSERT_TRUE(caller.next("Select a number")) << caller.seen();
  std::string flood(1 << 20, '7');
  for (std::size_t i = 0; i < flood.size(); i += 1000)
    flood[i] = '\xe3'; // 227
  caller.type(flood);
  // What did not fit the receive ring was dropped, as a UART's overrun drops it: the
  // caller presses Enter (again) until the door asks again.
  bool refused = false;
  for (int i = 0; i < 10 && !refused; ++i) {
    caller.type("\r");
    refused = caller.next("is an invalid selection", std::chrono::seconds(2));
  }
  ASSERT_TRUE(refused) << caller.seen().substr(caller.seen().size() - 600);
  answer("Press (Enter)", "\r");
  // An Enter typed meanwhile may answer the list once more; the door still answers.
  bool models = false;
  for (int i = 0; i < 3 && !models; ++i) {
    ASSERT_TRUE(caller.next("Select a number (Q=Exit): "))
        << caller.seen().substr(caller.seen().size() - 600);
    caller.type("1\r");
    models = caller.next("Camaro", std::chrono::seconds(2));
  }
  ASSERT_TRUE(models) << caller.seen().substr(caller.seen().size() - 600);
  answer("Select a number", "Q\r");
  if (caller.next("Select a number", std::chrono::seconds(5))) // back at the first list
    caller.type("Q\r");
  EXPECT_EQ(finish_door(), 0);
  EXPECT_EQ(read_all(board.pcb + "/CALLER").find("Carrier Lost"), std::string::npos);
}

// Ctrl-S while a long welcome is on its way holds the output; the next byte (an Enter)
// only resumes it: had it reached the door, it would answer "Press (Enter)" by itself.
TEST_F(RemoteKeys, CtrlSPausesAndTheNextByteOnlyResumes) {
  // The caller's pages have no "More:" (page length 0); the welcome is long.
  board.write_users({{"SYSOP", 100}, {"JANE DOE", 10, 0}});
  write_long_welcome();
  start_door(door_env(caller.slave_path()));
  ASSERT_TRUE(caller.next("WELCOME LINE 100 ")) << caller.seen().size();
  caller.type("\x13");
  // Held (what was already on its way may still come): no end of the welcome.
  EXPECT_FALSE(caller.next("WELCOME LINE 30000 ", std::chrono::milliseconds(1000))) << "not paused";
  caller.type("\r"); // resumes, and is no key
  ASSERT_TRUE(caller.next("Press (Enter)", std::chrono::seconds(30)));
  EXPECT_FALSE(caller.next("Select a number", std::chrono::milliseconds(1000)))
      << "the resuming byte answered the prompt";
  caller.type("\r");
  ASSERT_TRUE(caller.next("Select a number"));
  caller.type("Q\r");
  EXPECT_EQ(finish_door(), 0);
}

// Ctrl-K while a long welcome is on its way: what waits is thrown away and the file
// stops at once; the door goes on to its prompt, which waits for the caller's Enter.
TEST_F(RemoteKeys, CtrlKStopsALongFileAtOnce) {
  board.write_users({{"SYSOP", 100}, {"JANE DOE", 10, 0}});
  write_long_welcome();
  start_door(door_env(caller.slave_path()));
  ASSERT_TRUE(caller.next("WELCOME LINE 100 ")) << caller.seen().size();
  caller.type("\x0b");
  ASSERT_TRUE(caller.next("Press (Enter)", std::chrono::seconds(30)));
  EXPECT_EQ(caller.seen().find("WELCOME LINE 30000 "), std::string::npos);
  // The cancel came before the pause's input began: its stuffed Enter is dropped there,
  // and only the caller's own Enter goes on.
  EXPECT_FALSE(caller.next("Select a number", std::chrono::seconds(2)))
      << "the cancel's Enter answered the pause";
  caller.type("\r");
  ASSERT_TRUE(caller.next("Select a number")) << caller.seen().substr(caller.seen().size() - 300);
  caller.type("Q\r");
  EXPECT_EQ(finish_door(), 0);
}

} // namespace
