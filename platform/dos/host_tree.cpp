// Folder and link services on lstat, mkdir and symlink; the folder is emptied through a
// descriptor opened with O_NOFOLLOW and unlinkat on it, so no path is looked up twice.
#include "platform/dos/host_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host_tree {

// Answers what a name is, makes folders and links, and empties a folder, keeping no state between
// calls and reporting failure through return values. make_dir leans on kind_of to judge a name
// that already exists, while clear_folder checks each entry itself against its open descriptor.
Kind kind_of(const std::string &host) {
  struct stat st;
  // Any lstat failure ends here, so a path barred by permissions reads as missing too.
  if (::lstat(host.c_str(), &st) != 0)
    return Kind::missing;
  if (S_ISREG(st.st_mode))
    return Kind::regular;
  if (S_ISLNK(st.st_mode))
    return Kind::link;
  if (S_ISDIR(st.st_mode))
    return Kind::directory;
  return Kind::other;
}

bool make_dir(const std::string &host, std::string *why) {
  // EEXIST falls through because the name may already be a folder; kind_of below decides.
  if (::mkdir(host.c_str(), 0755) != 0 && errno != EEXIST) {
    if (why)
      *why = std::strerror(errno);
    return false;
  }
  if (kind_of(host) == Kind::directory)
    return true;
  if (why)
    *why = "something other than a folder holds the name";
  return false;
}

bool make_link(const std::string &target, const std::string &at) {
  return ::symlink(target.c_str(), at.c_str()) == 0;
}

std::string link_text(const std::string &host) {
  char buffer[4096];
  // readlink writes no terminating null, so the count n sets the string's length.
  const ssize_t n = ::readlink(host.c_str(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

bool clear_folder(const std::string &host, const std::vector<std::string> &keep) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  DIR *dir = ::fdopendir(fd);
  // fd passes to the stream only on success, so this path must still close it.
  if (!dir) {
    ::close(fd);
    return false;
  }
  // Names are gathered first so that the folder does not change under readdir.
  std::vector<std::string> doomed;
  while (const dirent *entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::find(keep.begin(), keep.end(), name) != keep.end())
      continue;
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      doomed.push_back(name);
  }
  for (const std::string &name : doomed)
    ::unlinkat(fd, name.c_str(), 0);
  ::closedir(dir); // closes fd too
  // An entry that could not be removed does not alter the result.
  return true;
}

} // namespace host_tree
