// DOS wildcards in file names: * and ? matched in any letter case, *.* for every name,
// and expanding a DOS name whose last component holds them into host paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos_wildcard {

bool has_wildcards(std::string_view name);

// True when name matches pattern: * any run of characters, ? one character, letters in
// any case; "*.*" and a trailing ".*" also match a name without extension, as in DOS.
bool matches(std::string_view pattern, std::string_view name);

// The plain files a DOS name stands for: with wildcards in its last component, every
// matching file of that directory (sorted); without, the one file when it exists.
std::vector<std::string> expand(std::string_view dos_name);

} // namespace dos_wildcard
