// velmcmd without arguments: the sysop's own shell, taught the word EXIT so that the
// door's "Type EXIT to return" holds in bash and sh as it did at a DOS prompt.
#pragma once

#include <string>

namespace sysop_shell {

// The start-up file text that defines EXIT for the shell; it first reads what that shell
// would have read itself (~/.bashrc for bash, the sysop's own $ENV for the others).
std::string rc_text(bool bash);

// Runs $SHELL (else /bin/sh) interactively on this process's standard files, waits for it
// and gives its exit code (128 + the signal that ended it).
int run();

} // namespace sysop_shell
