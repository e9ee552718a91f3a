// The README's start lines, taken from README.md by their markers and run unchanged on a
// scratch root: a private mount and network namespace in which /bbs is a scratch folder,
// /usr/local this build's install and /dev/ttyS0 a pty; a real caller reaches the door.
// systemctl, with no systemd here, is a stand-in that runs the installed units.
#include "tests/node_listener.h"
#include "tests/remote_door.h"

#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using node_listener::wait_until;
using test_support::read_file;
using test_support::write_file;

const std::string source_dir = VELMORAN_SOURCE_DIR;
const std::string build_dir = VELMORAN_BUILD_DIR;

// The fenced block after "<!-- start-line: NAME -->" in README.md, without its fences.
std::string readme_block(const std::string &name) {
  const std::string readme = read_file(source_dir + "/README.md");
  const std::string marker = "<!-- start-line: " + name + " -->\n";
  std::size_t at = readme.find(marker);
  if (at == std::string::npos)
    return {};
  at = readme.find('\n', readme.find("```", at)) + 1;
  return readme.substr(at, readme.find("```", at) - at);
}

// A one-line block as a command to be followed by more on its line (a redirection, "&").
std::string readme_line(const std::string &name) {
  std::string line = readme_block(name);
  while (!line.empty() && line.back() == '\n')
    line.pop_back();
  return line;
}

bool runs(const std::string &command) {
  return test_support::run({.argv = {"sh", "-c", command}}).status == 0;
}

