// COPY replaces a file whole through a temporary name and a rename, keeping its time, and
// writes a device or FIFO as it stands; nothing is copied onto itself, and REN never writes
// over another file. A word ending in .EXE or .COM finds its built-in too.
#include "shell/builtins.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/host_dir.h"
#include "platform/dos/host_file.h"

#include "shell/dos_wildcard.h"
#include "shell/dsz.h"
#include "shell/interpreter.h"
#include "shell/names.h"
#include "shell/pkunzip.h"
#include "shell/pkzip.h"

#include <algorithm>
#include <cstdlib>

extern char **environ;

namespace builtins {

namespace {

// Exit codes of the handlers below. Each handler takes the parsed command and its streams, and its
// return value is the command's exit code; the text of a failure goes to io.err through
// complain().
constexpr int ok = 0, failed = 1;

// The result is a view into s, so it lives no longer than the caller's text. A string of blanks
// gives an empty view.
std::string_view trim_left(std::string_view s) {
  std::size_t i = s.find_first_not_of(" \t");
  return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

std::string_view trim(std::string_view s) {
  s = trim_left(s);
  std::size_t j = s.find_last_not_of(" \t");
  return j == std::string_view::npos ? std::string_view() : s.substr(0, j + 1);
}

void say(const host_io::Streams &io, std::string_view text) {
  host_io::print(io.out, std::string(text) + "\n");
}

void complain(const host_io::Streams &io, std::string_view text) {
  host_io::print(io.err, std::string(text) + "\n");
}

int run_echo(const Command &c, const host_io::Streams &io) {
  // This branch skips the state report and the ON/OFF test below, so ECHO. with no text prints an
  // empty line and ECHO.ON prints its text.
  if (c.word.size() > 4 && c.word[4] == '.') { // ECHO. and ECHO.text: the text as it stands
    say(io, c.text);
    return ok;
  }
  // Only leading blanks are dropped from what is printed; trailing ones are ignored just for the
  // comparison with ON and OFF.
  std::string_view text = trim_left(c.text);
  if (text.empty())
    say(io, interpreter::echo_on ? "ECHO is on" : "ECHO is off");
  else if (names::same_ignoring_case(trim(text), "ON"))
    interpreter::echo_on = true;
  else if (names::same_ignoring_case(trim(text), "OFF"))
    interpreter::echo_on = false;
  else
    say(io, text);
  return ok;
}

int run_rem(const Command &, const host_io::Streams &) {
  return ok;
}

// Replaces the file `to` whole with a copy of `from`, keeping its time. A device or FIFO
// under that host path is written as it stands, never replaced.
bool copy_file(const std::string &from, const std::string &to, const host_io::Streams &io) {
  // The source is read whole before the target is touched, so an unreadable source leaves the
  // target alone.
  std::string data;
  if (!host_file::read_all(from, data)) {
    complain(io, "Cannot read " + from);
    return false;
  }
  host_file::Replacement r;
  if (!host_file::begin_replace(to, "velmcmd", r)) {
    complain(io, "Cannot create " + to);
    return false;
  }
  // A short write counts as a failure: the replacement is abandoned rather than committed with
  // part of the data.
  if (host_file::write(r.fd, data.data(), data.size()) != long(data.size())) {
    host_file::abandon_replace(r);
    complain(io, "Cannot write " + to);
    return false;
  }
  // The result of modification_time() is not checked: a time that cannot be read does not stop the
  // copy, and the commit then gets the -1 set here unless the call changed it.
  std::int64_t mtime = -1;
  host_file::modification_time(from, mtime);
  if (!host_file::commit_replace(r, mtime)) {
    complain(io, "Cannot write " + to);
    return false;
  }
  return true;
}

// Sends a copy of `from` to a DOS device: CON is the command's own output, a printer
// takes it at its end, NUL and the rest are opened as they stand.
bool copy_to_device(const std::string &from, const dos_names::Resolved &device,
                    const std::string &name, const host_io::Streams &io) {
  std::string data;
  if (!host_file::read_all(from, data)) {
    complain(io, "Cannot read " + from);
    return false;
  }
  // Going through io.out rather than opening a device makes the copy follow the output stream this
  // command was given.
  if (device.device == dos_names::Device::con) {
    host_io::print(io.out, data);
    return true;
  }
  bool printer = device.device == dos_names::Device::lpt || device.device == dos_names::Device::prn;
  // A name that resolved with an error becomes -1 here, so it shares the message of a failed open.
  int fd = device.dos_error ? -1
           : printer        ? host_file::open_printer(device.host)
                            : host_file::open(device.host, 1);
  if (fd < 0) {
    complain(io, "Cannot write " + name);
    return false;
  }
  bool written = host_file::write(fd, data.data(), data.size()) == long(data.size());
  // close() stands first in the test so that the descriptor is closed even after a failed write; a
  // failing close also makes the copy fail.
  if (!host_file::close(fd) || !written) {
    complain(io, "Cannot write " + name);
    return false;
  }
  return true;
}

// run_copy() drops these words before it counts its parameters, and they change nothing else.
bool is_copy_switch(std::string_view w) {
  static constexpr std::string_view switches[] = {"/A", "/B", "/V", "/Y", "/-Y"};
  return std::any_of(std::begin(switches), std::end(switches),
                     [&](std::string_view s) { return names::same_ignoring_case(w, s); });
}

// True when the target names no file of its own: it is missing, or its last part is *.* or *. Each
// copy then keeps the name of its source.
bool keeps_names(std::string_view target) {
  std::string_view base = names::base_name(target);
  return target.empty() || base == "*.*" || base == "*";
}

// COPY sorts its target into three kinds: a device that takes every source, a directory where
// sources keep their names, or a single file name. Sources are then copied one at a time, and a
// failure on one does not stop the rest.
int run_copy(const Command &c, const host_io::Streams &io) {
  std::vector<std::string> words;
  for (const std::string &a : c.args)
    if (!is_copy_switch(a))
      words.push_back(a);
  if (words.empty() || words.size() > 2) {
    complain(io, words.empty() ? "Required parameter missing" : "Too many parameters");
    return failed;
  }
  std::vector<std::string> sources = dos_wildcard::expand(words[0]);
  if (sources.empty()) {
    complain(io, "File not found - " + words[0]);
    say(io, "        0 file(s) copied");
    return failed;
  }
  std::string target = words.size() == 2 ? words[1] : std::string();
  // A device takes every file in turn (COPY *.TXT PRN); it never becomes a file.
  if (!target.empty() && dos_names::is_device_name(target)) {
    dos_names::Resolved device = dos_names::resolve(target);
    int copied = 0;
    for (const std::string &src : sources)
      if (copy_to_device(src, device, target, io))
        ++copied;
    say(io, "        " + std::to_string(copied) + " file(s) copied");
    // The sources are tried to the end, but one failure is enough for exit code 1.
    return copied == int(sources.size()) ? ok : failed;
  }
  std::string target_dir; // DOS name of the directory that keeps the names
  bool into_dir = keeps_names(target);
  if (into_dir) {
    // For OUT\*.* this is the part that names OUT; for a missing target there is no directory
    // part.
    target_dir = std::string(names::dir_part(target));
  } else {
    std::string host;
    if (names::to_host(target, host) && host_file::is_directory(host)) {
      into_dir = true;
      target_dir = target;
    }
  }
  // Without this each source would replace the copy of the one before, leaving only the last.
  if (!into_dir && sources.size() > 1) {
    complain(io, "Cannot copy several files into one file: " + target);
    return failed;
  }
  int copied = 0, code = ok;
  for (const std::string &src : sources) {
    // With COPY A.TXT OUT\*.* the target is A.TXT in OUT. The name is resolved anew for each
    // source, since the joined name can itself be a device.
    std::string dos_target = into_dir ? names::join(target_dir, names::base_name(src)) : target;
    std::string to;
    bool device = false;
    if (names::to_host(dos_target, to, nullptr, &device) && device) { // a file named NUL.TXT
      if (copy_to_device(src, dos_names::resolve(dos_target), dos_target, io))
        ++copied;
      else
        code = failed;
      continue;
    }
    // An empty path means the DOS name could not be mapped to the host. Only this source is given
    // up.
    if (to.empty()) {
      complain(io, "Invalid target - " + dos_target);
      code = failed;
      continue;
    }
    if (host_dir::same_file(src, to)) {
      complain(io, "File cannot be copied onto itself");
      code = failed;
      continue;
    }
    if (copy_file(src, to, io))
      ++copied;
    else
      code = failed;
  }
  say(io, "        " + std::to_string(copied) + " file(s) copied");
  // The count and the code are independent: with three sources and one failure the message says 2
  // and the exit code is 1.
  return code;
}

// Patterns are handled one after another. A pattern without matches or a file that cannot be
// removed sets the exit code to 1, and the remaining files are still deleted.
int run_del(const Command &c, const host_io::Streams &io) {
  if (c.args.empty()) {
    complain(io, "Required parameter missing");
    return failed;
  }
  int code = ok;
  for (const std::string &pattern : c.args) {
    std::vector<std::string> files = dos_wildcard::expand(pattern);
    if (files.empty()) {
      complain(io, "File not found - " + pattern);
      code = failed;
    }
    for (const std::string &f : files)
      if (!host_file::remove(f)) {
        complain(io, "Access denied - " + f);
        code = failed;
      }
  }
  return code;
}

int run_ren(const Command &c, const host_io::Streams &io) {
  if (c.args.size() != 2) {
    complain(io, c.args.size() < 2 ? "Required parameter missing" : "Too many parameters");
    return failed;
  }
  const std::string &new_name = c.args[1];
  // The new name must be bare, because the file stays in the directory of the old one; a path or
  // drive here is refused.
  if (new_name.find_first_of("\\/:") != std::string::npos) {
    complain(io, "Invalid parameter - " + new_name);
    return failed;
  }
  std::string from, to;
  // The new name is joined to the directory part of the old one, so REN WORK\A.TXT B.TXT gives
  // B.TXT in WORK.
  bool mapped = names::to_host(c.args[0], from) &&
                names::to_host(names::join(names::dir_part(c.args[0]), new_name), to);
  // An existing file of the new name is never overwritten (a change of letter case only
  // finds the file itself, which is allowed).
  if (!mapped || !host_file::is_plain_file(from) ||
      (host_file::exists(to) && !host_dir::same_file(from, to))) {
    complain(io, "Duplicate file name or file not found");
    return failed;
  }
  // The test above lets an existing target through only when it is the source itself. The path is
  // therefore rebuilt from its directory and the spelling typed, which for REN a.txt A.TXT makes
  // the letter case change.
  if (host_file::exists(to)) // the same file in another letter case: the name given is wanted
    to = std::string(names::dir_part(to)) + new_name;
  if (!host_file::rename(from, to)) {
    complain(io, "Access denied");
    return failed;
  }
  return ok;
}

int run_type(const Command &c, const host_io::Streams &io) {
  if (c.args.empty()) {
    complain(io, "Required parameter missing");
    return failed;
  }
  int code = ok;
  for (const std::string &name : c.args) {
    std::string host, text;
    // The order matters: the name is mapped first, and only a plain file is read, so a directory
    // or device gets the same message as a missing file.
    if (!names::to_host(name, host) || !host_file::is_plain_file(host) ||
        !host_file::read_all(host, text)) {
      complain(io, "File not found - " + name);
      code = failed;
      continue;
    }
    std::size_t end = text.find('\x1A'); // Ctrl-Z ends a text file
    // Without a Ctrl-Z, end is npos and the whole text is printed.
    host_io::print(io.out, std::string_view(text).substr(0, end));
  }
  return code;
}

int run_cd(const Command &c, const host_io::Streams &io) {
  if (c.args.empty()) {
    say(io, host_file::current_dir());
    return ok;
  }
  std::string host;
  if (!names::to_host(c.args[0], host) || !host_dir::change_dir(host)) {
    complain(io, "Invalid directory");
    return failed;
  }
  return ok;
}

// Only raises the flag; the loops that run lines, such as the one in batch::run(), stop when they
// see it. Without a parameter the exit code of the last program is passed on.
int run_exit(const Command &c, const host_io::Streams &) {
  interpreter::exit_requested = true;
  if (c.args.empty())
    return interpreter::exit_code;
  // Only the low eight bits are kept: 256 gives 0, 300 gives 44 and -1 gives 255. A word that is
  // not a number gives 0.
  return std::atoi(c.args[0].c_str()) & 0xFF;
}

// Works on the raw text rather than on c.args, so that a value can hold blanks. With no text it
// lists the environment in sorted order.
int run_set(const Command &c, const host_io::Streams &io) {
  std::string_view text = trim(c.text);
  if (text.empty()) {
    std::vector<std::string> vars;
    for (char **e = environ; *e; ++e)
      vars.emplace_back(*e);
    std::sort(vars.begin(), vars.end());
    for (const std::string &v : vars)
      say(io, v);
    return ok;
  }
  std::size_t eq = text.find('=');
  // Without an = sign the whole text lands in name, and the test below then refuses it, so SET
  // NAME does not show a variable.
  std::string name = names::upper(trim(text.substr(0, eq)));
  if (eq == std::string_view::npos || name.empty()) {
    complain(io, "Syntax error");
    return failed;
  }
  // Only the first = divides, and blanks after it belong to the value: "SET a = b=c" sets A to "
  // b=c". Trailing blanks were already trimmed from the text.
  std::string value(text.substr(eq + 1));
  // SET NAME= removes the variable instead of storing an empty value.
  if (value.empty())
    ::unsetenv(name.c_str());
  else
    ::setenv(name.c_str(), value.c_str(), 1);
  return ok;
}

int run_pkzip(const Command &c, const host_io::Streams &io) {
  return pkzip::run(c.args, io);
}
int run_pkunzip(const Command &c, const host_io::Streams &io) {
  return pkunzip::run(c.args, io);
}
int run_dsz(const Command &c, const host_io::Streams &io) {
  return dsz::run(c.args, io);
}

// Synonyms share a handler, such as DEL and ERASE. The last field is false just for ECHO, REM and
// SET, whose handlers do not read c.args; a new entry has to agree with how its handler takes its
// input.
constexpr Builtin table[] = {
    {"COPY", run_copy, true},   {"ECHO", run_echo, false},      {"REM", run_rem, false},
    {"DEL", run_del, true},     {"ERASE", run_del, true},       {"REN", run_ren, true},
    {"RENAME", run_ren, true},  {"TYPE", run_type, true},       {"CD", run_cd, true},
    {"CHDIR", run_cd, true},    {"EXIT", run_exit, true},       {"SET", run_set, false},
    {"PKZIP", run_pkzip, true}, {"PKUNZIP", run_pkunzip, true}, {"DSZ", run_dsz, true},
};

} // namespace

// Returns a pointer into the constant table, valid for the whole run, or nullptr for a word that
// is not a command here.
const Builtin *find(std::string_view word) {
  // Both endings are four characters long, so one cut serves either: pkzip.exe finds PKZIP. The
  // rest must match a whole name, so a word with a directory in front is not found.
  if (names::ends_with_ignoring_case(word, ".EXE") || names::ends_with_ignoring_case(word, ".COM"))
    word.remove_suffix(4);
  for (const Builtin &b : table)
    if (names::same_ignoring_case(b.name, word))
      return &b;
  return nullptr;
}

} // namespace builtins
