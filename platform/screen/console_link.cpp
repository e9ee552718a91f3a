// The door's console socket: made owner-only and safely, connections taken after their
// peer's credentials, the screen sent as frames without ever blocking the door, PC keys
// read back, and one epoll descriptor that wakes the door's waits for all of it.
#include "platform/screen/console_link.h"

#include "platform/screen/console_protocol.h"
#include "platform/screen/key_source.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace console_link {

bool attached = false;

namespace {

int listen_fd = -1;
int client_fd = -1;
int epoll_fd = -1;
int also_fd = -1;        // the other key source's descriptor in the epoll set, or -1
bool client_out = false; // the client is in the epoll set for writing as well
std::string path_made;   // the socket this process made, while it serves
dev_t made_dev = 0;
ino_t made_ino = 0;
pid_t made_by = -1;
std::string error_text;

screen_model::Screen sent; // what the console shows once it has read every frame sent
int sent_bells = 0;
std::string unsent;  // the rest of the last frame, not yet taken by the socket
bool behind = false; // a frame was skipped while the last one was unsent
key_source::PcKeyStream typed;
constexpr int read_blocks_per_look = 16; // 64 KiB: one look never takes long

// The console's keys, bounded; each console that attaches starts with an empty queue.
key_source::PcKeyStream new_key_queue() {
  key_source::PcKeyStream s;
  s.limit = key_queue_keys;
  return s;
}

bool fail(std::string text) {
  error_text = std::move(text);
  return false;
}

bool ensure_epoll() {
  if (epoll_fd < 0)
    epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
  return epoll_fd >= 0;
}

void watch(int fd, std::uint32_t events, int op) {
  if (epoll_fd < 0 || fd < 0)
    return;
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  ::epoll_ctl(epoll_fd, op, fd, &ev);
}

void unwatch(int fd) {
  if (epoll_fd >= 0 && fd >= 0)
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
}

void drop_client() {
  if (client_fd < 0)
    return;
  unwatch(client_fd);
  ::close(client_fd);
  client_fd = -1;
  client_out = false;
  attached = false;
  unsent.clear();
  behind = false;
}

// Sends without waiting; the client is woken for writing only while something waits.
void flush() {
  while (client_fd >= 0 && !unsent.empty()) {
    const ssize_t n = ::send(client_fd, unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      unsent.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      drop_client();
      return;
    }
  }
  if (client_fd >= 0 && client_out != !unsent.empty()) {
    client_out = !unsent.empty();
    watch(client_fd, EPOLLIN | (client_out ? EPOLLOUT : 0u), EPOLL_CTL_MOD);
  }
}

// A notice to a connection about to be closed: one try, never a wait.
void tell(int fd, std::string_view text) {
  const std::string f = console_protocol::encode_notice(text);
  [[maybe_unused]] const ssize_t n = ::send(fd, f.data(), f.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool bind_owner_only(int fd, const sockaddr_un &addr) {
  const mode_t old = ::umask(0177); // the socket is made 0600: only the door's user
  const int r = ::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
  const int saved = errno;
  ::umask(old);
  errno = saved;
  return r == 0;
}

// A socket of ours at the path that nobody serves any more is removed; anything else
// stays where it is.
bool clear_stale(const std::string &path, const sockaddr_un &addr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return fail(path + ": " + std::strerror(errno));
  if (!S_ISSOCK(st.st_mode))
    return fail(path + " is not a socket; left alone");
  if (st.st_uid != ::geteuid())
    return fail(path + " belongs to another user; left alone");
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0)
    return fail(std::string("socket: ") + std::strerror(errno));
  const int r = ::connect(probe, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
  const int saved = errno;
  ::close(probe);
  if (r == 0)
    return fail(path + " is served by another door");
  if (saved != ECONNREFUSED)
    return fail(path + ": " + std::strerror(saved));
  if (::unlink(path.c_str()) != 0)
    return fail(path + ": " + std::strerror(errno));
  return true;
}

} // namespace

std::string socket_path(std::string_view dir, std::string_view node) {
  while (!node.empty() && node.front() == ' ')
    node.remove_prefix(1);
  while (!node.empty() && node.back() == ' ')
    node.remove_suffix(1);
  if (node.empty() || dir.empty())
    return {};
  for (char c : node)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
          c == '_'))
      return {};
  std::string p(dir);
  if (p.back() != '/')
    p += '/';
  return p + "velmoran-" + std::string(node) + ".sock";
}

std::string socket_dir(std::string_view fallback) {
  if (const char *d = std::getenv("VELMORAN_CONSOLE_DIR"); d && *d)
    return d;
  return std::string(fallback);
}

