// Only regular files and links are ever removed, through host_tree's clear_folder, which
// never follows a link out of the node. The board's files are linked by relative paths
// ("../../NAME"), so a board folder that moves keeps working nodes.
#include "node/node_folder.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/host_dir.h"
#include "platform/dos/host_file.h"
#include "platform/dos/host_tree.h"

#include <cctype>

namespace node_folder {

namespace {

constexpr const char *config_name = "VELMORAN.CNF";
constexpr const char *up_to_board = "../../";
constexpr std::size_t longest_config_path = 64; // what the door's settings hold
constexpr std::size_t config_line_width = 80;

// What a node's cleaning leaves: its lock, and what the door keeps for the sysop.
const std::vector<std::string> kept_in_node = {lock_name, "$door.err", "DEBUG.OUT"};

// The board's files a node reads and never writes: the database and the display files
// (the names PCBoard's files give, each also with its graphics form ending in G).
constexpr const char *database_name = "VELMORAN.DB";
constexpr const char *display_names[] = {"WELCOME", "NEWUSER", "CLOSED",  "WARNING",  "EXPIRED",
                                         "SCRIPT0", "LOGOFF",  "ZELCHAT", "$DOOR.NAM"};

// One setting rewritten for the node: its line, and the default of an empty line.
struct SharedPath {
  std::size_t line; // 1-based
  const char *empty_value;
};
constexpr SharedPath shared_paths[] = {{3, "VELMORAN.USR"}, {6, "VELMORAN.LOG"}};
constexpr std::size_t work_line = 2;
constexpr std::size_t config_lines = 7;

std::string upper(std::string s) {
  for (char &c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool is_display_file(const std::string &name) {
  const std::string u = upper(name);
  for (const char *d : display_names)
    if (u == d || u == std::string(d) + "G")
      return true;
  return false;
}

bool absolute(const std::string &path) {
  return path[0] == '/' || path[0] == '\\' || (path.size() >= 2 && path[1] == ':');
}

std::string write_new_file(const std::string &path, const std::string &text) {
  const int fd = host_file::create_new(path);
  if (fd < 0)
    return "cannot write " + path;
  const bool whole = host_file::write(fd, text.data(), text.size()) == long(text.size());
  host_file::close(fd);
  return whole ? "" : "cannot write " + path;
}

} // namespace

std::string nodes_dir(const std::string &door_dir) {
  return door_dir + "/nodes";
}

std::string path_of(const std::string &door_dir, int node) {
  return nodes_dir(door_dir) + "/" + std::to_string(node);
}

std::string find_entry(const std::string &dir, const std::string &name) {
  std::string found;
  for (const std::string &entry : host_dir::entry_names(dir)) {
    if (entry == name)
      return entry;
    if (found.empty() && dos_names::same_ignoring_case(entry, name))
      found = entry;
  }
  return found;
}

std::vector<std::string> text_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (char c : text) {
    if (c == '\x1a')
      break;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    open = true;
    if (c != '\r' && line.size() < config_line_width)
      line += c;
  }
  if (open)
    lines.push_back(line);
  return lines;
}

std::string node_config(const std::string &board_config, std::string &wrong) {
  std::vector<std::string> lines = text_lines(board_config);
  lines.resize(config_lines);
  lines[work_line - 1] = work_name;
  for (const SharedPath &p : shared_paths) {
    std::string &value = lines[p.line - 1];
    if (value.empty())
      value = p.empty_value;
    if (!absolute(value))
      value = up_to_board + value;
    if (value.size() > longest_config_path)
      wrong = "line " + std::to_string(p.line) + " of VELMORAN.CNF, seen from a node as \"" +
              value + "\", is longer than the " + std::to_string(longest_config_path) +
              " characters the door takes";
  }
  std::string out;
  for (const std::string &l : lines)
    out += l + "\r\n";
  return out;
}

std::string board_sysop(const std::string &door_dir) {
  const std::string name = find_entry(door_dir, "PCBOARD.DAT");
  std::string text;
  if (name.empty() || !host_file::read_all(door_dir + "/" + name, text))
    return "";
  const std::vector<std::string> lines = text_lines(text);
  return lines.size() >= 2 ? lines[1] : "";
}

std::string prepare(const std::string &door_dir, int node) {
  const std::string dir = path_of(door_dir, node);
  if (!host_tree::make_dir(nodes_dir(door_dir)) || !host_tree::make_dir(dir) ||
      !host_tree::clear_folder(dir, kept_in_node))
    return dir + " is not a folder of the node's own";
  const std::string work = dir + "/" + work_name;
  if (!host_tree::make_dir(work) || !host_tree::clear_folder(work))
    return work + " is not a folder of the node's own";

  const std::string config = find_entry(door_dir, config_name);
  std::string board_config;
  if (config.empty() || !host_file::read_all(door_dir + "/" + config, board_config))
    return "cannot read " + door_dir + "/" + config_name;
  std::string wrong;
  const std::string node_config_text = node_config(board_config, wrong);
  if (!wrong.empty())
    return wrong;
  wrong = write_new_file(dir + "/" + config_name, node_config_text);
  if (!wrong.empty())
    return wrong;

  for (const std::string &name : host_dir::entry_names(door_dir)) {
    const bool wanted = upper(name) == database_name || is_display_file(name);
    if (wanted && host_file::is_plain_file(door_dir + "/" + name) &&
        !host_tree::make_link(up_to_board + name, dir + "/" + name))
      return "cannot link " + name + " into " + dir;
  }

  // The caller log of every node is the board's one CALLER (PCBOARD.DAT names CALLER
  // followed by the node's number): made here when missing, never emptied.
  std::string log = find_entry(door_dir, "CALLER");
  if (log.empty()) {
    log = "CALLER";
    const int fd = host_file::open_or_create(door_dir + "/" + log);
    if (fd < 0)
      return "cannot make " + door_dir + "/" + log;
    host_file::close(fd);
  }
  if (!host_tree::make_link(up_to_board + log, dir + "/CALLER" + std::to_string(node)))
    return "cannot link the caller log into " + dir;
  return "";
}

void clean(const std::string &door_dir, int node) {
  const std::string dir = path_of(door_dir, node);
  if (host_tree::kind_of(dir + "/" + work_name) == host_tree::Kind::directory)
    host_tree::clear_folder(dir + "/" + work_name);
  host_tree::clear_folder(dir, kept_in_node);
}

} // namespace node_folder
