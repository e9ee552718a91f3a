// Tests of caller input: the key sources and their order, the idle clock and the
// keyboard time-out, the line editor, the non-stop suffix, words and prompts.
#include "runtime/input.h"

#include "platform/port/endpoint.h"
#include "platform/screen/keys.h"
#include "runtime/call_values.h"
#include "runtime/chat_shell.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/display.h"
#include "runtime/fake_call_for_tests.h"
#include "runtime/line_watch.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace {

using input::get_key;

// Fixture for a remote caller: keys put in line.received travel through the serial branch of the
// key wait, and what the code shows the caller can be checked in line.sent. Time moves on the fake
// clock, so waits of minutes cost nothing.
class Input : public FakeCall {
protected:
  // The keys replace whatever an earlier call left unread. They must end the line themselves, with
  // a CR or a Ctrl-K, because read_line leaves its loop only on a CR or a lost call.
  std::string read(const std::string &keys, int max) {
    line.received = keys;
    std::string buffer;
    input::read_line(buffer, max);
    return buffer;
  }
};

TEST_F(Input, KeySourcesInOrder) {
  input::type_ahead = "a";
  local_screen::push_keys("b");
  line.received = "c";
  EXPECT_EQ(get_key(), 'a');
  EXPECT_EQ(get_key(), 'b');
  EXPECT_FALSE(input::key_from_remote);
  EXPECT_EQ(get_key(), 'c');
  EXPECT_TRUE(input::key_from_remote);
  // 0xE3 is 227, the code that tells callers of get_key the call is over. A local key with that
  // value comes back as 255, so typing it cannot pass for a hang-up.
  local_screen::push_keys("\xE3"); // the call-ended code is never a local key
  EXPECT_EQ(get_key(), input::key_sysop);
}

TEST_F(Input, InputFileStandsInForTheKeyboardUntilItsEnd) {
  write_file("KEYS", "Y\nno\r\n");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  local_screen::push_extended_key(keys::scan::alt_i); // asks for the file
  // This answers the question for the file's name that the sysop key asks inside the first
  // get_key.
  line.received = "keys\r";
  EXPECT_EQ(get_key(), input::key_sysop);
  ASSERT_TRUE(chat_shell::input_file_active);
  // The key waits on the line during the whole loop, which shows that the file is asked before any
  // device. The lone LF after Y comes back as CR LF while the existing CR LF stays one pair, so
  // six bytes in the file give seven keys.
  line.received = "z";
  std::string keys;
  for (int i = 0; i < 7; ++i)
    keys += char(get_key());
  EXPECT_EQ(keys, "Y\r\nno\r\n");
  EXPECT_EQ(get_key(), 'z');
  EXPECT_FALSE(chat_shell::input_file_active);
}

// key_source sets pause_char to 255 before it waits, so the Ctrl-S (19) is delivered as a key. The
// next display_text puts the pause character back.
TEST_F(Input, CtrlSWhileWaitingIsAKey) {
  line.received = "\x13";
  EXPECT_EQ(get_key(), 19);
  EXPECT_EQ(port::pause_char, 255);
  display::display_text("x");
  EXPECT_EQ(port::pause_char, 19);
}

// The wait does not trust the first missing carrier: check_carrier spends its two seconds, and
// only a carrier that is still absent afterwards ends the call.
TEST_F(Input, LostCarrierEndsTheWaitTwoSecondsLater) {
  line.carrier = false;
  EXPECT_EQ(get_key(), input::key_call_ended);
  EXPECT_TRUE(call_state::call_lost);
  EXPECT_GE(clock.waited_ms, 2000);
  EXPECT_NE(line.sent.find("Carrier Lost ..."), std::string::npos);
}

// In a death test's child: the disconnect handlers installed as at program start, the
// fixture's call set up again, the signal raised; exit 0 when the next key wait ends
// the call at once.
class InputSignals : public Input {
protected:
  [[noreturn]] void end_by_signal(int sig, bool local) {
    const char *argv[] = {"velmoran", "VELMORAN.CNF", "."};
    startup::runtime_init(3, argv);
    // The second SetUp must follow runtime_init, and the local flag must follow SetUp, or the call
    // set up for the test would be overwritten.
    SetUp();
    call_state::local_caller = local;
    std::raise(sig);
    // The zero wait is the point of the check: an ending reached through a time-out or the
    // two-second carrier check would also return 227, but only after the clock had moved.
    const bool ended =
        get_key() == input::key_call_ended && call_state::call_lost && clock.waited_ms == 0;
    std::_Exit(ended ? 0 : 1);
  }
};

