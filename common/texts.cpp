// Only ASCII letters are upper-cased and every byte up to space counts as trailing blank; a
// replace cuts both texts to 65 characters, stops after ten rounds and keeps the line to 255.
#include "common/texts.h"

namespace util {

void upper_case(std::string &text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
}

std::string upper_cased(std::string_view text) {
  std::string s(text);
  upper_case(s);
  return s;
}

std::string trim_right(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
    text.remove_suffix(1);
  return std::string(text);
}

void replace_all(std::string &line, std::string_view pattern, std::string_view replacement) {
  pattern = pattern.substr(0, 65);
  replacement = replacement.substr(0, 65);
  if (pattern.empty())
    return;
  for (int round = 0; round < 10; ++round) {
    auto at = line.find(pattern);
    if (at == std::string::npos)
      return;
    line.replace(at, pattern.size(), replacement);
    if (line.size() > 255)
      line.resize(255);
  }
}

} // namespace util
