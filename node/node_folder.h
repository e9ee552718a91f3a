// A node's folder, DOOR_DIR/nodes/N: made or refreshed from the board for each caller
// (its own VELMORAN.CNF and WORK, links to the board's database, display files and
// caller log) and cleaned when the call ends.
#pragma once

#include <string>
#include <vector>

namespace node_folder {

std::string nodes_dir(const std::string &door_dir);
std::string path_of(const std::string &door_dir, int node);

// The name of an entry of dir in any letter case (an exact match first); "" when none.
std::string find_entry(const std::string &dir, const std::string &name);

// The lines of a text file (CR LF or LF, up to a Ctrl-Z), each cut to 80 characters.
std::vector<std::string> text_lines(const std::string &text);

// The node's VELMORAN.CNF from the board's: WorkDir is the node's WORK, and the accounting
// file and the usage log are the board's, reached from the node's folder (a relative path
// gains "../../"); the other lines are kept. wrong says what cannot be (a path that the
// door could not hold whole).
std::string node_config(const std::string &board_config, std::string &wrong);

// The board's sysop: PCBOARD.DAT's line 2 in DOOR_DIR, or "" without that file.
std::string board_sysop(const std::string &door_dir);

// Makes or refreshes the node's folder (the caller's drop files are still to be
// written); "" or what went wrong.
std::string prepare(const std::string &door_dir, int node);

// Removes what a call left: the node's regular files and links (never what a link names)
// except its lock and the door's error record, and everything in WORK.
void clean(const std::string &door_dir, int node);

inline constexpr const char *lock_name = ".lock";
inline constexpr const char *work_name = "WORK";

} // namespace node_folder