TEST_F(InputSignals, TerminateOrHangUpEndsAnyCallAtOnce) {
  // No carrier is watched for a caller at the keyboard; the signal ends the call all
  // the same, and a remote caller's call without the carrier check's two seconds.
  for (int sig : {SIGTERM, SIGHUP})
    for (bool local : {true, false})
      EXPECT_EXIT(end_by_signal(sig, local), ::testing::ExitedWithCode(0), "")
          << "signal " << sig << " local " << local;
}

// The time-out is in whole minutes and elapsed / 60 >= 2 first holds at 120 seconds, hence the
// exact 120000 ms. Marks in the first minute stay silent because the bell needs more than 60
// seconds.
TEST_F(Input, KeyboardTimeoutAtTheFirstClockChangeAfterIt) {
  pcboard_io::pcb_dat.keyboard_timeout = 2;
  EXPECT_EQ(get_key(), input::key_call_ended);
  EXPECT_TRUE(call_state::call_lost);
  EXPECT_EQ(clock.waited_ms, 120000);
  EXPECT_NE(line.sent.find("Keyboard Time Expired!"), std::string::npos);
  // The bell rings at the idle marks of the second minute only: 62, 90, 115 and 118 s.
  EXPECT_EQ(std::count(line.sent.begin(), line.sent.end(), '\a'), 4);
  EXPECT_LE(clock.wait_calls, 121); // one sleep per second, no busy loop
}

TEST_F(Input, IdleMarksTheActivityButGivesItBack) {
  pcboard_io::pcb_dat.keyboard_timeout = 5;
  call_values::activity_code = '3';
  // The caller's key comes only after 40 idle seconds: the clock delivers it.
  struct LateKey : pc_clock::FakeClock {
    endpoint::FakeEndpoint *l;
    char seen_activity = 0;
    int wait(int ms, const int *fds, int n) override {
      if (waited_ms >= 40000 && l->received.empty()) {
        seen_activity = call_values::activity_code;
        l->received = "k";
      }
      return pc_clock::FakeClock::wait(ms, fds, n);
    }
  } late;
  late.set({1994, 6, 15}, {12, 0, 0, 0});
  late.l = &line;
  pc_clock::set_clock(&late);
  EXPECT_EQ(get_key(), 'k');
  EXPECT_EQ(late.seen_activity, '0');
  EXPECT_EQ(call_values::activity_code, '3');
  pc_clock::set_clock(&clock);
}

TEST_F(Input, LineEditing) {
  struct Case {
    std::string keys;
    int max;
    std::string buffer;
  };
  // A tab adds at least one space and stops at a multiple of 8 or at max: 3 characters grow to 8,
  // 8 grow to 16, and with max 5 only two spaces fit. Some literals are split because a hex escape
  // would otherwise swallow the following a or b as another digit.
  const Case cases[] = {
      {"abc\r", 255, "abc"},
      {"ab\bc\r", 255, "ac"},
      {"\b\x7f"
       "a\r",
       255, "a"},
      {"\t\r", 255, std::string(8, ' ')},
      {"abc\t\r", 255, "abc     "},
      {"abcdefgh\t\r", 255, "abcdefgh" + std::string(8, ' ')},
      {"abc\t\r", 5, "abc  "},
      {"xy\r", 1, "x"},
      {"a\x1b"
       "b\r",
       255, "ab"},
      {"a\x01"
       "b\r",
       255, "ab"},
      {"ab\x0b", 255, "ab"}, // Ctrl-K: the CR it stuffs ends the line
      {"\xe9\r", 255, "i"},  // bit 7 goes unless 8-bit input is on
  };
  for (const Case &c : cases)
    EXPECT_EQ(read(c.keys, c.max), c.buffer) << c.keys;

  pcboard_io::pcb_dat.allow_escape = true;
  pcboard_io::pcb_dat.eight_bit_input = true;
  EXPECT_EQ(read("a\x1b\xe9\r", 255), "a\x1b\xe9");
}

// The wrap comes before a character when the cursor is already beyond column 79. From 79 the a
// still fits and moves the cursor to 80, so the b starts the new line.
TEST_F(Input, EchoWrapsAfterColumn79) {
  const struct {
    int column;
    std::string sent;
  } cases[] = {{78, "ab"}, {79, "a\r\nb"}, {80, "\r\nab"}};
  for (const auto &c : cases) {
    line = {};
    local_screen::set_cursor(c.column, 5);
    EXPECT_EQ(read("ab\r", 255), "ab");
    EXPECT_EQ(line.sent, c.sent) << c.column;
  }
}

