// Tests of the sysop's keys: each key of the table and the status kind drawn after it,
// the macros, F8's log-off, Alt-B's memory line, chat with the caller (F10) and Alt-I.
#include "runtime/sysop_keys.h"

#include "platform/process/memory_use.h"
#include "platform/screen/keys.h"
#include "runtime/call_values.h"
#include "runtime/chat_shell.h"
#include "runtime/fake_call_for_tests.h"
#include "runtime/status_line.h"

#include <deque>

namespace {

namespace ls = local_screen;
namespace scan = keys::scan;
using pcboard_io::pcb_dat;
using pcboard_io::pcb_sys;

// A fake clock that types the sysop's next scripted keys when the door waits for a key,
// so the caller's and the sysop's keys can take turns.
class TurnClock : public pc_clock::FakeClock {
public:
  std::deque<std::string> sysop_turns;
  int wait(int ms, const int *fds, int nfds) override {
    if (!sysop_turns.empty()) {
      ls::push_keys(sysop_turns.front());
      sysop_turns.pop_front();
      return 0;
    }
    return FakeClock::wait(ms, fds, nfds);
  }
};

class SysopKeys : public FakeCall {
protected:
  TurnClock turns;
  void SetUp() override {
    FakeCall::SetUp();
    pc_clock::set_clock(&turns);
    pcb_sys.display_flag.set("-1");
    pcb_sys.sysop_flag = ' ';
    pcb_user_city("SPRINGFIELD");
  }
  static void pcb_user_city(const char *c) { pcboard_io::pcb_user.city.set(c); }
  static void press(std::uint8_t scan_code) { sysop_keys::sysop_key(scan_code); }
};

TEST_F(SysopKeys, SysopFlagLetters) {
  press(scan::alt_n);
  press(scan::alt_n);
  EXPECT_EQ(pcb_sys.sysop_flag, ' ');
  press(scan::alt_x);
  EXPECT_EQ(pcb_sys.sysop_flag, 'X');
  press(scan::alt_n);
  EXPECT_EQ(pcb_sys.sysop_flag, 'N');
  EXPECT_EQ(ls::char_at(73, 24), 'N'); // the status line drawn again after each key
}

TEST_F(SysopKeys, FlagKeysSwitchTheirFieldsBothWays) {
  struct Case {
    std::uint8_t key;
    pcboard_records::PcbFlag *field;
  } cases[] = {{scan::f3, &pcb_sys.printer_flag},
               {scan::f4, &pcb_sys.page_bell_flag},
               {scan::f7, &pcb_sys.caller_alarm_flag},
               {scan::f9, &pcb_sys.display_flag}};
  for (const Case &c : cases) {
    c.field->set("-1");
    press(c.key);
    EXPECT_EQ(c.field->view(), " 0") << int(c.key);
    c.field->set("XY"); // anything not starting with '-' counts as off
    press(c.key);
    EXPECT_EQ(c.field->view(), "-1") << int(c.key);
  }
  press(scan::alt_p);
  EXPECT_TRUE(call_values::printer_echo);
  EXPECT_EQ(ls::char_at(64, 25), 'P');
  press(scan::alt_p);
  EXPECT_FALSE(call_values::printer_echo);
}

TEST_F(SysopKeys, EachKeyDrawsItsKindAndTheNextRedrawIsNormal) {
  struct Case {
    std::uint8_t key;
    const char *row24_start;
  } cases[] = {{scan::home, "  Alt-  N=Next"},
               {scan::page_up, "              (M12"},
               {scan::page_down, "                /  "},
               {scan::f1, " () "},
               {scan::alt_q, " () "}};
  for (const Case &c : cases) {
    press(c.key);
    EXPECT_EQ(ls::row_text(24).substr(0, std::string_view(c.row24_start).size()), c.row24_start)
        << int(c.key);
    // The kind is not remembered.
    status_line::draw_status_line(status_line::normal);
    EXPECT_EQ(ls::row_text(24).substr(0, 4), " () ") << int(c.key);
  }
  EXPECT_EQ(line.sent, "");
}

TEST_F(SysopKeys, UpAndDownMoveTheTimeLeftByFiveMinutes) {
  const int before = time_limits::minutes_left();
  press(scan::up);
  EXPECT_EQ(time_limits::minutes_left(), before + 5);
  press(scan::down);
  press(scan::down);
  EXPECT_EQ(time_limits::minutes_left(), before - 5);
}

TEST_F(SysopKeys, MacrosAreTypedWithAReturn) {
  press(scan::shift_f3); // the third macro is empty: only CR
  EXPECT_EQ(input::type_ahead.str(), "\r");
  pcb_dat.sysop_macros[0] = "HELLO THERE";
  press(scan::shift_f1);
  EXPECT_EQ(input::type_ahead.str(), "HELLO THERE\r");
  pcb_dat.sysop_macros[9] = std::string(200, 'm');
  press(scan::shift_f10);
  // Cut to 128 characters with its CR: a macro that long loses the CR.
  EXPECT_EQ(input::type_ahead.str(), std::string(128, 'm'));
}

TEST_F(SysopKeys, F8LogsTheCallerOff) {
  press(scan::f8);
  EXPECT_TRUE(call_state::call_lost);
  EXPECT_NE(line.sent.find("Automatic Disconnect Completed!"), std::string::npos);
  EXPECT_EQ(input::get_key(), input::key_call_ended);
}

TEST_F(SysopKeys, AltBShowsTheMemoryLineToTheSysopOnly) {
  ls::set_cursor(1, 10);
  press(scan::alt_b);
  const std::string row = ls::row_text(10);
  EXPECT_EQ(row.substr(0, 8), "Memory: ") << row;
  EXPECT_NE(row.find("k / peak "), std::string::npos) << row;
  EXPECT_EQ(row.find("-1"), std::string::npos) << row; // the kernel gave both values
  EXPECT_EQ(ls::cursor_row(), 11);
  EXPECT_EQ(line.sent, "");

  const memory_use::MemoryUse m =
      memory_use::parse_status("Name:\tx\nVmHWM:\t  2048 kB\nVmRSS:\t  1024 kB\n");
  EXPECT_EQ(m.resident_kb, 1024);
  EXPECT_EQ(m.peak_kb, 2048);
  EXPECT_EQ(memory_use::parse_status("").resident_kb, -1);
}

// ---- Chat (F10) ----

class Chat : public SysopKeys {
protected:
  void SetUp() override {
    SysopKeys::SetUp();
    call_values::ansi_enabled = true;
  }
};

TEST_F(Chat, BothSidesTypeInTheirColoursAndOnlyTheSysopsEscEnds) {
  line.received = "yo\x1bok";     // the caller's ESC does not end chat
  turns.sysop_turns = {"hi\x1b"}; // typed once the caller has stopped
  press(scan::f10);
  const std::string &sent = line.sent;
  const std::size_t active = sent.find("Sysop CHAT active at 12:00");
  // The log line left white in force: the caller's keys need no new sequence.
  const std::size_t white = sent.find("\x1b[1;37mSysop CHAT active at 12:00\r\nyook");
  const std::size_t green = sent.find("yook\x1b[1;32mhi");
  const std::size_t ended = sent.find("Sysop CHAT ended at 12:00");
  ASSERT_NE(active, std::string::npos) << sent;
  ASSERT_NE(white, std::string::npos) << sent;
  ASSERT_NE(green, std::string::npos) << sent;
  ASSERT_NE(ended, std::string::npos) << sent;
  EXPECT_LE(white, active);
  EXPECT_LT(white, green);
  EXPECT_LT(green, ended);
  EXPECT_EQ(sent.find("Press (ESC)"), std::string::npos); // the sysop's notice is local
  EXPECT_NE(ls::screen_text().find("Press (ESC) to exit chat mode."), std::string::npos);
  EXPECT_NE(ls::screen_text().find("yook"), std::string::npos);
  EXPECT_NE(ls::screen_text().find("hi"), std::string::npos);
  EXPECT_FALSE(call_values::chat_active);
  // Afterwards the interrupted line ends and the interrupted output stops.
  EXPECT_EQ(input::type_ahead.str(), "\r");
  EXPECT_EQ(display::line_count, 2000);
}

TEST_F(Chat, WordWrapAndBackspace) {
  call_values::ansi_enabled = false;
  // A word without spaces wraps after column 78; a word that begins after column 68
  // starts a new line; BS takes back what was shown.
  line.received = std::string(80, 'a') + "\r" + std::string(68, 'b') + " cd\rxy\b\bz";
  turns.sysop_turns = {"\x1b"};
  press(scan::f10);
  const std::string want =
      std::string(78, 'a') + "\r\naa\r\n" + std::string(68, 'b') + " \r\ncd\r\nxy\b \b\b \bz";
  EXPECT_NE(line.sent.find(want), std::string::npos) << line.sent;
}

TEST_F(Chat, F10DuringChatStartsNoSecondChat) {
  call_values::ansi_enabled = false;
  turns.sysop_turns = {std::string("\0\x44", 2), "q\x1b"};
  press(scan::f10);
  const std::string &sent = line.sent;
  const std::size_t first = sent.find("Sysop CHAT active");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(sent.find("Sysop CHAT active", first + 1), std::string::npos);
  EXPECT_NE(sent.find("q"), std::string::npos); // chat went on after the second F10
  EXPECT_EQ(sent.find("Sysop CHAT ended"), sent.rfind("Sysop CHAT ended"));
}

TEST_F(Chat, TheCallerHangingUpEndsChatWithItsLogLine) {
  line.carrier = false;
  press(scan::f10);
  EXPECT_FALSE(call_values::chat_active);
  EXPECT_NE(ls::screen_text().find("Sysop CHAT ended at"), std::string::npos);
}

// ---- Input from a file (Alt-I) ----

TEST_F(SysopKeys, InputFileThatCannotBeOpenedChangesNothing) {
  line.received = "/nonexistent/KEYS\r";
  press(scan::alt_i);
  EXPECT_FALSE(chat_shell::input_file_active);
  EXPECT_TRUE(input::input_text.empty());
  EXPECT_NE(line.sent.find("Input from what file:"), std::string::npos);
}

TEST_F(SysopKeys, AltIAgainStopsTheInputFile) {
  line.received = write_file("KEYS", "abc\r\n") + "\r";
  press(scan::alt_i);
  ASSERT_TRUE(chat_shell::input_file_active);
  EXPECT_EQ(input::get_key(), 'a');
  const std::size_t asked = line.sent.size();
  press(scan::alt_i);
  EXPECT_FALSE(chat_shell::input_file_active);
  EXPECT_EQ(line.sent.size(), asked); // no second question
  line.received = "z";
  EXPECT_EQ(input::get_key(), 'z');
}

} // namespace