bool serve(const std::string &path) {
  stop();
  error_text.clear();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty())
    return fail("no socket name");
  if (path.size() >= sizeof addr.sun_path)
    return fail(path + ": name too long for a socket");
  std::memcpy(addr.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return fail(std::string("socket: ") + std::strerror(errno));
  bool bound = bind_owner_only(fd, addr);
  if (!bound && errno == EADDRINUSE && clear_stale(path, addr))
    bound = bind_owner_only(fd, addr);
  else if (!bound && error_text.empty())
    error_text = path + ": " + std::strerror(errno);
  struct stat st {};
  if (!bound || ::lstat(path.c_str(), &st) != 0 || ::listen(fd, 4) != 0 || !ensure_epoll()) {
    if (error_text.empty())
      error_text = path + ": " + std::strerror(errno);
    ::close(fd);
    if (bound && S_ISSOCK(st.st_mode))
      ::unlink(path.c_str());
    return false;
  }
  listen_fd = fd;
  path_made = path;
  made_dev = st.st_dev;
  made_ino = st.st_ino;
  made_by = ::getpid();
  watch(listen_fd, EPOLLIN, EPOLL_CTL_ADD);
  return true;
}

const std::string &last_error() {
  return error_text;
}

void stop() {
  drop_client();
  if (listen_fd >= 0) {
    ::close(listen_fd);
    listen_fd = -1;
  }
  // A child that ends without exec runs the exit hooks too: only the door removes it,
  // and only the socket it made (not what someone put in its place since).
  struct stat st {};
  if (!path_made.empty() && made_by == ::getpid() && ::lstat(path_made.c_str(), &st) == 0 &&
      S_ISSOCK(st.st_mode) && st.st_dev == made_dev && st.st_ino == made_ino)
    ::unlink(path_made.c_str());
  path_made.clear();
  made_by = -1;
  if (epoll_fd >= 0) {
    ::close(epoll_fd);
    epoll_fd = -1;
  }
  also_fd = -1;
  typed = new_key_queue();
}

bool peer_allowed(uid_t peer, uid_t door) {
  return peer == door || peer == 0;
}

bool take_connection(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
      !peer_allowed(cred.uid, ::geteuid())) {
    tell(fd, "Refused: the console belongs to the door's own user.");
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (client_fd >= 0) {
    tell(client_fd, "Another console took over this node.");
    drop_client();
  }
  ensure_epoll();
  client_fd = fd;
  attached = true;
  typed = new_key_queue();
  watch(client_fd, EPOLLIN, EPOLL_CTL_ADD);
  sent = screen_model::door_screen();
  sent_bells = sent.bells_total;
  unsent = console_protocol::encode_whole(sent);
  flush();
  return true;
}

void show(const screen_model::Screen &now) {
  if (!attached)
    return;
  flush();
  if (!unsent.empty()) {
    behind = true;
    return;
  }
  behind = false;
  unsent = console_protocol::encode_changes(sent, now);
  unsent += console_protocol::encode_bells(
      now.bells_total > sent_bells ? now.bells_total - sent_bells : 0);
  sent = now;
  sent_bells = now.bells_total;
  flush();
}

bool next_key(keys::PcKey &key) {
  // One look at the epoll set says whether a connection or the console's bytes wait:
  // a key look with nothing to do costs that one call.
  bool listen_ready = false, client_ready = false;
  if (epoll_fd >= 0 && (listen_fd >= 0 || client_fd >= 0)) {
    epoll_event ev[4];
    const int n = ::epoll_wait(epoll_fd, ev, 4, 0);
    for (int i = 0; i < n; ++i) {
      listen_ready = listen_ready || ev[i].data.fd == listen_fd;
      client_ready = client_ready || ev[i].data.fd == client_fd;
    }
  }
  if (listen_fd >= 0 && listen_ready) {
    for (int fd; (fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
      take_connection(fd);
  }
  if (client_fd >= 0 && (client_ready || !unsent.empty())) {
    // What waits is read in blocks, up to a bound a look, and what overflows the queue
    // is dropped: a flood is gone in a few looks instead of being typed key by key.
    char buf[4096];
    for (int block = 0; block < read_blocks_per_look && client_fd >= 0; ++block) {
      const ssize_t n = ::recv(client_fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        key_source::take_pc_bytes(typed, std::string_view(buf, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) < sizeof buf)
          break;
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        drop_client(); // detached: the keys it typed are still the door's
      } else {
        break;
      }
    }
    flush();
    if (behind && unsent.empty())
      show(screen_model::door_screen());
  }
  if (typed.ready.empty())
    return false;
  key = typed.ready.front();
  typed.ready.pop_front();
  return true;
}

int wake_fd(int also) {
  if (epoll_fd < 0)
    return also;
  if (also != also_fd) {
    unwatch(also_fd);
    also_fd = -1;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = also;
    if (also >= 0 && ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, also, &ev) != 0)
      return also; // a plain key file cannot be polled by epoll: the console waits its turn
    also_fd = also;
  }
  return epoll_fd;
}

} // namespace console_link
