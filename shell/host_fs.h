// The host file system as the interpreter sees it: kinds of paths, directory listings,
// the current directory, renames and deletes, time stamps, and temporary files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host_fs {

// Calls that fail leave errno's value in last_error().
int last_error();

bool is_file(const std::string &path); // an existing plain file (following links)
bool is_directory(const std::string &path);
bool exists(const std::string &path); // anything at all, a dangling link included
bool is_executable_file(const std::string &path);
bool same_file(const std::string &a, const std::string &b);

// The names in a directory ("" is the current one), without . and ..; sorted.
std::vector<std::string> list_names(const std::string &dir);

std::string current_dir();
bool change_dir(const std::string &path);

bool remove_file(const std::string &path);
bool rename_file(const std::string &from, const std::string &to);

// Modification time in seconds since the epoch.
bool modification_time(const std::string &path, std::int64_t &seconds);
bool set_modification_time(const std::string &path, std::int64_t seconds);

// Creates a new empty file in the directory of target under a name of its own, so
// that it can be renamed over target once written. Gives the descriptor (or -1).
int create_temp_beside(const std::string &target, std::string &temp_path);

} // namespace host_fs
