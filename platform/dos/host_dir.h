// The host's directory services: listing a directory's entries, telling whether
// two paths name the same file or directory, changing directory, the read-only test.
#pragma once

#include <string>
#include <vector>

namespace host_dir {

// The names of a directory's entries (without "." and ".."), in the order the file
// system gives them; empty when the directory cannot be read.
std::vector<std::string> entry_names(const std::string &host);
// As entry_names, sorted, with "" standing for the current directory.
std::vector<std::string> list_names(const std::string &host);

// True when both paths exist and name the same file or directory (links followed);
// an empty or missing path names nothing.
bool same_file(const std::string &a, const std::string &b);
// The same test, under the name the door's work-directory check reads best with.
bool same_directory(const std::string &a, const std::string &b);

// Makes the path the process's current directory; false when it cannot be entered.
bool change_dir(const std::string &host);

// True when the path itself (a link is not followed) is a plain file that its owner
// may not write: what DOS calls a read-only file.
bool read_only_file(const std::string &host);

} // namespace host_dir
