// The door's side of a telnet connection: a table-driven command decoder, the option
// table and its answers (each change answered once), and the CR NUL / CR LF rule.
#include "platform/port/telnet_session.h"

#include "platform/port/telnet_iac.h"

namespace telnet_session {

namespace {

constexpr std::uint8_t iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, se = 240,
                       cr = 13, lf = 10, nul = 0;

// Options the door takes up: whether it performs them itself (answering DO with WILL)
// and whether it lets the caller perform them (answering WILL with DO).
struct Policy {
  std::uint8_t option;
  bool ours, theirs;
};
constexpr Policy policies[] = {
    {0, true, true},  // binary transmission
    {1, true, false}, // echo: the door echoes what the caller types
    {3, true, true},  // suppress go-ahead
};

// No option is answered more often than this, whatever the caller sends.
constexpr std::uint8_t answer_limit = 8;

Policy policy_of(std::uint8_t option) {
  for (const Policy &p : policies)
    if (p.option == option)
      return p;
  return {option, false, false};
}

enum State : std::uint8_t { data, command, option, sub, sub_command, state_count };
enum Class { c_iac, c_sb, c_se, c_verb, c_other, class_count };
enum Action : std::uint8_t { drop, keep, take_verb, negotiate };

struct Step {
  State next;
  Action action;
};

constexpr Step table[state_count][class_count] = {
    //  IAC                SB               SE               WILL..DONT           other
    {{command, drop}, {data, keep}, {data, keep}, {data, keep}, {data, keep}},    // data
    {{data, keep}, {sub, drop}, {data, drop}, {option, take_verb}, {data, drop}}, // IAC seen
    {{data, negotiate},
     {data, negotiate},
     {data, negotiate},
     {data, negotiate},                                                        //
     {data, negotiate}},                                                       // option
    {{sub_command, drop}, {sub, drop}, {sub, drop}, {sub, drop}, {sub, drop}}, // in SB
    {{sub, drop}, {sub, drop}, {data, drop}, {sub, drop}, {sub, drop}},        // SB IAC
};

Class class_of(std::uint8_t b) {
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

void answer(Option &o, std::uint8_t verb, std::uint8_t option, std::string &replies) {
  if (o.answers >= answer_limit)
    return;
  ++o.answers;
  replies += char(iac);
  replies += char(verb);
  replies += char(option);
}

// One side of an option: the caller asks for it on (yes) or off; we answer only a change.
void decide(bool &on, bool &refused, bool allowed, bool yes, std::uint8_t agree,
            std::uint8_t decline, Option &o, std::uint8_t option, std::string &replies) {
  if (yes == on)
    return; // already so: an answer would start a loop
  if (!yes) {
    on = false;
    answer(o, decline, option, replies);
  } else if (allowed) {
    on = true;
    answer(o, agree, option, replies);
  } else if (!refused) {
    refused = true;
    answer(o, decline, option, replies);
  }
}

void negotiate_option(Session &s, std::uint8_t option, std::string &replies) {
  Option &o = s.options[option];
  const Policy p = policy_of(option);
  if (s.verb == do_ || s.verb == dont)
    decide(o.ours, o.refused_ours, p.ours, s.verb == do_, will, wont, o, option, replies);
  else
    decide(o.theirs, o.refused_theirs, p.theirs, s.verb == will, do_, dont, o, option, replies);
}

} // namespace

std::string offer(Session &s) {
  std::string said;
  for (const std::uint8_t option : {std::uint8_t(1), std::uint8_t(3)}) { // echo, go-ahead
    Option &o = s.options[option];
    o.ours = true;
    answer(o, will, option, said);
  }
  return said;
}

std::string input(Session &s, std::string_view bytes, std::string &replies) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    const Step step = table[s.state][class_of(b)];
    s.state = step.next;
    switch (step.action) {
    case drop:
      break;
    case take_verb:
      s.verb = b;
      break;
    case negotiate:
      negotiate_option(s, b, replies);
      break;
    case keep:
      if (!(s.after_cr && (b == nul || b == lf)))
        out += c;
      s.after_cr = b == cr;
      break;
    }
  }
  return out;
}

std::string output(std::string_view data) {
  return telnet_iac::escape(data);
}

} // namespace telnet_session
