// Path texts: a directory joined with a name, and a name put together from its parts,
// each cut to a path text's length.
#pragma once

#include <string>
#include <string_view>

namespace util {

// dir, a '\' unless dir already ends in a separator ('\' or '/'; an empty dir gets
// one), then name; each part and the result cut to a path text's length (255: host
// paths are longer than DOS's 45 characters).
std::string join_path(std::string_view dir, std::string_view name);
// dir + base + ext, each part and the result cut to a path text's length.
std::string concat_name(std::string_view dir, std::string_view base, std::string_view ext);

} // namespace util
