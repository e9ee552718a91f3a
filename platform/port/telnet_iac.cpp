// Telnet's IAC byte on a transfer: doubled in what goes to the line, undoubled in what
// comes from it, and the peer's telnet commands taken out of the data.
#include "platform/port/telnet_iac.h"

namespace telnet_iac {

namespace {

constexpr unsigned char iac = 255, sb = 250, se = 240;

enum State { data, command, option, sub, sub_command, state_count };
enum Class { c_iac, c_sb, c_se, c_negotiation, c_other, class_count };

struct Step {
  State next;
  bool keep; // the byte is data
};

constexpr Step table[state_count][class_count] = {
    //  IAC              SB                SE                WILL..DONT        other
    {{command, false}, {data, true}, {data, true}, {data, true}, {data, true}},     // data
    {{data, true}, {sub, false}, {data, false}, {option, false}, {data, false}},    // IAC seen
    {{data, false}, {data, false}, {data, false}, {data, false}, {data, false}},    // option byte
    {{sub_command, false}, {sub, false}, {sub, false}, {sub, false}, {sub, false}}, // in SB
    {{sub, false}, {sub, false}, {data, false}, {sub, false}, {sub, false}},        // IAC in SB
};

Class class_of(unsigned char b) {
  if (b == iac)
    return c_iac;
  if (b == sb)
    return c_sb;
  if (b == se)
    return c_se;
  if (b >= 251)
    return c_negotiation;
  return c_other;
}

} // namespace

std::string escape(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 8);
  for (char c : in) {
    out += c;
    if (static_cast<unsigned char>(c) == iac)
      out += c;
  }
  return out;
}

std::string decode(Decoder &d, std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    Step step = table[d.state][class_of(static_cast<unsigned char>(c))];
    if (step.keep)
      out += c;
    d.state = step.next;
  }
  return out;
}

} // namespace telnet_iac
