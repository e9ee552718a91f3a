// The server's credentials are checked on the connected socket before a byte goes either way:
// only a door of the sysop's own user or root's is shown or typed to. Bytes that are not the
// door's frames detach, and the terminal is given back at every way out.
#include "platform/screen/console_attach.h"

#include "platform/screen/console_link.h"
#include "platform/screen/console_protocol.h"
#include "platform/screen/exit_hooks.h"
#include "platform/screen/key_source.h"
#include "platform/screen/screen_model.h"
#include "platform/screen/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace console_attach {

namespace {

bool is_socket(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool is_directory(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The door sockets in a directory, by name.
std::vector<std::string> sockets_in(const std::string &dir) {
  // A directory that cannot be opened gives the same empty list as one without door sockets. The
  // order is whatever readdir yields, unsorted.
  std::vector<std::string> found;
  if (DIR *d = ::opendir(dir.c_str())) {
    while (const dirent *e = ::readdir(d)) {
      const std::string name = e->d_name;
      // The prefix is 9 characters and the suffix 5, so a length above 14 leaves at least one
      // character between them. It also keeps the two from overlapping and the subtraction of 5
      // from going below zero.
      if (name.rfind("velmoran-", 0) == 0 && name.size() > 14 &&
          name.compare(name.size() - 5, 5, ".sock") == 0 && is_socket(dir + "/" + name))
        found.push_back(dir + "/" + name);
    }
    ::closedir(d);
  }
  return found;
}

// Returns a connected descriptor that the caller must close, or -1 with errno telling why, which
// run() prints.
int connect_to(const std::string &path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path that exactly fills sun_path is refused too, so the zeroed addr always keeps a
  // terminating zero after the copied bytes.
  if (path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
    // close() may overwrite errno, so the reason connect() failed is kept across it.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// "name (uid N)", or the uid alone when the user has no name here.
std::string user_text(uid_t uid) {
  passwd pw{}, *found = nullptr;
  char buf[1024];
  if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
    return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
  return "uid " + std::to_string(uid);
}

// The console types the sysop's keys (passwords among them) into the socket and shows
// what it sends as the door's screen, so it attaches only to a door of the sysop's own
// user or root's. Asked of the connected socket, before any byte goes either way; who
// serves it is in who when it is someone else.
bool served_by_trusted(int fd, std::string &who) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    who = std::string("an unknown user (") + std::strerror(errno) + ")";
    return false;
  }
  if (console_link::peer_allowed(cred.uid, ::geteuid()))
    return true;
  who = user_text(cred.uid);
  return false;
}

// send() may take only part of the bytes, so the rest is offered again until none is left.
// MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void give_back_terminal() {
  terminal::close();
}

enum class End { detached, door_ended, told, broken, lost };

struct Outcome {
  End end = End::lost;
  std::string notice;
};

// The console's round: the door's frames onto the screen, the sysop's keys to the door.
Outcome attach_loop(int fd) {
  auto source = key_source::terminal_keys(terminal::input_fd(), terminal::utf8());
  console_protocol::Reader reader;
  Outcome out;
  for (;;) {
    // revents starts at zero in each round, so a poll cut short by a signal skips the receive and
    // goes on to the keys and the resize check.
    pollfd p[2] = {{fd, POLLIN, 0}, {source->fd(), POLLIN, 0}};
    ::poll(p, 2, source->wait_ms()); // a resize interrupts it, and is drawn below
    // Hang-up and error count as readable, so that recv() reports the end; otherwise poll would
    // keep returning at once.
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[8192];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EINTR)) {
        // A notice from an earlier read turns a plain end into one that run() prints and answers
        // with status 1.
        out.end = out.notice.empty() ? End::door_ended : End::told;
        return out;
      }
      console_protocol::Taken taken;
      // An interrupted recv() leaves n at -1, which must not become a huge length, hence the test
      // before the cast.
      if (n > 0 && !console_protocol::take(reader, std::string_view(buf, std::size_t(n)),
                                           screen_model::door_screen(), taken)) {
        out.end = End::broken;
        return out;
      }
      for (int i = 0; i < taken.bells; ++i)
        screen_model::ring_bell();
      if (!taken.notice.empty())
        out.notice = taken.notice;
      terminal::draw();
    }
    keys::PcKey k;
    // Keys are drained in every round, even when poll only timed out.
    while (source->next(k)) {
      // Tested before sending, so the detach key itself never reaches the door.
      if (k.ch == console_link::detach_key) {
        out.end = End::detached;
        return out;
      }
      // A key without a character goes as two bytes, zero and scan code: cursor up is 00 48. An
      // "a" goes as the single byte 61.
      const char bytes[2] = {static_cast<char>(k.ch), static_cast<char>(k.scan)};
      if (!send_all(fd, std::string_view(bytes, k.ch == 0 ? 2 : 1))) {
        out.end = End::lost;
        return out;
      }
    }
    if (terminal::size_change_pending())
      terminal::draw();
  }
}

} // namespace

