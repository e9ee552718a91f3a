// Only ASCII letters are folded; NAME.* also matches NAME without an extension. An expansion
// gives regular files only and skips names that start with a dot.
#include "shell/dos_wildcard.h"

#include "platform/dos/host_dir.h"
#include "platform/dos/host_file.h"

#include "shell/names.h"

namespace dos_wildcard {

namespace {
char fold(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Greedy match that backtracks only to the latest star: star is its place in the pattern, mark the
// first name character it has not taken.
bool glob(std::string_view p, std::string_view n) {
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || fold(p[pi]) == fold(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      // On a mismatch the star takes one more character and matching resumes behind it: *AB on AAB
      // fails at the second A, then matches from there.
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  // With the name used up only stars may remain, since they can stand for nothing; a leftover ? or
  // letter fails.
  while (pi < p.size() && p[pi] == '*')
    ++pi;
  return pi == p.size();
}
} // namespace

bool has_wildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool matches(std::string_view pattern, std::string_view name) {
  if (glob(pattern, name))
    return true;
  // "NAME.*" also stands for NAME itself.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return glob(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

// An empty result means no match or a name that to_host refuses; callers cannot tell which.
std::vector<std::string> expand(std::string_view dos_name) {
  std::vector<std::string> out;
  std::string_view pattern = names::base_name(dos_name);
  if (!has_wildcards(pattern)) {
    std::string host;
    if (names::to_host(dos_name, host) && host_file::is_plain_file(host))
      out.push_back(host);
    return out;
  }
  std::string_view dir = names::dir_part(dos_name);
  std::string host_dir;
  if (!dir.empty() && !names::to_host(dir, host_dir))
    return out;
  // An empty host_dir must stay empty: a slash here would turn a relative name into one under the
  // root.
  if (!host_dir.empty() && host_dir.back() != '/')
    host_dir += '/';
  for (const std::string &name : host_dir::list_names(host_dir)) {
    // Dot names are skipped even for a pattern such as .*, though one given without wildcards is
    // still found above.
    if (name.empty() || name[0] == '.' || !matches(pattern, name))
      continue;
    std::string path = host_dir + name;
    if (host_file::is_plain_file(path))
      out.push_back(path);
  }
  return out;
}

} // namespace dos_wildcard
