// The text that names a COM port's line (VELMORAN_COMn): a device path, stdio, or an
// inherited descriptor as a line kind's prefix and N (fd:N, telnet:N); anything else is
// refused with a message.
#pragma once

#include "platform/port/line_kinds.h"

#include <string>
#include <string_view>

namespace line_name {

enum class Form {
  none,       // not a line name: error says why
  device,     // a terminal device (a serial port or a pty) by its absolute path
  stdio,      // standard input and output
  descriptor, // an inherited descriptor carrying a line kind
};

struct Parsed {
  Form form = Form::none;
  std::string path;                              // device
  int fd = -1;                                   // descriptor
  line_kinds::Kind kind = line_kinds::Kind::raw; // what the descriptor carries
  std::string error;
};

// Reads the text. The descriptor number is plain decimal digits that an int holds; that
// it names an open descriptor is for the opener to see.
Parsed parse(std::string_view text);

// The line COM port n has when VELMORAN_COMn is not set: /dev/ttyS<n-1>.
std::string default_for(int com_port);

} // namespace line_name
