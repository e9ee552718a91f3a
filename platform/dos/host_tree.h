// A program's own folder tree: making folders and symbolic links, telling what a name
// is without following it, and emptying a folder without ever leaving it through a link.
#pragma once

#include <string>
#include <vector>

namespace host_tree {

enum class Kind { missing, regular, link, directory, other };

// What the name itself is (a link is not followed).
Kind kind_of(const std::string &host);

// Makes the folder (mode 0755 before the umask); true when it is there afterwards as a
// real folder, false when anything else (a link included) holds the name. why, when
// given, gets the reason of a false: the system's, or that something else holds the name.
bool make_dir(const std::string &host, std::string *why = nullptr);

// Makes a symbolic link at `at` holding the text `target`; false when the name is taken.
bool make_link(const std::string &target, const std::string &at);

// The text a link holds; empty when the name is no link.
std::string link_text(const std::string &host);

// Removes the regular files and links directly inside the folder, except the names in
// keep; a link goes itself, never what it names, and nothing else (folders, sockets,
// FIFOs, devices) is touched. The folder is entered without following a link: false
// when the name is no real folder or it cannot be read.
bool clear_folder(const std::string &host, const std::vector<std::string> &keep = {});

} // namespace host_tree
