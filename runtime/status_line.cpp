// Drawing the rows puts the cursor back where it was, above them; with the sysop's display
// off the screen is blanked and the cursor homed; the password never reaches the screen.
#include "runtime/status_line.h"

#include "common/bit_map.h"
#include "common/mbf.h"
#include "common/numbers.h"
#include "common/pcboard_records.h"
#include "platform/clock/clock.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/line_watch.h"

#include <algorithm>
#include <string>

namespace status_line {

namespace {

namespace ls = local_screen;
using pcboard_io::pcb_dat;
using pcboard_io::pcb_sys;
using pcboard_io::pcb_user;

// Text-mode attribute bytes with the background in the high nibble: bright white on black, black
// on grey, and the latter with the top bit set, shown as blinking or as a bright background.
constexpr std::uint8_t normal_attr = 0x0F, status_attr = 0x70, highlight_attr = 0xF0;
constexpr int max_conference = 39; // the bit map holds conferences 0-39

void put(std::string_view text) {
  ls::bios_write(text);
}
void line_end() {
  ls::bios_write("\r\n");
}

// Back to column n when past it, otherwise spaces up to it.
void pad_to(int n) {
  // Moving back erases nothing; the next text overwrites what stands there. For n = 59, a cursor
  // in column 50 writes nine spaces, while one in column 63 jumps back to 59.
  const int c = ls::cursor_column();
  if (c > n)
    ls::set_cursor(n, ls::cursor_row());
  else
    put(std::string(std::size_t(n - c), ' '));
}

std::string format_date(std::string_view d) {
  // Input is YYMMDD, so "940612" becomes "06-12-94". Padding to six characters keeps substr from
  // throwing on a short or empty date.
  std::string s(d);
  s.resize(6, ' ');
  return s.substr(2, 2) + "-" + s.substr(4, 2) + "-" + s.substr(0, 2);
}

std::string kbytes_text(const unsigned char (&total)[8]) {
  // The totals are stored as eight-byte MBF doubles and shown in whole kilobytes: 1500000 bytes
  // appear as 1464.
  return util::long_text(util::mbf_double_to_real(total) / 1024);
}

void node_mark() {
  if (pcb_dat.node_flag) {
    ls::screen_attr = normal_attr;
    put(pcb_dat.node_id);
    put(" ");
    // The rest of the row is drawn in whatever attribute is current, so the status attribute must
    // be back before returning.
    ls::screen_attr = status_attr;
  } else {
    put(" ");
  }
}

void draw_help() {
  put("  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v2.8");
  pad_to(79);
  line_end();
  put("  F3=Print   F4=Page   F5=Shell   F7=Alarm   F8=Logoff   F9=Display  F10=Chat");
  // Padding ends with the cursor in column 79, so column 80 is not written; a character there on
  // row 25 could scroll the screen.
  pad_to(79);
}

void draw_normal() {
  node_mark();
  put("(" + call_values::baud_text + ") " + call_values::caller_name + " - ");
  put(pcb_user.city.view());
  // Right-aligns the program name to end in column 66: an eight-letter name starts in 59. A long
  // caller name and city lose their tail to it, which keeps the logon time, flag and clock in
  // fixed columns.
  pad_to(67 - int(call_values::program_name.size()));
  put(call_values::program_name);
  put(" ");
  put(pcb_sys.logon_time.view());
  ls::screen_attr = highlight_attr;
  put(std::string(1, pcb_sys.sysop_flag));
  ls::screen_attr = status_attr;
  const pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  put(util::two_digits(t.hour) + ":" + util::two_digits(t.minute) + " ");
  line_end();

  std::string flags = "(";
  if (pcboard_records::flag_on(pcb_sys.printer_flag))
    flags += "P";
  if (pcboard_records::flag_on(pcb_sys.page_bell_flag))
    flags += "B";
  if (pcboard_records::flag_on(pcb_sys.caller_alarm_flag))
    flags += "A";
  flags += ")";
  put(" (" + format_date(pcb_user.last_date_on.view()) +
      ")  #On=" + util::int_text(pcb_user.times_on) + "  Sec" + util::int_text(pcb_sys.conference) +
      "=" + util::int_text(pcb_user.security_level) + "  Up=" + util::int_text(pcb_user.uploads) +
      "/" + kbytes_text(pcb_user.upload_bytes) + "k  Dn=" + util::int_text(pcb_user.downloads) +
      "/" + kbytes_text(pcb_user.download_bytes) + "k  " + flags);
  // P and F share columns 64-65, F taking 64 when it stands alone. The second padding keeps the
  // activity code in column 66 either way.
  pad_to(64);
  if (call_values::printer_echo)
    put("P");
  if (call_values::debug_enabled)
    put("F");
  pad_to(66);
  put(std::string(1, call_values::activity_code));
  put(" (Home)=Help ");
}

void draw_conferences() {
  node_mark();
  // Puts the ruler's M in column 16, under which the 15-character label on row 25 places
  // conference 0.
  pad_to(15);
  put("(M123456789012345678901234567890123456789)");
  pad_to(67);
  ls::blank_to_line_end(); // the kind drawn before may have filled the rest of the row
  line_end();
  put("  MBase Areas: ");
  // The loop includes last because conference 0 is the main board. A count of 5 tests bits 0-5; a
  // count of 60 is cut to 39, so the marks end in column 55.
  const int last = std::min<int>(pcb_dat.conference_count, max_conference);
  for (int i = 0; i <= last; ++i)
    put(util::bit_test(pcb_user.conference_flags, i) ? "X" : " ");
  pad_to(79);
}

void draw_caller_details() {
  node_mark();
  put(" ");
  put(pcb_user.data_phone.view());
  put(" /  ");
  put(pcb_user.home_phone.view());
  put("  E/D: ");
  put(pcb_user.expiration_date.view());
  put("  P/W: ************"); // the password itself never reaches the screen
  pad_to(67);
  ls::blank_to_line_end();
  line_end();
  put("  C1: ");
  put(pcb_user.comment_1.view());
  put("   C2: ");
  put(pcb_user.comment_2.view());
  pad_to(79);
}

} // namespace

void init_status_line() {
  ls::screen_attr = normal_attr;
  // Lifts existing text clear of the two rows: from row 25 both line ends scroll, from row 24 only
  // the second does, and either way the text lands on row 23.
  if (ls::cursor_row() > 23) {
    line_end();
    line_end();
  }
  ls::set_region_bottom(23);
  ls::set_cursor(1, 23);
  draw_status_line(normal);
}

void draw_status_line(int kind) {
  ls::status_shown = true;
  line_watch::check_carrier();
  int c = ls::cursor_column();
  // A cursor found on row 24 or 25 is restored to row 23, so later output cannot start inside the
  // status rows.
  int r = std::min(ls::cursor_row(), 23);
  // Rows 24-25 lie outside the protected 23-row region, so it is opened for drawing and narrowed
  // again before the cursor goes back.
  ls::set_region_full();
  ls::set_cursor(1, 24);
  ls::screen_attr = status_attr;
  if (!pcboard_records::flag_on(pcb_sys.display_flag)) {
    // The sysop has the local display off: the screen stays blank.
    ls::screen_attr = normal_attr;
    // Replaces the saved position, since the shared ending below would otherwise return the cursor
    // to its old place on a blank screen.
    c = 1;
    r = 1;
    ls::blank_screen();
  } else {
    switch (kind) {
    case help:
      draw_help();
      break;
    case conferences:
      draw_conferences();
      break;
    case caller_details:
      draw_caller_details();
      break;
    default:
      draw_normal();
    }
  }
  ls::screen_attr = normal_attr;
  ls::set_region_bottom(23);
  ls::set_cursor(c, r);
}

void remove_status_line() {
  ls::set_region_full();
  ls::set_cursor(1, 25);
  ls::blank_to_line_end();
  ls::set_cursor(1, 24);
  ls::blank_to_line_end();
  ls::set_cursor(1, 23);
  ls::status_shown = false;
}

} // namespace status_line
