// Redirections are opened before the command and closed after it, and one that fails runs
// nothing. The command map is applied once (a mapped word is never mapped again), then
// built-ins, then batch files and programs, which start directly, never through a shell.
#include "shell/interpreter.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/host_file.h"
#include "platform/process/process.h"
#include "shell/batch.h"
#include "shell/builtins.h"
#include "shell/command_line.h"
#include "shell/command_map.h"
#include "shell/names.h"
#include "shell/path_search.h"

#include <vector>

namespace interpreter {

int exit_code = 0;
bool echo_on = true;
bool exit_requested = false;

namespace {

constexpr int bad_command = 1;

struct Opened {
  host_io::Streams io;
  std::vector<int> fds; // to close when the command is done
};

// Opens the line's redirections; false (with the message shown) when one fails.
bool open_redirects(const std::vector<command_line::Redirect> &redirects, Opened &o) {
  for (const command_line::Redirect &r : redirects) {
    dos_names::Resolved name = dos_names::resolve(r.name);
    if (name.device == dos_names::Device::con)
      continue; // the console: the stream as it is
    int fd = -1;
    if (name.dos_error == 0 && !name.host.empty())
      fd = r.kind == command_line::RedirectKind::input
               ? host_file::open(name.host, 0)
               : host_file::open_output(name.host, r.kind == command_line::RedirectKind::append);
    if (fd < 0) {
      host_io::print(o.io.err, r.kind == command_line::RedirectKind::input
                                   ? "File not found - " + r.name + "\n"
                                   : "Cannot create " + r.name + "\n");
      return false;
    }
    o.fds.push_back(fd);
    (r.kind == command_line::RedirectKind::input ? o.io.in : o.io.out) = fd;
  }
  return true;
}

void run_program(const std::string &path, const builtins::Command &c, const host_io::Streams &io) {
  process::Spawn s;
  s.path = path;
  s.argv.push_back(path);
  s.argv.insert(s.argv.end(), c.args.begin(), c.args.end());
  s.in = io.in;
  s.out = io.out;
  s.err = io.err;
  int pid = process::start(s);
  if (pid < 0) {
    host_io::print(io.err, "Cannot run " + path + "\n");
    exit_code = bad_command;
    return;
  }
  exit_code = process::wait_exit(pid);
}

// A built-in written together with its first argument (ECHO. CD.. CD\): its name, the
// word as the built-in sees it, and the first argument glued to it.
struct Glued {
  std::string name, word, argument;
};

bool glued_builtin(const std::string &word, Glued &g) {
  static constexpr std::string_view forms[] = {"ECHO.", "CD.", "CD\\", "CD/"};
  for (std::string_view f : forms) {
    if (word.size() < f.size() || !names::same_ignoring_case(word.substr(0, f.size()), f))
      continue;
    g.name = std::string(f.substr(0, f.size() - 1));
    if (g.name == "ECHO") {
      g.word = word.substr(0, 5); // ECHO. prints the text after the dot as it stands
    } else {
      g.word = word.substr(0, 2);
      g.argument = word.substr(2);
    }
    return true;
  }
  return false;
}

void dispatch(const std::vector<std::string> &words, const std::string &text,
              std::size_t first_word_end, const host_io::Streams &io, bool may_map) {
  builtins::Command c;
  c.word = words[0];
  std::string lookup = c.word;
  std::size_t text_at = first_word_end;
  Glued g;
  if (glued_builtin(c.word, g)) {
    lookup = g.name;
    c.word = g.word;
    text_at = g.word.size();
    if (!g.argument.empty())
      c.args.push_back(g.argument);
  }
  c.text = text.substr(std::min(text_at, text.size()));
  c.args.insert(c.args.end(), words.begin() + 1, words.end());

  if (may_map) {
    std::vector<std::string> mapped = command_map::lookup(lookup);
    if (!mapped.empty()) {
      std::vector<std::string> now = mapped;
      now.insert(now.end(), c.args.begin(), c.args.end());
      std::string now_text = mapped.size() > 1 ? " " : "";
      for (std::size_t i = 1; i < mapped.size(); ++i)
        now_text += mapped[i] + (i + 1 < mapped.size() ? " " : "");
      now_text += c.text;
      dispatch(now, mapped[0] + now_text, mapped[0].size(), io, false);
      return;
    }
  }
  if (const builtins::Builtin *b = builtins::find(lookup)) {
    int code = b->run(c, io);
    if (b->sets_exit_code)
      exit_code = code;
    return;
  }
  path_search::Found f = path_search::find(c.word);
  switch (f.kind) {
  case path_search::Kind::batch: {
    std::vector<std::string> params{c.word};
    params.insert(params.end(), c.args.begin(), c.args.end());
    if (batch::running())
      batch::chain(f.path, params); // as in DOS: no return to the caller
    else
      exit_code = batch::run(f.path, params, io);
    return;
  }
  case path_search::Kind::program:
    run_program(f.path, c, io);
    return;
  case path_search::Kind::none:
    host_io::print(io.err, "Bad command or file name\n");
    exit_code = bad_command;
    return;
  }
}

} // namespace

void run_line(std::string_view line, const host_io::Streams &io) {
  std::size_t start = line.find_first_not_of(" \t@");
  if (start == std::string_view::npos)
    return;
  command_line::Parsed p = command_line::parse(line.substr(start));
  if (p.error) {
    host_io::print(io.err, "Syntax error\n");
    exit_code = bad_command;
    return;
  }
  Opened o{io, {}};
  if (open_redirects(p.redirects, o)) {
    if (!p.words.empty())
      dispatch(p.words, p.text, p.first_word_end, o.io, true);
  } else {
    exit_code = bad_command;
  }
  for (int fd : o.fds)
    host_file::close(fd);
}

} // namespace interpreter
