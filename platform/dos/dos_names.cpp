// An existing component keeps its case on disk, or the first match in byte order in any case;
// from the first missing one on, names keep the case given. A device is one in any folder and
// with any extension; a COM port resolves to no file, as the line is the port driver's.
#include "platform/dos/dos_names.h"

#include "platform/dos/dos_errors.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dos_names {

namespace {

struct DeviceName {
  std::string_view name;
  Device device;
  int unit;
};

constexpr DeviceName devices[] = {
    {"NUL", Device::nul, 0},  {"CON", Device::con, 0},  {"PRN", Device::prn, 1},
    {"AUX", Device::aux, 1},  {"LPT1", Device::lpt, 1}, {"LPT2", Device::lpt, 2},
    {"LPT3", Device::lpt, 3}, {"LPT4", Device::lpt, 4}, {"COM1", Device::com, 1},
    {"COM2", Device::com, 2}, {"COM3", Device::com, 3}, {"COM4", Device::com, 4},
};

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The last component without its extension and a trailing colon, as DOS
// recognises a device in any directory.
const DeviceName *device_of(std::string_view name) {
  auto slash = name.find_last_of("\\/");
  if (slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  if (name.size() >= 2 && name[1] == ':')
    name.remove_prefix(2); // "C:NUL"
  auto dot = name.find('.');
  if (dot != std::string_view::npos)
    name = name.substr(0, dot);
  if (!name.empty() && name.back() == ':')
    name.remove_suffix(1);
  for (const DeviceName &d : devices)
    if (same_ignoring_case(name, d.name))
      return &d;
  return nullptr;
}

bool exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string joined(const std::string &base, std::string_view comp) {
  if (base.empty())
    return std::string(comp);
  if (base.back() == '/')
    return base + std::string(comp);
  return base + "/" + std::string(comp);
}

// The entry of dir that matches comp in any letter case: the first in byte order,
// so the choice does not depend on the directory's own order.
bool find_in_any_case(const std::string &dir, std::string_view comp, std::string &found) {
  DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d)
    return false;
  std::vector<std::string> matches;
  while (struct dirent *e = ::readdir(d))
    if (same_ignoring_case(e->d_name, comp))
      matches.emplace_back(e->d_name);
  ::closedir(d);
  if (matches.empty())
    return false;
  found = *std::min_element(matches.begin(), matches.end());
  return true;
}

// The printer device: the path in VELMORAN_LPTn; none means no printer.
Resolved printer(int unit) {
  Resolved r;
  const char *v = std::getenv(("VELMORAN_LPT" + std::to_string(unit)).c_str());
  if (v && *v)
    r.host = v;
  else
    r.dos_error = dos_errors::file_not_found;
  return r;
}

Resolved device_path(const DeviceName &d) {
  Resolved r;
  switch (d.device) {
  case Device::nul:
    r.host = "/dev/null";
    break;
  case Device::con:
    r.host = "/dev/tty";
    break;
  case Device::prn:
  case Device::lpt:
    r = printer(d.unit);
    break;
  default: // the serial line belongs to the port driver, never to a file
    r.dos_error = dos_errors::access_denied;
    break;
  }
  r.device = d.device;
  r.unit = d.unit;
  return r;
}

// The host directory that stands for the root of the current drive: the mapped
// drive that holds the current directory (the longest such mapping), else "/".
std::string current_drive_root() {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd))
    return "/";
  std::string best = "/";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char *v = std::getenv((std::string("VELMORAN_DRIVE_") + letter).c_str());
    if (!v || !*v || v[0] != '/')
      continue;
    std::string root = v;
    while (root.size() > 1 && root.back() == '/')
      root.pop_back();
    std::string_view c = cwd;
    bool inside = c == root || (c.substr(0, root.size()) == root &&
                                (root == "/" || (c.size() > root.size() && c[root.size()] == '/')));
    if (inside && root.size() > best.size())
      best = root;
  }
  return best;
}

} // namespace

bool is_device_name(std::string_view dos_name) {
  return device_of(dos_name) != nullptr;
}

Resolved resolve(std::string_view dos_name) {
  Resolved r;
  if (dos_name.empty()) {
    r.dos_error = dos_errors::file_not_found;
    return r;
  }
  if (const DeviceName *d = device_of(dos_name))
    return device_path(*d);

  std::string base; // empty: the current directory
  std::string_view rest = dos_name;
  if (rest.size() >= 2 && rest[1] == ':' && upper(rest[0]) >= 'A' && upper(rest[0]) <= 'Z') {
    const char *v = std::getenv((std::string("VELMORAN_DRIVE_") + upper(rest[0])).c_str());
    if (!v || !*v) {
      r.dos_error = dos_errors::path_not_found;
      return r;
    }
    base = v; // "X:NAME" and "X:\NAME" both start at the drive's root
    rest.remove_prefix(2);
  } else if (rest[0] == '/') {
    base = "/";
  } else if (rest[0] == '\\') {
    base = current_drive_root();
  }

  std::vector<std::string_view> comps;
  for (std::size_t i = 0; i < rest.size();) {
    while (i < rest.size() && is_separator(rest[i]))
      ++i;
    std::size_t j = i;
    while (j < rest.size() && !is_separator(rest[j]))
      ++j;
    if (j > i)
      comps.push_back(rest.substr(i, j - i));
    i = j;
  }
  // A name that exists as given (the usual case) is itself: every folder on its way
  // exists with the case given, so the walk below would keep each component as it is.
  // One look at the whole path then stands for a look at each component; a missing
  // name in a folder that exists as given needs only its last component found.
  std::string whole = base;
  for (std::string_view comp : comps)
    whole = joined(whole, comp);
  std::size_t known = 0;     // components known to exist as given
  bool last_missing = false; // the last one is known not to
  if (!comps.empty() && exists(whole)) {
    known = comps.size();
    base = whole;
  } else if (comps.size() == 1) {
    last_missing = true; // looked at just now: only another case of it may be there
  } else if (comps.size() > 1) {
    std::string parent = base;
    for (std::size_t k = 0; k + 1 < comps.size(); ++k)
      parent = joined(parent, comps[k]);
    if (exists(parent)) {
      known = comps.size() - 1;
      last_missing = true;
      base = parent;
    }
  }

  bool looking = true; // while every component so far exists
  for (std::size_t k = known; k < comps.size(); ++k) {
    const std::string_view comp = comps[k];
    std::string name(comp);
    if (looking && comp != "." && comp != "..") {
      if ((k + 1 == comps.size() && last_missing) || !exists(joined(base, comp))) {
        std::string found;
        if (find_in_any_case(base, comp, found))
          name = found;
        else
          looking = false; // a new name keeps the case given
      }
    }
    base = joined(base, name);
  }
  if (base.empty())
    base = ".";
  if (is_separator(dos_name.back()) && base.back() != '/')
    base += '/';
  r.host = base;
  return r;
}

} // namespace dos_names
