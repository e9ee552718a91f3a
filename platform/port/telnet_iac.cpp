// Telnet's IAC byte: doubled in what goes to the line, and the one decoder of what comes
// from it, a table of states by byte class.
#include "platform/port/telnet_iac.h"

namespace telnet_iac {

namespace {

constexpr unsigned char iac = 255, sb = 250, se = 240, will = 251;

enum State { data, command, option, sub, sub_command, state_count };
enum Class { c_iac, c_sb, c_se, c_verb, c_other, class_count };

struct Step {
  State next;
  Byte is;
};

constexpr Byte d = Byte::data, c = Byte::command, v = Byte::verb, o = Byte::option;
constexpr Step table[state_count][class_count] = {
    //  IAC            SB            SE             WILL..DONT     other
    {{command, c}, {data, d}, {data, d}, {data, d}, {data, d}}, // data
    {{data, d}, {sub, c}, {data, c}, {option, v}, {data, c}},   // IAC seen
    {{data, o}, {data, o}, {data, o}, {data, o}, {data, o}},    // option byte
    {{sub_command, c}, {sub, c}, {sub, c}, {sub, c}, {sub, c}}, // in SB
    {{sub, c}, {sub, c}, {data, c}, {sub, c}, {sub, c}},        // IAC in SB
};

Class class_of(unsigned char b) {
  if (b == iac)
    return c_iac;
  if (b == sb)
    return c_sb;
  if (b == se)
    return c_se;
  if (b >= will)
    return c_verb;
  return c_other;
}

} // namespace

std::string escape(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 8);
  for (char ch : in) {
    out += ch;
    if (static_cast<unsigned char>(ch) == iac)
      out += ch;
  }
  return out;
}

Byte take(Decoder &dec, unsigned char b) {
  const Step step = table[dec.state][class_of(b)];
  dec.state = step.next;
  return step.is;
}

std::string decode(Decoder &dec, std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (char ch : in)
    if (take(dec, static_cast<unsigned char>(ch)) == Byte::data)
      out += ch;
  return out;
}

} // namespace telnet_iac
