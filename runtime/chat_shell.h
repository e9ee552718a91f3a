// Services that interrupt the dialogue: sysop chat, the DOS shell, keys fed from a
// text file, and the caller's list of flagged files.
#pragma once

#include "common/short_text.h"

namespace chat_shell {

extern bool chat_active;       // also suspends the time limit and keyboard time-out
extern bool input_file_active; // get_key takes keys from the input file
extern ShortText<255> flagged_files;

// The next key from the input file (line ends as CR LF); -1 at its end, when the file
// has been closed and input_file_active cleared.
int input_file_key();

void sysop_chat();
void dos_shell();
void select_input_file();
void flag_files();

} // namespace chat_shell
