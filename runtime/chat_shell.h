// Services that interrupt the dialogue: sysop chat, the DOS shell, keys fed from a
// text file, and the caller's list of flagged files.
#pragma once

#include "common/short_text.h"
#include "common/text_file.h"

#include <string>

namespace chat_shell {

// The module's values in one place: reset() puts each back as at program start.
// (Whether chat is on is call_values::chat_active: input and time_limits read it.)
struct Local {
  bool input_file_active = false; // get_key takes keys from the input file
  ShortText<255> flagged_files;
  text_file::TextFile input_file;
  std::string pending_keys; // the rest of the input file's current line, with its CR LF
  void reset();
};
extern Local local;

inline bool &input_file_active = local.input_file_active;
inline ShortText<255> &flagged_files = local.flagged_files;

// The next key from the input file (line ends as CR LF); -1 at its end, when the file
// has been closed and input_file_active cleared.
int input_file_key();

void sysop_chat();
void dos_shell();
void select_input_file();
void flag_files();

} // namespace chat_shell