// Sets up the scratch root in the namespace, then runs the inner script there as root.
const char *enter_root = R"sh(set -e
T=$1 BBS=$2 PREFIX=$3 ETC=$4 SERIAL=$5 INNER=$6
mount -t tmpfs tmpfs "$T"
for e in /*; do
  n=${e#/}
  case $n in bbs|dev|run|proc) continue ;; esac
  if [ -L "$e" ]; then ln -s "$(readlink "$e")" "$T/$n"
  elif [ -d "$e" ]; then mkdir "$T/$n"; mount --rbind "$e" "$T/$n"; fi
done
mkdir "$T/dev" "$T/run" "$T/bbs" "$T/proc"
# The namespace's own /proc: its processes by their own numbers (a sanitizer's leak check
# reads /proc/<pid>/task), its own network's sockets.
mount -t proc proc "$T/proc"
mount -t tmpfs tmpfs "$T/dev"
for e in /dev/*; do
  n=${e#/dev/}
  if [ "$n" = ptmx ]; then ln -s pts/ptmx "$T/dev/ptmx"
  elif [ -L "$e" ]; then ln -s "$(readlink "$e")" "$T/dev/$n"
  elif [ -d "$e" ]; then mkdir "$T/dev/$n"; mount --rbind "$e" "$T/dev/$n"
  else touch "$T/dev/$n"; mount --bind "$e" "$T/dev/$n"; fi
done
if [ -n "$SERIAL" ]; then touch "$T/dev/ttyS0"; mount --bind "$SERIAL" "$T/dev/ttyS0"; fi
mount -t tmpfs tmpfs "$T/run" && mkdir -m 755 "$T/run/sshd"
mount -t tmpfs tmpfs "$T/var/lib"
mount --bind "$BBS" "$T/bbs"
mount --bind "$PREFIX" "$T/usr/local"
for f in passwd group shadow; do mount --bind "$ETC/$f" "$T/etc/$f"; done
ip link set lo up
exec chroot "$T" /bin/sh "$INNER"
)sh";

// Waits in the namespace for a listening socket (a fresh network has none of its own).
const char *wait_listening = R"(
i=0
until grep -qs ' 0A ' /proc/net/tcp /proc/net/tcp6; do
  i=$((i+1)); [ $i -lt 1500 ] || { echo "no listener" >&2; exit 97; }
  sleep 0.02
done
)";

// systemctl for the scratch root, which has no systemd: "enable --now NAME.socket" from the
// installed units, and nothing else. It follows only the settings it knows and refuses the
// rest, so a change to the units it cannot stand in for fails loudly. The service runs as
// systemd runs an Accept=yes socket's StandardInput=socket service: one process per
// connection with the connection as descriptors 0 and 1, under a clean environment, in its
// WorkingDirectory (default /), with StateDirectory=NAME as /var/lib/NAME, the one place it
// may write. DynamicUser's user cannot be stood in for here: the service runs as root.
const char *systemctl_stand_in = R"sh(#!/bin/sh
set -eu
refuse() { echo "systemctl stand-in: $*" >&2; exit 3; }
[ "$#" -eq 3 ] && [ "$1" = enable ] && [ "$2" = --now ] || refuse "cannot do: $*"
case $3 in *.socket) ;; *) refuse "not a socket unit: $3" ;; esac
units=/usr/local/lib/systemd/system
socket=$units/$3 service=$units/${3%.socket}@.service
[ -f "$socket" ] && [ -f "$service" ] || refuse "$socket and $service are not installed"
listen= accept= wanted= exec= stdin= stdout= stderr= dynamic= user= state= workdir=/
read_unit() {
  kind=$1 section=
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in '' | '#'* | ';'*) continue ;; '['*']') section=$line; continue ;; esac
    key=${line%%=*} value=${line#*=}
    [ "$key" != "$line" ] || refuse "$2: not a setting: $line"
    case "$kind$section$key" in
      'socket[Unit]Description' | 'socket[Unit]Documentation') ;;
      'service[Unit]Description' | 'service[Unit]Documentation') ;;
      'socket[Socket]ListenStream')
        case $value in '' | *[!0-9]*) refuse "ListenStream=$value is not a port" ;; esac
        [ -z "$listen" ] || refuse "more than one ListenStream="
        listen=$value ;;
      'socket[Socket]Accept') accept=$value ;;
      'socket[Install]WantedBy') wanted=$value ;;
      'service[Service]ExecStart')
        case $value in /*) ;; *) refuse "ExecStart=$value: prefixes are not followed" ;; esac
        case $value in *[%\$\"\'\\]*) refuse "ExecStart=$value: quoting and specifiers are not followed" ;; esac
        [ -z "$exec" ] || refuse "more than one ExecStart="
        exec=$value ;;
      'service[Service]StandardInput') stdin=$value ;;
      'service[Service]StandardOutput') stdout=$value ;;
      'service[Service]StandardError') stderr=$value ;;
      'service[Service]DynamicUser') dynamic=$value ;;
      'service[Service]User') user=$value ;;
      'service[Service]StateDirectory')
        case $value in '' | */* | *' '*) refuse "StateDirectory=$value: one plain name only" ;; esac
        state=$value ;;
      'service[Service]WorkingDirectory')
        case $value in /*) ;; *) refuse "WorkingDirectory=$value is not absolute" ;; esac
        workdir=$value ;;
      *) refuse "$2: $section $key= is not stood in for" ;;
    esac
  done < "$2"
}
read_unit socket "$socket"
read_unit service "$service"
[ -n "$listen" ] || refuse "no ListenStream="
[ "$accept" = yes ] || refuse "Accept=$accept: only one service per connection is stood in for"
[ "$wanted" = sockets.target ] || refuse "WantedBy=$wanted"
[ -n "$exec" ] || refuse "no ExecStart="
[ "$stdin" = socket ] && [ "$stdout" = socket ] ||
  refuse "StandardInput=$stdin StandardOutput=$stdout: only the connection as 0 and 1"
case $stderr in journal | inherit | '') ;; *) refuse "StandardError=$stderr" ;; esac
# The dynamic user is not made here: the service runs as root.
[ -z "$user" ] || [ "$dynamic" = yes ] || refuse "User=$user without DynamicUser=yes"
env_state=
if [ -n "$state" ]; then
  mkdir -p "/var/lib/$state"
  env_state=STATE_DIRECTORY=/var/lib/$state
fi
# DynamicUser's file system as the service sees it: everything read-only but /dev, /proc,
# /sys, a private /tmp and /var/tmp, and the state directory.
sandbox='
  [ -z "$1" ] || mount --bind "$1" "$1"
  while read -r _ at _; do
    case $at in /dev | /dev/* | /proc | /proc/* | /sys | /sys/* | "$1") continue ;; esac
    mount -o remount,bind,ro "$at"
  done < /proc/self/mounts
  mount -t tmpfs tmpfs /tmp && mount -t tmpfs tmpfs /var/tmp
  shift && cd "$1" && shift && exec "$@"'
set -f
# The journal is the listener's log.
env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin $env_state \
  unshare -m --propagation private sh -c "$sandbox" sandbox "${state:+/var/lib/$state}" \
  "$workdir" systemd-socket-activate --accept --inetd -l "$listen" $exec \
  < /dev/null >> /bbs/listener.log 2>&1 &
)sh";

// Each case its own root: the install (by the quick start's own line) goes to its
// usr-local, bound over /usr/local.
class ReadmeLines : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0 || !runs("unshare -m -n -p --fork true"))
      GTEST_SKIP() << "needs root and unshare -m -n -p for a scratch root";
    for (const char *program : {"telnet", "socat", "rz", "unzip"})
      if (!node_listener::installed(program))
        GTEST_SKIP() << program << " is not installed";
    fs::create_directories(scratch.path("root"));
    fs::create_directories(scratch.path("usr-local"));
    fs::create_directories(scratch.path("src"));
    fs::create_symlink(build_dir, scratch.path("src/build"));
    fs::create_directories(scratch.path("bbs"));
    // A user bbs for the lines that name one, in this root's passwd only.
    const std::string etc = scratch.path("etc");
    write_file(etc + "/passwd", read_file("/etc/passwd") + "bbs:x:5999:5999::/bbs:/bin/sh\n");
    write_file(etc + "/group", read_file("/etc/group") + "bbs:x:5999:\n");
    write_file(etc + "/shadow", read_file("/etc/shadow") + "bbs:*:19000:0:99999:7:::\n");
  }
  void TearDown() override {
    if (root_pid > 0) {
      kill(root_pid, SIGKILL);
      remote_door::wait_exit(root_pid, std::chrono::seconds(10));
    }
  }

  // The quick start's install and board: the README's own lines, run in the root from a
  // folder whose "build" is this build.
  std::string install_and_board() const {
    return "cd " + scratch.path("src") + "\n" + readme_block("quick-start") + "cd /\n";
  }

  // Starts the inner script in the root, on the caller's pty as its terminal.
  void enter(const std::string &inner, const std::string &serial = "") {
    write_file(scratch.path("inner.sh"), "set -e\n" + inner);
    write_file(scratch.path("enter.sh"), enter_root);
    root_pid = test_support::start_on_terminal(
        {"unshare", "-m", "-n", "-p", "--fork", "--kill-child", "--propagation", "private",
         "/bin/sh", scratch.path("enter.sh"), scratch.path("root"), scratch.path("bbs"),
         scratch.path("usr-local"), scratch.path("etc"), serial, scratch.path("inner.sh")},
        caller.slave_path(), "ansi");
  }

  // The caller reaches the manufacturer list, leaves, and the call ends.
  void reaches_the_manufacturer_list() {
    ASSERT_TRUE(caller.next("Press (Enter)", std::chrono::seconds(120))) << what_happened();
    caller.type("\r");
    ASSERT_TRUE(caller.next("The list of manufacturer's are:")) << what_happened();
    ASSERT_TRUE(caller.next("(Q=Exit): ")) << what_happened();
    caller.type("Q\r");
  }
  std::string what_happened() {
    return caller.seen() + "\nlistener: " + read_file(scratch.path("bbs/listener.log"));
  }

  test_support::ScratchDir scratch{"velm-readme"};
  test_support::PtyCaller caller;
  pid_t root_pid = -1;
};

// The README's blocks are there: a line the tests cannot find is a line nobody ran.
TEST(ReadmeBlocks, EveryMarkedStartLineIsThere) {
  for (const char *name : {"quick-start", "quick-start-listen", "quick-start-call", "serial",
                           "socat", "inetd", "systemd", "ssh", "sshd_config", "door32"})
    EXPECT_FALSE(readme_block(name).empty()) << name;
}

// The quick start as a sysop types it: install, board, listener, and a telnet call.
TEST_F(ReadmeLines, QuickStart) {
  enter(install_and_board() + readme_line("quick-start-listen") + " > /bbs/listener.log 2>&1 &\n" +
        wait_listening + readme_block("quick-start-call"));
  reaches_the_manufacturer_list();
}

// The listeners through velmoran-node, each called by Debian's telnet.
TEST_F(ReadmeLines, Socat) {
  enter(install_and_board() + readme_line("socat") + " > /bbs/listener.log 2>&1 &\n" +
        wait_listening + "telnet 127.0.0.1 2323\n");
  reaches_the_manufacturer_list();
}

TEST_F(ReadmeLines, Inetd) {
  if (!node_listener::installed("inetd"))
    GTEST_SKIP() << "openbsd-inetd is not installed";
  enter(install_and_board() + "chown -R bbs /bbs/doors/velmoran\n" +
        "cat > /bbs/inetd.conf <<'END'\n" + readme_block("inetd") + "END\n" +
        "inetd -i /bbs/inetd.conf > /bbs/listener.log 2>&1 &\n" + wait_listening +
        "telnet 127.0.0.1 23\n");
  reaches_the_manufacturer_list();
}

// The systemd units as installed: systemd-analyze verify passes them (their programs and man
// page installed), and the README's lines, with systemctl stood in for, serve a telnet caller.
TEST_F(ReadmeLines, SystemdUnits) {
  if (!node_listener::installed("systemd-analyze") ||
      !node_listener::installed("systemd-socket-activate"))
    GTEST_SKIP() << "systemd's tools are not installed";
  write_file(scratch.path("bbs/stand-in/systemctl"), systemctl_stand_in);
  fs::permissions(scratch.path("bbs/stand-in/systemctl"), fs::perms::owner_all);
  const std::string units = "/usr/local/lib/systemd/system";
  enter(install_and_board() + "systemd-analyze verify " + units + "/velmoran.socket " + units +
        "/velmoran@.service > /bbs/verify.log 2>&1 || echo \"verify: $?\" >> /bbs/verify.log\n" +
        "export PATH=/bbs/stand-in:$PATH\n" + readme_block("systemd") + wait_listening +
        "telnet 127.0.0.1 2323\n");
  reaches_the_manufacturer_list();
  EXPECT_EQ("", read_file(scratch.path("bbs/verify.log")));
}

// A node's drop file as a BBS writes it for a caller on its line 1 (serial) at handle 0.
std::string door32_for(const std::string &node_dir) {
  return "mkdir -p " + node_dir + " && printf '1\\r\\n0\\r\\n38400\\r\\nA BBS\\r\\n1\\r\\n" +
         "JANE DOE\\r\\nJANE\\r\\n10\\r\\n60\\r\\n0\\r\\n1\\r\\n' > " + node_dir + "/DOOR32.SYS\n";
}

// The serial line, /dev/ttyS0 a pty the test holds, on PCBoard files of the node as pcbconv
// writes them (USER and CALLER1 named without a folder). The door runs in its own folder;
// the report reaches a real rz by Zmodem and unzip accepts it.
TEST_F(ReadmeLines, SerialPortAndAZmodemReport) {
  test_support::PtyCaller line;
  enter(install_and_board() + door32_for("/bbs/node1") +
            "(cd /bbs/node1 && /usr/local/bin/pcbconv --door32)\n" + readme_block("serial"),
        line.slave_path());
  ASSERT_TRUE(line.next("Press (Enter)", std::chrono::seconds(120))) << caller.seen();
  line.type("\r");
  ASSERT_TRUE(line.next("The list of manufacturer's are:")) << line.seen();
  // The sample board's first manufacturer, model and style, no equipment list.
  const std::pair<const char *, const char *> steps[] = {
      {"Select a number", "1\r"},         {"Select a number", "1\r"},
      {"Select a number", "1\r"},         {"equipment list (Y/N)", "N\r"},
      {"Select this Style (Y/N)", "Y\r"}, {"Is this correct? (Y/N/Q)", "Y\r"}};
  for (const auto &[prompt, keys] : steps) {
    ASSERT_TRUE(line.next(prompt)) << line.seen();
    line.type(keys);
  }
  ASSERT_TRUE(line.next("Select a Protocol Letter: ")) << line.seen();
  line.type("Z\r");
  ASSERT_TRUE(line.next("Starting your download NOW!")) << line.seen();
  line.stop_reading();
  const std::string received = scratch.path("received");
  fs::create_directories(received);
  const remote_door::Received r =
      remote_door::receive_relayed({"rz", "-q", "-y"}, line.master(), received);
  line.add_seen(r.after);
  line.start_reading();
  ASSERT_EQ(0, r.code);
  ASSERT_TRUE(line.next("your download was successful")) << line.seen();
  const test_support::Outcome t =
      test_support::run({.argv = {"unzip", "-tq", received + "/CAR1.ZIP"}});
  EXPECT_EQ(0, t.status) << t.output;
  ASSERT_TRUE(line.next("Press (Enter)")) << line.seen();
  line.type("\r");
  ASSERT_TRUE(line.next("Select a number")) << line.seen();
  line.type("Q\r");
  EXPECT_EQ(0, remote_door::wait_exit(root_pid, std::chrono::seconds(30))) << caller.seen();
  root_pid = -1;
  // The node's files are in the node folder; the door's folder holds no error record.
  const std::string door = scratch.path("bbs/doors/velmoran");
  EXPECT_TRUE(fs::exists(scratch.path("bbs/node1/CALLER1")));
  for (const char *name : {"$door.err", "CALLER1", "USER"})
    EXPECT_FALSE(fs::exists(door + "/" + name)) << name;
}

// A BBS's door command through the shipped start.sh, DOOR32.SYS naming the caller's line
// as handle 0 (here the terminal the command runs on).
TEST_F(ReadmeLines, Door32StartScript) {
  enter(install_and_board() + door32_for("/bbs/node1") + readme_block("door32"));
  reaches_the_manufacturer_list();
  EXPECT_EQ(0, remote_door::wait_exit(root_pid, std::chrono::seconds(30))) << caller.seen();
  root_pid = -1;
}

// The ssh forced command: a real sshd with the README's Match block, and a real ssh client
// logging in as bbs with a key.
TEST_F(ReadmeLines, SshForcedCommand) {
  if (!node_listener::installed("sshd") && !fs::exists("/usr/sbin/sshd"))
    GTEST_SKIP() << "openssh-server is not installed";
  if (!node_listener::installed("ssh"))
    GTEST_SKIP() << "openssh-client is not installed";
  const std::string sshd_setup =
      "mkdir -p /bbs/ssh && ssh-keygen -q -t ed25519 -N '' -f /bbs/ssh/host\n"
      "ssh-keygen -q -t ed25519 -N '' -f /bbs/ssh/key && cp /bbs/ssh/key.pub /bbs/ssh/keys\n"
      "cat > /bbs/ssh/config <<'END'\nListenAddress 127.0.0.1\nHostKey /bbs/ssh/host\n"
      "AuthorizedKeysFile /bbs/ssh/keys\nStrictModes no\nUsePAM no\nPidFile none\n" +
      readme_block("sshd_config") + "END\n";
  enter(install_and_board() + readme_block("ssh") + sshd_setup +
        "/usr/sbin/sshd -D -e -f /bbs/ssh/config > /bbs/listener.log 2>&1 &\n" + wait_listening +
        "ssh -tt -i /bbs/ssh/key -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
        "bbs@127.0.0.1\n");
  reaches_the_manufacturer_list();
}

} // namespace
