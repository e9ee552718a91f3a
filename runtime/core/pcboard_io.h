// PCBoard's files read and written for the door: PCBOARD.SYS, the caller's USERS record,
// PCBOARD.DAT, the caller-log line and the printer copy. Reports states, ends nothing.
#pragma once

#include "common/pcboard_records.h"

#include <string>
#include <string_view>

namespace pcboard_io {

extern pcboard_records::PcbSysRecord pcb_sys;
extern pcboard_records::PcbUserRecord pcb_user;
extern pcboard_records::PcbDatConfig pcb_dat;

// Program start: pcb_sys blank (see blank_pcb_sys); pcb_user zeroed; pcb_dat empty
// (caller log not configured).
void reset_records();

enum class ReadState {
  ok,
  missing,       // the file does not open (the file layer holds its name)
  short_record,  // the USERS file ends inside the caller's record
  other_version, // PCBOARD.DAT read, but its first line is not dat_version_line
};

// PCBOARD.SYS into pcb_sys; a short file leaves the rest of the record as it was.
ReadState read_pcboard_sys(std::string_view path);
// PCBOARD.DAT of system_dir into pcb_dat, every line up to dat_last_line; a network
// node's caller log gets the node id appended.
ReadState read_pcboard_dat(std::string_view system_dir);
// The caller's record (pcb_sys.user_record_number) of pcb_dat.users_path into pcb_user.
ReadState read_user_record();

void write_user_record();                        // silent when the file cannot be opened
void write_pcboard_sys(std::string_view path);   // never creates the file
void release_pcboard_sys(std::string_view path); // bytes 9-127 blanked, then written

// The 64 bytes of one caller-log line: text cut or padded to 62, CR LF.
std::string caller_log_record(std::string_view text);
// Appends one line to pcb_dat.caller_log_path, over a Ctrl-Z end mark, holding the
// shared-file lock; nothing while the log's name is not known.
void append_caller_log(std::string_view text);

// Copies text to the printer "LPT" + printer_port without its ANSI sequences;
// nothing when the printer cannot be opened.
void print_text(std::string_view text);
// The text as the printer gets it (ANSI sequences left out).
std::string printer_text(std::string_view text);

} // namespace pcboard_io
