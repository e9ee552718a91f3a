// PCBoard's files read and written for the door: PCBOARD.SYS, the caller's USERS record,
// PCBOARD.DAT, the caller-log line and the printer copy. Reports states, ends nothing.
#include "runtime/core/pcboard_io.h"

#include "common/dos_file.h"
#include "common/paths.h"
#include "common/shared_append.h"
#include "common/text_file.h"
#include "platform/dos/dos_names.h"

#include <cstring>

namespace pcboard_io {

using namespace pcboard_records;

PcbSysRecord pcb_sys;
PcbUserRecord pcb_user;
PcbDatConfig pcb_dat;

namespace {

constexpr std::size_t dat_buffer_size = 8192;

// One line as the text-file device gives it, except that a line past the end of the
// file (or past a Ctrl-Z end mark), which the device gives as a lone Ctrl-Z, reads as
// an empty line: a short file never hands a Ctrl-Z on as a value.
void read_dat_line(text_file::TextFile &f, std::string &line) {
  text_file::text_read_line_checked(f, line);
  if (line == "\x1a")
    line.clear();
}

// One value by its reading kind.
std::string read_value(text_file::TextFile &f, DatReading reading, std::size_t length) {
  std::string line;
  read_dat_line(f, line);
  if (reading == DatReading::skip)
    while (dat_comment_line(line))
      read_dat_line(f, line);
  return dat_value(reading, length, line);
}

// A file name of PCBOARD.DAT without a drive or a leading separator (as a converted
// node's "USER" and "CALLER") names a file in the folder PCBOARD.DAT is in, wherever the
// door runs; a whole path, a drive's name, a device or an empty name stays as it is.
template <std::size_t N> void place_in_system_dir(ShortText<N> &name, std::string_view system_dir) {
  const std::string_view n = name.view();
  const bool whole = !n.empty() && (n[0] == '\\' || n[0] == '/');
  const bool drive = n.size() >= 2 && n[1] == ':';
  if (n.empty() || whole || drive || system_dir.empty() || dos_names::is_device_name(n))
    return;
  name = util::join_path(system_dir, n);
}

} // namespace

void reset_records() {
  pcb_sys = blank_pcb_sys();
  pcb_user = PcbUserRecord{};
  pcb_dat = PcbDatConfig{};
}

// ---- PCBOARD.SYS ----

ReadState read_pcboard_sys(std::string_view path) {
  int h = dos_file::dos_open(path, 0);
  if (h < 0)
    return ReadState::missing;
  std::uint8_t b[pcb_sys_size];
  encode_pcb_sys(pcb_sys, b); // a short file leaves the rest as it was
  dos_file::dos_read(h, b, int(pcb_sys_size));
  dos_file::dos_close(h);
  pcb_sys = decode_pcb_sys(b);
  return ReadState::ok;
}

void write_pcboard_sys(std::string_view path) {
  int h = dos_file::dos_open(path, 2);
  if (h < 0)
    return;
  std::uint8_t b[pcb_sys_size];
  encode_pcb_sys(pcb_sys, b);
  dos_file::dos_write(h, b, int(pcb_sys_size));
  dos_file::dos_close(h);
}

void release_pcboard_sys(std::string_view path) {
  std::uint8_t b[pcb_sys_size];
  encode_pcb_sys(pcb_sys, b);
  std::memset(b + 9, ' ', pcb_sys_size - 9);
  pcb_sys = decode_pcb_sys(b);
  write_pcboard_sys(path);
}

// ---- PCBOARD.DAT ----

ReadState read_pcboard_dat(std::string_view system_dir) {
  const dos_file::MemoryBlock buffer(dat_buffer_size); // outlives the file that reads into it
  text_file::TextFile f;
  text_file::text_assign(f, util::join_path(system_dir, "PCBOARD.DAT"));
  text_file::text_set_buffer(f, buffer.data(), buffer.size);
  if (text_file::text_reset(f) != 0)
    return ReadState::missing;
  const bool same_version = read_value(f, DatReading::skip, 255) == dat_version_line;
  const std::span<const DatLine> lines = dat_lines();
  std::size_t next = 0;
  for (int line = 2; line <= dat_last_line; ++line) {
    if (next < lines.size() && lines[next].line == line) {
      const DatLine &d = lines[next++];
      d.store(pcb_dat, read_value(f, d.reading, d.length));
    } else {
      read_value(f, DatReading::skip, 255);
    }
  }
  text_file::text_close(f);
  if (pcb_dat.node_flag)
    pcb_dat.caller_log_path += pcb_dat.node_id.view();
  place_in_system_dir(pcb_dat.users_path, system_dir);
  if (pcb_dat.caller_log_path.size() >= 3) // a shorter name keeps no log
    place_in_system_dir(pcb_dat.caller_log_path, system_dir);
  return same_version ? ReadState::ok : ReadState::other_version;
}

// ---- The caller's USERS record ----

ReadState read_user_record() {
  int h = dos_file::dos_open(pcb_dat.users_path.view(), 2);
  if (h < 0)
    return ReadState::missing;
  dos_file::dos_seek_record(h, std::uint16_t(pcb_sys.user_record_number - 1), pcb_user_size, 0);
  std::uint8_t b[pcb_user_size];
  int n = dos_file::dos_read(h, b, int(pcb_user_size));
  dos_file::dos_close(h);
  if (n < int(pcb_user_size))
    return ReadState::short_record;
  pcb_user = decode_pcb_user(b);
  return ReadState::ok;
}

void write_user_record() {
  PathText name = pcb_dat.users_path;
  int h = dos_file::dos_open(name.view(), 2);
  if (h < 0)
    return;
  dos_file::dos_seek_record(h, std::uint16_t(pcb_sys.user_record_number - 1), pcb_user_size, 0);
  std::uint8_t b[pcb_user_size];
  encode_pcb_user(pcb_user, b);
  dos_file::dos_write(h, b, int(pcb_user_size));
  dos_file::dos_close(h);
}

// ---- The caller log ----

std::string caller_log_record(std::string_view text) {
  std::string line(text.substr(0, 62));
  line.resize(62, ' ');
  return line + "\r\n";
}

void append_caller_log(std::string_view text) {
  dos_file::file_name_buffer = pcb_dat.caller_log_path;
  PathText path = pcb_dat.caller_log_path;
  if (path.size() < 3)
    return;
  // Every node of the board appends here.
  shared_append::append(path.view(), caller_log_record(text));
}

// ---- The printer ----

std::string printer_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      out += text[i];
      continue;
    }
    if (i + 1 >= text.size())
      break;
    ++i;                // the character after ESC is never printed
    if (text[i] == '[') // the sequence ends with its first character from 'A' up
      while (++i < text.size() && static_cast<unsigned char>(text[i]) < 'A') {
      }
  }
  return out;
}

void print_text(std::string_view text) {
  int h = dos_file::dos_open("LPT" + pcb_dat.printer_port.str(), 1);
  if (h < 0)
    return;
  std::string out = printer_text(text);
  dos_file::dos_write(h, out.data(), int(out.size()));
  dos_file::dos_close(h);
}

} // namespace pcboard_io
