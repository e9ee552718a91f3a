// Names are compared with the sysop's without regard to letter case and outer spaces:
// the door matches accounts exactly, so "sysop" must not slip past as another name.
#include "node/caller_name.h"

#include <cctype>

namespace caller_name {

namespace {

std::string upper_trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return "";
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
  std::string out;
  for (char c : s)
    out += char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

} // namespace

Name cleaned(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E)
      continue;
    if (c == ' ' && (out.empty() || out.back() == ' '))
      continue;
    out += c;
  }
  Name name = out;
  std::string held = name.str();
  while (!held.empty() && held.back() == ' ')
    held.pop_back();
  return Name(held);
}

std::string refusal(std::string_view name, std::string_view board_sysop) {
  const std::string wanted = upper_trimmed(name);
  if (wanted.empty())
    return "no name was given";
  if (wanted == "SYSOP" || wanted == upper_trimmed(board_sysop))
    return "the sysop's name is not for callers";
  return "";
}

} // namespace caller_name
