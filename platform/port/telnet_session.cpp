// The door's side of a telnet connection: commands told from data by the line's one IAC
// decoder, the option table and its answers (each change answered once), CR NUL / CR LF.
#include "platform/port/telnet_session.h"

#include "platform/port/telnet_iac.h"

namespace telnet_session {

namespace {

constexpr std::uint8_t iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, cr = 13, lf = 10,
                       nul = 0;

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
    switch (telnet_iac::take(s.decoder, b)) {
    case telnet_iac::Byte::command:
      break;
    case telnet_iac::Byte::verb:
      s.verb = b;
      break;
    case telnet_iac::Byte::option:
      negotiate_option(s, b, replies);
      break;
    case telnet_iac::Byte::data:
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
