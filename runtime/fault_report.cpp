// Everything the handler needs is prepared beforehand in fixed buffers: in the handler no
// allocation, lock or stdio, and lines fatal_error already wrote are not written twice.
#include "runtime/fault_report.h"

#include "platform/clock/clock.h"
#include "platform/dos/dos_names.h"
#include "platform/process/fault_exit.h"
#include "runtime/call_values.h"
#include "runtime/core/pcboard_io.h"

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

namespace fault_report {

namespace {

constexpr int fatal_exit_code = 99;
constexpr std::size_t log_width = 62; // a caller-log line before its CR LF

long long clock_offset = 0;                // the runtime's clock minus the wall clock, in seconds
volatile std::sig_atomic_t files_done = 0; // the lines are written already
volatile std::sig_atomic_t entered = 0;    // fault_exit is running

// A text built in a fixed buffer; what does not fit is cut.
struct Line {
  char bytes[512];
  std::size_t size = 0;
  void add(std::string_view s) {
    for (char c : s)
      if (size < sizeof bytes)
        bytes[size++] = c;
  }
  void add_digits(long long n, int width) { // zero-padded to width, more when needed
    char d[24];
    int count = 0;
    if (n < 0)
      n = -n;
    do {
      d[count++] = char('0' + n % 10);
      n /= 10;
    } while (n > 0);
    while (count < width)
      d[count++] = '0';
    while (count > 0)
      add(std::string_view(&d[--count], 1));
  }
  void add_hex_word(std::uint16_t w) {
    constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
      add(std::string_view(&hex[(w >> shift) & 15], 1));
  }
  void pad_to(std::size_t n) {
    while (size < n && size < sizeof bytes)
      bytes[size++] = ' ';
  }
};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long days_from_civil(long long y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
void civil_from_days(long long z, long long &y, int &m, int &d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// "MM-DD-YY HH:MM" of the runtime's clock now, as the fatal-error path writes it.
void add_date_and_time(Line &line) {
  const long long local = fault_exit::wall_seconds() + clock_offset;
  long long days = local / 86400, secs = local % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  long long year = 0;
  int month = 0, day = 0;
  civil_from_days(days, year, month, day);
  line.add_digits(month, 2);
  line.add("-");
  line.add_digits(day, 2);
  line.add("-");
  line.add_digits((year - 1900) % 100, 2);
  line.add(" ");
  line.add_digits(secs / 3600, 2);
  line.add(":");
  line.add_digits(secs / 60 % 60, 2);
}

std::string host_path(std::string_view dos_name) {
  if (dos_name.empty())
    return {};
  dos_names::Resolved r = dos_names::resolve(dos_name);
  return r.dos_error == 0 && r.device == dos_names::Device::none ? r.host : std::string();
}

// The door batch's bytes as the fatal-error path writes them: drive, "cd" the rest, "%1".
std::string door_batch_text() {
  std::string_view dir = call_values::system_dir.view();
  std::string text;
  if (dir.size() >= 2 && dir[1] == ':') {
    text.append(dir.substr(0, 2)).append("\r\n");
    dir.remove_prefix(2);
  }
  return text.append("cd ").append(dir).append("\r\n%1\r\n");
}

} // namespace

void prepare() {
  const pc_clock::Date d = pc_clock::clock().today();
  const pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  clock_offset = days_from_civil(d.year, d.month, d.day) * 86400 + t.hour * 3600 + t.minute * 60 +
                 t.second - fault_exit::wall_seconds();
  fault_exit::set_path(fault_exit::File::error_report, host_path("$door.err"));
  const auto &log = pcboard_io::pcb_dat.caller_log_path;
  fault_exit::set_path(fault_exit::File::caller_log,
                       log.size() < 3 ? std::string() : host_path(log.view()));
  fault_exit::set_path(fault_exit::File::door_batch,
                       call_values::system_dir.empty()
                           ? std::string()
                           : host_path(call_values::door_batch_name.view()));
  fault_exit::set_prepared_text(fault_exit::File::door_batch, door_batch_text());
}

void lines_written() {
  files_done = 1;
}

void fault_exit(int error_number, std::uint16_t segment, std::uint16_t offset) {
  if (entered || files_done) {
    fault_exit::restore_terminal();
    fault_exit::exit_now(fatal_exit_code);
  }
  entered = 1;
  Line message;
  message.add("Runtime error: ");
  message.add_digits(error_number, 1);
  message.add(" PC=");
  message.add_hex_word(segment);
  message.add(":");
  message.add_hex_word(offset);
  const std::string_view text(message.bytes, message.size);

  Line header;
  add_date_and_time(header);
  header.add(" ");
  header.add(call_values::program_name.view().substr(0, 20));
  header.add(" ");
  header.add(call_values::version_text);
  header.add("\r\n");

  Line report = header;
  report.add(" ");
  report.add(text);
  report.add("\r\n");
  fault_exit::append(fault_exit::File::error_report, report.bytes, report.size, false);

  Line log;
  log.add("      ");
  log.add(text);
  log.size = log.size < log_width ? log.size : log_width;
  log.pad_to(log_width);
  log.add("\r\n");
  fault_exit::append(fault_exit::File::caller_log, log.bytes, log.size, true);

  if (call_values::entry_code == '-')
    fault_exit::replace_with_prepared(fault_exit::File::door_batch);

  fault_exit::restore_terminal();
  fault_exit::write_terminal(header.bytes, header.size);
  fault_exit::exit_now(fatal_exit_code);
}

} // namespace fault_report
