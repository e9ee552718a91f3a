// Services that interrupt the dialogue: sysop chat, the DOS shell, keys fed from a
// text file, and the caller's list of flagged files.
#pragma once

#include "common/short_text.h"

namespace chat_shell {

// The module's values in one place: reset() puts each back as at program start.
struct Values {
  bool chat_active = false;       // also suspends the time limit and keyboard time-out
  bool input_file_active = false; // get_key takes keys from the input file
  ShortText<255> flagged_files;
};
extern Values values;
void reset();

inline bool &chat_active = values.chat_active;
inline bool &input_file_active = values.input_file_active;
inline ShortText<255> &flagged_files = values.flagged_files;

// The next key from the input file (line ends as CR LF); -1 at its end, when the file
// has been closed and input_file_active cleared.
int input_file_key();

void sysop_chat();
void dos_shell();
void select_input_file();
void flag_files();

} // namespace chat_shell
