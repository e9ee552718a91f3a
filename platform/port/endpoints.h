// The caller's real line: opening the endpoint a COM port names (a serial tty or a pty,
// stdio, an inherited descriptor, an inherited telnet socket), in either character set.
#pragma once

#include "platform/port/endpoint.h"

#include <memory>
#include <string>
#include <string_view>

namespace endpoints {

// What the caller's terminal speaks (VELMORAN_CHARSET). With utf8 the door's code page
// 437 output goes out as UTF-8 and typed UTF-8 comes in as code page 437; the descriptor
// an outside program is handed stays binary.
enum class Charset { cp437, utf8 };

// Reads a VELMORAN_CHARSET text: "cp437" or "utf8"; false for anything else.
bool parse_charset(std::string_view text, Charset &charset);

struct Opened {
  std::unique_ptr<endpoint::Endpoint> line; // empty when the name was refused
  std::string error;                        // why, for the sysop
};

// Opens the line a name gives (see line_name.h). A terminal is put in raw mode with its
// speed, word length and parity untouched; its settings and the descriptor's flags come
// back when the endpoint is destroyed or hangs up, and through line_restore::restore_all
// on the other ways out. Carrier is the modem's CD on a serial line and "the other side
// is still there" elsewhere. Socket writes never raise SIGPIPE; on a pipe (stdio) the
// door's disconnect handler takes it and the write reports the line lost.
Opened open(std::string_view name, Charset charset);

// COM port n's line: VELMORAN_COMn, else /dev/ttyS<n-1>, in the character set of
// VELMORAN_CHARSET (default cp437). Errors name the variable.
Opened open_com_port(int n);

// True when some COM port's VELMORAN_COMn names the door's standard input or output as
// the line (stdio, fd:0, fd:1, telnet:0, telnet:1). Read before the sysop's screen is
// started, so that nothing is ever drawn on a caller's line.
bool standard_files_named_as_line();

// True when a message on standard error could reach a caller: standard error is the
// same open file as a line some VELMORAN_COMn names (an inherited socket, a device
// path), or anything but a file while a line is the door's standard input and output
// (an ssh login hands its error stream to the caller too), or cannot be looked at.
bool standard_error_is_a_line();

} // namespace endpoints
