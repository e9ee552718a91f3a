// Lines end at LF (a CR before it dropped) and the file at Ctrl-Z; labels are skipped. A
// batch named inside a batch takes over after that line, and EXIT ends the whole run.
#include "shell/batch.h"

#include "platform/dos/host_file.h"

#include "shell/interpreter.h"
#include "shell/names.h"

#include <cstdlib>

namespace batch {

namespace {
// Runs a batch file line by line through the interpreter, without nesting: a batch met inside a
// batch only leaves its path and parameters here through chain(), and the loop in run() picks them
// up once the current line is done. active stays true from the start of run() to its return, which
// is what running() reports.
bool active = false;
bool chained = false;
std::string next_path;
std::vector<std::string> next_params;

// Tries the name as typed, then in upper case, the form in which SET stores names, so %path% still
// finds PATH.
std::string variable(const std::string &name) {
  const char *v = std::getenv(name.c_str());
  if (!v)
    v = std::getenv(names::upper(name).c_str());
  return v ? v : "";
}
} // namespace

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::string_view rest(text);
  rest = rest.substr(0, rest.find('\x1A')); // Ctrl-Z ends the file
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.emplace_back(line);
    // A last line without LF is kept; a text that ends in LF gives no extra empty line.
    if (nl == std::string_view::npos)
      break;
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

std::string expand(std::string_view line, const std::vector<std::string> &params) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // Past the end '\0' stands in, so a % at the very end reaches the last branch and is kept.
    char next = i + 1 < line.size() ? line[i + 1] : '\0';
    if (c != '%') {
      out += c;
    } else if (next == '%') {
      out += '%';
      ++i;
    } else if (next >= '0' && next <= '9') {
      std::size_t n = std::size_t(next - '0');
      if (n < params.size())
        out += params[n];
      ++i;
    } else {
      std::size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos || close == i + 1) {
        out += c;
        continue;
      }
      // The value goes out unscanned, so a % inside it stays. With %A%B, close is 2 and the scan
      // resumes at B.
      out += variable(std::string(line.substr(i + 1, close - i - 1)));
      i = close;
    }
  }
  return out;
}

bool running() {
  return active;
}

void chain(const std::string &host_path, std::vector<std::string> params) {
  chained = true;
  next_path = host_path;
  next_params = std::move(params);
}

int run(const std::string &host_path, std::vector<std::string> params, const host_io::Streams &io) {
  std::string path = host_path;
  active = true;
  for (;;) {
    std::string text;
    if (!host_file::read_all(path, text)) {
      host_io::print(io.err, "Batch file missing\n");
      interpreter::exit_code = 1;
      break;
    }
    for (const std::string &raw : lines_of(text)) {
      std::string_view line(raw);
      // On a blank line find_first_not_of() gives npos, and the minimum then removes the whole
      // line.
      line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
      if (line.empty() || line[0] == ':')
        continue; // labels are not commands
      // Tested before expansion, so an @ that comes from a parameter does not hide the line.
      bool hidden = line[0] == '@';
      std::string expanded = expand(line, params);
      if (interpreter::echo_on && !hidden)
        host_io::print(io.out, "\n" + host_file::current_dir() + ">" + expanded + "\n");
      interpreter::run_line(expanded, io);
      if (interpreter::exit_requested || chained)
        break;
    }
    if (!chained || interpreter::exit_requested)
      break;
    // Left set, this would end the next file after its first command.
    chained = false;
    path = next_path;
    params = next_params;
  }
  chained = false;
  active = false;
  return interpreter::exit_code;
}

} // namespace batch
