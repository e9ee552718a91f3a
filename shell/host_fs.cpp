// The host file system as the interpreter sees it: kinds of paths, directory listings,
// the current directory, renames and deletes, time stamps, and temporary files.
#include "shell/host_fs.h"

#include "shell/host_io.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace host_fs {

namespace {
// Shared by the calls below that go through remember() and by create_temp_beside(); a later
// success through remember() resets it to 0, so read it straight after the call that failed. The
// yes/no queries leave it alone.
int error_value = 0;

bool remember(const std::error_code &ec) {
  error_value = ec ? ec.value() : 0;
  return !ec;
}

// The empty path stands for the current directory here, while std::filesystem would report it as
// not found.
fs::path as_path(const std::string &p) {
  return fs::path(p.empty() ? "." : p);
}
} // namespace

int last_error() {
  return error_value;
}

bool is_file(const std::string &path) {
  std::error_code ec;
  return fs::is_regular_file(as_path(path), ec);
}

bool is_directory(const std::string &path) {
  std::error_code ec;
  return fs::is_directory(as_path(path), ec);
}

bool exists(const std::string &path) {
  std::error_code ec;
  // symlink_status looks at the link itself, not its target. An error, such as a directory that
  // may not be searched, also gives false.
  return fs::symlink_status(as_path(path), ec).type() != fs::file_type::not_found && !ec;
}

bool is_executable_file(const std::string &path) {
  return is_file(path) && ::access(path.c_str(), X_OK) == 0;
}

bool same_file(const std::string &a, const std::string &b) {
  std::error_code ec;
  return fs::equivalent(as_path(a), as_path(b), ec);
}

std::vector<std::string> list_names(const std::string &dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // An error ends the loop but keeps the names read so far, so only last_error() tells an empty
  // directory from a failed listing.
  for (fs::directory_iterator it(as_path(dir), ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  remember(ec);
  std::sort(out.begin(), out.end());
  return out;
}

std::string current_dir() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  remember(ec);
  return ec ? std::string() : p.string();
}

bool change_dir(const std::string &path) {
  std::error_code ec;
  fs::current_path(as_path(path), ec);
  return remember(ec);
}

bool remove_file(const std::string &path) {
  std::error_code ec;
  bool removed = fs::remove(as_path(path), ec);
  // fs::remove reports a missing file as false without an error; callers get ENOENT instead.
  if (!ec && !removed)
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  return remember(ec);
}

bool rename_file(const std::string &from, const std::string &to) {
  std::error_code ec;
  fs::rename(as_path(from), as_path(to), ec);
  return remember(ec);
}

bool modification_time(const std::string &path, std::int64_t &seconds) {
  std::error_code ec;
  auto t = fs::last_write_time(as_path(path), ec);
  if (!remember(ec))
    return false;
  // The file clock may count from another epoch, so the time goes through the system clock. The
  // cast then drops the fraction: 12.9 s becomes 12.
  auto sys = fs::file_time_type::clock::to_sys(t);
  seconds = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  return true;
}

bool set_modification_time(const std::string &path, std::int64_t seconds) {
  std::error_code ec;
  auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  fs::last_write_time(as_path(path), fs::file_time_type::clock::from_sys(sys), ec);
  return remember(ec);
}

int create_temp_beside(const std::string &target, std::string &temp_path) {
  fs::path dir = fs::path(target).parent_path();
  std::string prefix = dir.empty() ? std::string() : dir.string() + "/";
  // Keeps counting across calls, and the process id separates processes: for WORK/A.ZIP, process
  // 812 first tries WORK/.velmcmd-812-0.tmp, then WORK/.velmcmd-812-1.tmp.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = prefix + ".velmcmd-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter++) + ".tmp";
    int fd = host_io::create_new(temp_path);
    if (fd >= 0)
      return fd;
    // Only a name already taken is worth another try; other errors end the loop at once.
    if (host_io::last_error() != EEXIST)
      break;
  }
  error_value = host_io::last_error();
  temp_path.clear();
  return -1;
}

} // namespace host_fs
