// Telnet's IAC byte: doubled in what goes to the line, and the one decoder of what comes
// from it, which tells data from commands byte by byte (the pump and the door use it).
#pragma once

#include <string>
#include <string_view>

namespace telnet_iac {

std::string escape(std::string_view data); // every 0xFF twice

// Where the decoder stands between pieces of input (a command may arrive split).
struct Decoder {
  int state = 0;
};

// What a byte of the line turned out to be: data (IAC IAC is one 0xFF), the verb of a
// negotiation (WILL, WONT, DO or DONT after IAC), the option byte that follows a verb, or
// part of any other command (subnegotiations IAC SB ... IAC SE, two-byte commands).
enum class Byte { data, verb, option, command };
Byte take(Decoder &d, unsigned char b);

// The data bytes in what the line brought; every command is dropped.
std::string decode(Decoder &d, std::string_view data);

} // namespace telnet_iac