// Tries the target as a node, then a socket, then a directory. A target that yields a node path is
// settled there, even when no socket exists at it. Failure returns an empty string.
std::string resolve(std::string_view target, std::string &error) {
  const std::string t(target);
  if (t.empty()) {
    error = "name a node, a door's socket or the directory of its socket";
    return {};
  }
  std::string path = console_link::socket_path(console_link::socket_dir("."), t);
  if (!path.empty()) {
    if (!is_socket(path))
      error = "no door serves node " + t + " (" + path + " is not a socket)";
    return is_socket(path) ? path : std::string();
  }
  if (is_socket(t))
    return t;
  if (!is_directory(t)) {
    error = t + " is neither a node, a socket nor a directory";
    return {};
  }
  const std::vector<std::string> found = sockets_in(t);
  // Only a single match is chosen automatically; several are listed for the user to name one.
  if (found.size() == 1)
    return found[0];
  if (found.empty()) {
    error = "no door socket (velmoran-NODE.sock) in " + t;
  } else {
    error = "several doors in " + t + "; name one:";
    for (const std::string &f : found)
      error += "\n  " + f;
  }
  return {};
}

int run(std::string_view target) {
  std::string error;
  const std::string path = resolve(target, error);
  if (path.empty()) {
    std::fprintf(stderr, "velmoran --console: %s\n", error.c_str());
    return 2;
  }
  switch (terminal::fit()) {
  case terminal::Fit::drawable:
    break;
  case terminal::Fit::not_a_terminal:
    std::fprintf(stderr, "velmoran --console: standard input and output must be a terminal\n");
    return 2;
  case terminal::Fit::no_cursor:
    std::fprintf(stderr, "velmoran --console: %s; the console needs one that can\n",
                 terminal::no_cursor_text().c_str());
    return 2;
  }
  const int fd = connect_to(path);
  if (fd < 0) {
    std::fprintf(stderr, "velmoran --console: cannot attach to %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (std::string who; !served_by_trusted(fd, who)) {
    ::close(fd);
    std::fprintf(stderr,
                 "velmoran --console: %s is served by %s, not by you or root; not attached\n",
                 path.c_str(), who.c_str());
    return 1;
  }
  screen_model::reset(0x07);
  exit_hooks::run_at_exit(give_back_terminal);
  if (!terminal::open()) {
    std::fprintf(stderr, "velmoran --console: the terminal cannot be drawn on\n");
    ::close(fd);
    return 2;
  }
  const Outcome o = attach_loop(fd);
  ::close(fd);
  terminal::close();
  switch (o.end) {
  case End::detached:
    std::printf("Detached from %s; the door goes on.\n", path.c_str());
    return 0;
  case End::door_ended:
    std::printf("The door on %s has ended.\n", path.c_str());
    return 0;
  case End::told:
    std::printf("%s\n", o.notice.c_str());
    return 1;
  case End::broken:
    std::printf("The door on %s sent something that is not a screen; detached.\n", path.c_str());
    return 1;
  case End::lost:
    break;
  }
  std::printf("The link to %s was lost.\n", path.c_str());
  return 1;
}

} // namespace console_attach