TEST_F(Input, RefusedKeysShowTheirSigns) {
  // The line is full after x, so the second key gets the bell and arrow. The control character
  // below is refused by the editor's default branch instead, whatever room is left.
  read("x\xe9\r", 1);
  EXPECT_NE(line.sent.find("x\x07\x18\x08\x20\x08"), std::string::npos);
  line = {};
  read("\x02\r", 5);
  EXPECT_EQ(line.sent.substr(0, 12), "\x18\x18\x18\x08\x08\x08\x20\x20\x20\x08\x08\x08");
}

TEST_F(Input, ExtendedLocalKeyIsIgnoredByTheEditor) {
  local_screen::push_extended_key(keys::scan::f1); // no action
  EXPECT_EQ(read("ok\r", 255), "ok");
}

TEST_F(Input, CancelledOutputDropsTheStuffedReturn) {
  input::cancel_output();
  EXPECT_EQ(read("ok\r", 255), "ok");
  EXPECT_EQ(display::line_count, 1);
}

// A clock whose waits are when the caller's bytes arrive: each wait of the door's hands
// the line the next of the given pieces.
struct ArrivalClock : pc_clock::FakeClock {
  endpoint::FakeEndpoint *line = nullptr;
  std::vector<std::string> pieces;
  int wait(int ms, const int *fds, int nfds) override {
    if (!pieces.empty()) {
      line->received += pieces.front();
      pieces.erase(pieces.begin());
    }
    return FakeClock::wait(ms, fds, nfds);
  }
};

// The caller's Ctrl-K on the direct driver, in both orders. One that reached the door
// before the line input began (not yet taken in) stopped output only: the input drops its
// CR and takes the caller's keys. One that comes while the input waits ends it at once,
// with what was typed; the keys typed after it are the prompt's next answer.
TEST_F(Input, CtrlKBeforeTheInputIsDroppedAndDuringItEndsIt) {
  call_state::bios_driver = false;
  display::set_line_count_for_tests(5);
  EXPECT_EQ(read("\x0b"
                 "ab\r",
                 255),
            "ab");
  EXPECT_EQ(display::line_count, 1);

  ArrivalClock arrivals;
  arrivals.line = &line;
  arrivals.pieces = {"\x0b", "cd\r"};
  pc_clock::set_clock(&arrivals);
  line = {};
  line.received = "ab";
  input::prompt_and_read("Pick:", "(Q)uit? ");
  pc_clock::set_clock(&clock);
  EXPECT_EQ(input::input_text.str(), "CD");
  const std::size_t first = line.sent.find("Pick:");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(line.sent.find("Pick:", first + 1), std::string::npos) << "asked again";
}

// The lost call is noticed before the line is looked at, so abc stays unread and the buffer holds
// just the character 227.
TEST_F(Input, LostCallGivesTheOneCharacterLine) {
  call_state::call_lost = true;
  EXPECT_EQ(read("abc\r", 255), "\xe3");
}

TEST_F(Input, InputLineUpperCasesAndTakesTheNonStopSuffix) {
  struct Case {
    std::string keys;
    std::string text;
    bool non_stop;
  };
  const Case cases[] = {
      {"abc\r", "ABC", false}, {"y ns\r", "Y", true},         {"ns\r", "NS", false},
      {"y;ns\r", "Y", true},   {"a ns b\r", "A NS B", false},
  };
  for (const Case &c : cases) {
    display::set_line_count_for_tests(0);
    line.received = c.keys;
    input::input_line(0);
    EXPECT_EQ(input::input_text.str(), c.text) << c.keys;
    EXPECT_EQ(display::line_count == display::lines_non_stop, c.non_stop) << c.keys;
  }
}

TEST_F(Input, NextWord) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  // Each call uses up one delimiter, so ";;" yields an empty word, while extra spaces are skipped
  // at the start of the next word. An overlong word is consumed whole: the two characters beyond
  // 128 are lost, not returned next.
  const Case cases[] = {
      {"A,B C", {"A", "B", "C", "", ""}},
      {"A;;B", {"A", "", "B", ""}},
      {"   X  Y", {"X", "Y", ""}},
      {std::string(130, 'W'), {std::string(128, 'W'), ""}},
  };
  for (const Case &c : cases) {
    input::input_text = c.text;
    for (const std::string &w : c.words) {
      input::next_word();
      EXPECT_EQ(input::input_word.str(), w) << c.text;
    }
  }
}

