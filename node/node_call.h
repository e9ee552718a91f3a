// One caller's call on a node: the programs installed beside velmoran-node, pcbconv run
// on the node's DOOR32.SYS, the door run on the connection, and the lines a caller is
// told when the call cannot be.
#pragma once

#include "node/node_options.h"

#include <string>
#include <string_view>

namespace node_call {

struct Programs {
  std::string door, shell, converter; // velmoran, velmcmd, pcbconv
};

// The three programs in folder; missing says which is not there.
Programs beside(const std::string &folder, std::string &missing);

// pcbconv --door32 in the current folder (the node's), on /dev/null, its messages on our
// standard error; its exit code, or -1 when it could not start.
int convert_drop_file(const Programs &p);

// The door on descriptors 0 and 1 (telnet:0, or fd:0 for a raw or rlogin line) in the
// current folder, COMSPEC naming velmcmd; the lock goes with it as its descriptor 3, so
// the node stays held while the door lives. Waits for it (stop signals passed on): its
// exit code, or -1 when it could not start.
int run_door(const Programs &p, node_options::Line line, int lock_fd);

// Tells the caller one line (CR LF after it; on rlogin first the protocol's refusal
// byte), then ends our side and reads what the caller still sends for a moment, so the
// line is not lost to a reset.
void tell_and_close(node_options::Line line, std::string_view text);

// The rlogin server's answer that the login is taken: one NUL byte.
void accept_rlogin();

} // namespace node_call
