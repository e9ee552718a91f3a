// The fields are split on NUL bytes; the terminal field is split once more at its first
// '/'. Read a byte at a time, the handshake never takes a byte that belongs to the line.
#include "node/rlogin_handshake.h"

#include <vector>

namespace rlogin_handshake {

State parse(std::string_view bytes, Handshake &h) {
  if (bytes.empty())
    return State::incomplete;
  if (bytes[0] != '\0')
    return State::malformed;
  std::vector<std::string> fields;
  std::string field;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    if (bytes[i] != '\0') {
      if (field.size() >= longest_field)
        return State::malformed;
      field += bytes[i];
      continue;
    }
    fields.push_back(field);
    field.clear();
    if (fields.size() == 3) {
      if (i + 1 != bytes.size())
        return State::malformed; // nothing may follow before the server's answer
      h.client_user = fields[0];
      h.server_user = fields[1];
      const std::size_t slash = fields[2].find('/');
      h.terminal = fields[2].substr(0, slash);
      h.speed = slash == std::string::npos ? "" : fields[2].substr(slash + 1);
      return State::complete;
    }
  }
  return State::incomplete;
}

std::string encode(const Handshake &h) {
  std::string out(1, '\0');
  out += h.client_user + '\0' + h.server_user + '\0' + h.terminal;
  if (!h.speed.empty())
    out += "/" + h.speed;
  out += '\0';
  return out;
}

} // namespace rlogin_handshake
