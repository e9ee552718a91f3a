// The text that names a COM port's line (VELMORAN_COMn): a device path, stdio, fd:N or
// telnet:N, read by a table of forms; anything else is refused with a message.
#pragma once

#include <string>
#include <string_view>

namespace line_name {

enum class Form {
  none,       // not a line name: error says why
  device,     // a terminal device (a serial port or a pty) by its absolute path
  stdio,      // standard input and output
  descriptor, // an inherited descriptor carrying raw bytes
  telnet,     // an inherited socket carrying telnet
};

struct Parsed {
  Form form = Form::none;
  std::string path; // device
  int fd = -1;      // descriptor, telnet
  std::string error;
};

// Reads the text. The descriptor number is plain decimal digits that an int holds; that
// it names an open descriptor is for the opener to see.
Parsed parse(std::string_view text);

// The line COM port n has when VELMORAN_COMn is not set: /dev/ttyS<n-1>.
std::string default_for(int com_port);

} // namespace line_name