TEST_F(Input, ErasePromptLine) {
  input::erase_prompt_line(3);
  EXPECT_EQ(line.sent, "\r   \r");
  line = {};
  input::erase_prompt_line(258); // an 8-bit count
  EXPECT_EQ(line.sent, "\r  \r");
  line = {};
  call_values::ansi_enabled = true;
  input::erase_prompt_line(3);
  EXPECT_EQ(line.sent, "\r\x1b[K\x1b[0m");
}

TEST_F(Input, PromptAndReadAsksAgainAfterACancel) {
  // The Ctrl-K ends the first answer with the line count still at its cancelled value, which
  // repeats the prompt; the second read resets the count to 1 and takes the x.
  line.received = "\x0bx\r";
  input::prompt_and_read("Pick:", "(Q)uit? ");
  EXPECT_EQ(input::input_text.str(), "X");
  EXPECT_NE(line.sent.find("Pick:", line.sent.find("Pick:") + 1), std::string::npos);
}

TEST_F(Input, PressEnterTakesOneCharacter) {
  line.received = "ab\r";
  input::press_enter();
  EXPECT_EQ(line.sent.find("Press (Enter) to continue: "), 2u);
  // The prompt has 27 columns and the accepted a adds one, so 28 spaces between two CRs make up
  // the last 30 bytes. The refused b does not count.
  EXPECT_EQ(line.sent.substr(line.sent.size() - 30), "\r" + std::string(28, ' ') + "\r");
  EXPECT_EQ(display::line_count, 1);
}

// Once the call is ending (here the keyboard time-out) nothing would answer a
// prompt: none is shown.
TEST_F(Input, NoPromptOnceTheCallIsEnding) {
  pcboard_io::pcb_dat.keyboard_timeout = 1;
  EXPECT_EQ(input::get_key(), input::key_call_ended);
  ASSERT_TRUE(call_state::call_lost);
  line = {};
  input::press_enter();
  input::prompt("More:", "(Enter)? ");
  // Even without a prompt this still reads: input_line returns at once with the call-ended
  // character, and call_lost stops the loop from asking again.
  input::prompt_and_read("Pick:", "(Q)uit? ");
  EXPECT_EQ(line.sent.find("Press (Enter)"), std::string::npos) << line.sent;
  EXPECT_EQ(line.sent.find("More:"), std::string::npos);
  EXPECT_EQ(line.sent.find("Pick:"), std::string::npos);
}

TEST_F(Input, DisconnectWarningBelowFiveMinutes) {
  struct Case {
    int allowed;
    std::string warning; // empty: none
  };
  const Case cases[] = {{5, ""}, {4, "(4) minutes!"}, {-2, "(-2) minutes!"}};
  for (const Case &c : cases) {
    line = {};
    // A value that no case uses, so the once-per-value rule cannot silence the warning under test.
    input::last_warned_minutes = 99;
    pcboard_io::pcb_sys.time_allowed = std::int16_t(c.allowed);
    input::type_ahead = "a\r"; // typed ahead: the line ends before any time check
    std::string buffer;
    input::read_line(buffer, 255);
    // If the warning is missing, at is npos and the search that starts from it finds nothing
    // either, so the cases that expect a text fail as they should.
    const std::size_t at = line.sent.find("Warning: Automatic disconnect in ");
    if (c.warning.empty())
      EXPECT_EQ(at, std::string::npos) << c.allowed;
    else
      EXPECT_NE(line.sent.find(c.warning, at), std::string::npos) << c.allowed;
  }
}

TEST_F(Input, DisconnectWarningOncePerValue) {
  pcboard_io::pcb_sys.time_allowed = 3;
  read("a\r", 255);
  read("b\r", 255);
  const std::string warning = "Warning: Automatic disconnect in (3) minutes!\r\n";
  ASSERT_NE(line.sent.find(warning), std::string::npos);
  EXPECT_EQ(line.sent.find(warning, line.sent.find(warning) + 1), std::string::npos);

  line = {};
  input::warn_auto_disconnect(1);
  EXPECT_EQ(line.sent, "Warning: Automatic disconnect in (1) minute!\r\n");

  line = {};
  call_values::entry_code = 'K';
  pcboard_io::pcb_sys.time_allowed = 2;
  read("c\r", 255);
  EXPECT_EQ(line.sent.find("Warning"), std::string::npos);
}

} // namespace
