// Only ASCII letters change case; a base name starts after the last \ or / (or a drive's
// colon); a host path comes only from the platform's name mapping, and a name it refuses has none.
#include "shell/names.h"

#include "platform/dos/dos_names.h"

namespace names {

namespace {
char upper_char(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
bool is_separator(char c) {
  return c == '\\' || c == '/';
}
} // namespace

std::string upper(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    c = upper_char(c);
  return out;
}

bool ends_with_ignoring_case(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         same_ignoring_case(s.substr(s.size() - suffix.size()), suffix);
}

std::string_view base_name(std::string_view name) {
  // The last separator, looked for by hand: find_last_of asks memchr once per character,
  // and PKUNZIP asks this of every member of an archive.
  std::size_t cut = name.size();
  while (cut > 0 && !is_separator(name[cut - 1]))
    --cut;
  cut = cut == 0 ? std::string_view::npos : cut - 1;
  if (cut == std::string_view::npos && name.size() >= 2 && name[1] == ':')
    cut = 1;
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::string_view dir_part(std::string_view name) {
  return name.substr(0, name.size() - base_name(name).size());
}

bool has_extension(std::string_view name) {
  std::string_view base = base_name(name);
  std::size_t dot = base.rfind('.');
  return dot != std::string_view::npos && dot > 0;
}

std::string join(std::string_view dos_dir, std::string_view name) {
  std::string out(dos_dir);
  if (!out.empty() && !is_separator(out.back()) && out.back() != ':')
    out += '\\';
  out += name;
  return out;
}

bool to_host(std::string_view dos_name, std::string &host, int *dos_error, bool *is_device) {
  dos_names::Resolved r = dos_names::resolve(dos_name);
  if (dos_error)
    *dos_error = r.dos_error;
  if (is_device)
    *is_device = r.device != dos_names::Device::none;
  if (r.dos_error != 0 || r.host.empty())
    return false;
  host = r.host;
  return true;
}

} // namespace names
