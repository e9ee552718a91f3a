// A listing leaves out . and .. and is sorted by bytes, so its order never depends on the
// folder's; the same-file test follows links, the read-only test does not and takes only files.
#include "platform/dos/host_dir.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host_dir {

// Answers questions about host paths straight from the system, keeping no state. Failures aren't
// told apart from plain answers: a directory that can't be opened lists as empty, and the tests
// give false when a path can't be examined.
std::vector<std::string> entry_names(const std::string &host) {
  std::vector<std::string> names;
  DIR *dir = ::opendir(host.c_str());
  if (!dir)
    return names;
  while (const dirent *entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
      continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

std::vector<std::string> list_names(const std::string &host) {
  std::vector<std::string> names = entry_names(host.empty() ? "." : host);
  // readdir promises no order, so sorting by bytes makes the listing repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

bool same_file(const std::string &a, const std::string &b) {
  if (a.empty() || b.empty())
    return false;
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
    return false;
  // Inode numbers are unique only within one device, so both must agree. stat follows symbolic
  // links, so a link and its target count as the same file.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool same_directory(const std::string &a, const std::string &b) {
  return same_file(a, b);
}

bool change_dir(const std::string &host) {
  return ::chdir(host.empty() ? "." : host.c_str()) == 0;
}

bool read_only_file(const std::string &host) {
  struct stat st;
  // lstat doesn't follow links, so a symbolic link gives false. Only the owner's write bit counts:
  // mode 0444 is read-only, 0644 isn't.
  return ::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

} // namespace host_dir
