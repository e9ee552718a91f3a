// velmoran-node: one caller handed over by a listener on standard input and output.
// Settles who the caller is, takes a free node, writes the drop files, runs the door,
// cleans the node; a caller who cannot be served is told so in one line.
#include "common/numbers.h"
#include "node/caller_name.h"
#include "node/node_call.h"
#include "node/node_drop.h"
#include "node/node_folder.h"
#include "node/node_options.h"
#include "node/node_slots.h"
#include "node/rlogin_caller.h"
#include "platform/dos/held_lock.h"
#include "platform/dos/host_dir.h"
#include "platform/dos/host_file.h"
#include "platform/process/child_signals.h"
#include "platform/process/program_info.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using node_options::Line;

// A door that ran passes its own exit code through main, so these values mark only how the node
// program itself ended; --help and --version also count as served.
constexpr int served_exit = 0, refused_exit = 1, usage_exit = 2;
constexpr int handshake_ms = 10000;
constexpr const char *unavailable_line =
    "Sorry, the door cannot be started now. Please call again later.";

// Goes to standard error because standard output is the caller's line.
void note(const std::string &text) {
  std::fprintf(stderr, "velmoran-node: %s\n", text.c_str());
}

// main later changes the current directory to the node's folder and still uses the door's folder
// afterwards for cleaning, so a relative path has to be fixed before that.
std::string absolute(const std::string &path) {
  if (!path.empty() && path[0] == '/')
    return path;
  return host_file::current_dir() + "/" + path;
}

// The door's minimum security (VELMORAN.CNF line 4, by the door's number rule), which
// a caller of the node gets so that a new account is admitted as the settings say.
int board_security(const std::string &door_dir) {
  const std::string name = node_folder::find_entry(door_dir, "VELMORAN.CNF");
  std::string text;
  if (name.empty() || !host_file::read_all(door_dir + "/" + name, text))
    return 0;
  const std::vector<std::string> lines = node_folder::text_lines(text);
  // A file of fewer than four lines gives 0, as a missing or unreadable one does. The clamp keeps
  // the result within 0 to 255, so 300 becomes 255.
  const int security = lines.size() >= 4 ? util::digits_int(lines[3]) : 0;
  return std::clamp(security, 0, 255);
}

// The caller sees only text; why goes to the log and may be empty. Returns the exit code so that
// main can refuse and leave in one statement.
int refuse(Line line, const std::string &text, const std::string &why) {
  if (!why.empty())
    note(why);
  node_call::tell_and_close(line, text);
  return refused_exit;
}

} // namespace

int main(int argc, char **argv) {
  node_options::Options o;
  const std::string wrong = node_options::parse({argv + 1, argv + argc}, o);
  // Tested before the parse error, so a request for help is answered even when another option is
  // wrong.
  if (o.help) {
    std::fputs(node_options::usage_text, stdout);
    return served_exit;
  }
  if (o.version) {
    std::fputs(program_info::version_line("velmoran-node").c_str(), stdout);
    return served_exit;
  }
  if (!wrong.empty()) {
    std::fprintf(stderr, "velmoran-node: %s\n\n%s", wrong.c_str(), node_options::usage_text);
    return usage_exit;
  }
  child_signals::catch_stop_signals();
  const std::string door_dir = absolute(o.door_dir);
  if (!host_file::is_directory(door_dir))
    return refuse(o.line, unavailable_line, door_dir + " is no folder");
  const std::string sysop = node_folder::board_sysop(door_dir);
  // Checked on an rlogin line too, although the handshake's name replaces it there: a --guest that
  // amounts to the sysop's name is a usage error on either line.
  const caller_name::Name guest = caller_name::cleaned(o.guest);
  const std::string guest_wrong = caller_name::refusal(guest.view(), sysop);
  if (!guest_wrong.empty()) {
    note("--guest \"" + o.guest + "\": " + guest_wrong);
    return usage_exit;
  }
  std::string missing;
  const node_call::Programs programs = node_call::beside(program_info::own_folder(), missing);
  if (!missing.empty())
    return refuse(o.line, unavailable_line, missing + " is not there to run");

  node_drop::Caller caller;
  caller.name = guest.str();
  caller.security = board_security(door_dir);
  if (o.line == Line::rlogin) {
    const rlogin_caller::Settled s = rlogin_caller::settle(0, o.trusted, sysop, handshake_ms);
    if (!s.refusal.empty())
      return refuse(o.line, s.refusal, s.note);
    caller.name = s.name.str();
    caller.ansi = node_drop::terminal_speaks_ansi(s.handshake.terminal);
    caller.baud = node_drop::baud_of(s.handshake.speed);
  }

  // Node 0 means none was taken. Otherwise lock_fd holds the node until the end of the call.
  const node_slots::Taken taken = node_slots::take_first_free(door_dir, o.nodes);
  if (taken.node == 0)
    return refuse(o.line,
                  "All " + std::to_string(o.nodes) + " nodes are busy. Please call again later.",
                  taken.wrong);
  caller.node = taken.node;
  const std::string node_dir = node_folder::path_of(door_dir, taken.node);
  std::string failed = node_folder::prepare(door_dir, taken.node);
  // The programs started below inherit this directory, and neither call names the node's folder to
  // them.
  if (failed.empty() && !host_dir::change_dir(node_dir))
    failed = "cannot enter " + node_dir;
  // Each step runs only while failed is empty, so the first failure is the one reported.
  if (failed.empty()) {
    const std::string drop = node_drop::door32_text(caller);
    const int fd = host_file::create_new(node_dir + "/" + node_drop::file_name);
    // A short write counts as a failure, so pcbconv is not run on a cut drop file.
    if (fd < 0 || host_file::write(fd, drop.data(), drop.size()) != long(drop.size()))
      failed = "cannot write " + node_dir + "/" + node_drop::file_name;
    if (fd >= 0)
      host_file::close(fd);
  }
  if (failed.empty() && node_call::convert_drop_file(programs) != 0)
    failed = "pcbconv could not read the node's " + std::string(node_drop::file_name);
  if (!failed.empty()) {
    node_folder::clean(door_dir, taken.node);
    return refuse(o.line, unavailable_line, "node " + std::to_string(taken.node) + ": " + failed);
  }

  // Left until every step that can still refuse the caller has passed.
  if (o.line == Line::rlogin)
    node_call::accept_rlogin();
  const int code = node_call::run_door(programs, o.line, taken.lock_fd);
  if (code < 0)
    note("node " + std::to_string(taken.node) + ": the door could not start");
  // Cleaned before the lock is released; the other way round, another process could take the node
  // and lose its new files to this cleaning.
  node_folder::clean(door_dir, taken.node);
  held_lock::release(taken.lock_fd);
  // A negative code means the door never started and becomes 1; a door that exits with 3 gives 3.
  return code < 0 ? refused_exit : code;
}
