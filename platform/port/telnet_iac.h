// Telnet's IAC byte on a transfer: doubled in what goes to the line, undoubled in what
// comes from it, and the peer's telnet commands taken out of the data.
#pragma once

#include <string>
#include <string_view>

namespace telnet_iac {

std::string escape(std::string_view data); // every 0xFF twice

// Where the decoder stands between pieces of input (a command may arrive split).
struct Decoder {
  int state = 0;
};

// The data bytes in what the line brought: IAC IAC gives one 0xFF; negotiations
// (IAC WILL/WONT/DO/DONT x), subnegotiations (IAC SB ... IAC SE) and the other
// two-byte commands are dropped.
std::string decode(Decoder &d, std::string_view data);

} // namespace telnet_iac
