// Name helpers of the interpreter: letter case, base names, joining DOS names, and
// turning a DOS name into a host path through the platform's name mapping.
#pragma once

#include "platform/dos/dos_names.h"

#include <string>
#include <string_view>

namespace names {

std::string upper(std::string_view s); // ASCII letters only, as DOS compares names
using dos_names::same_ignoring_case;
bool ends_with_ignoring_case(std::string_view s, std::string_view suffix);

// The last component of a DOS or host name (after the last \, / or drive colon).
std::string_view base_name(std::string_view name);
// The directory part of a name, up to and including its last separator or drive colon.
std::string_view dir_part(std::string_view name);
// True when the last component has an extension (a dot that is not its first character).
bool has_extension(std::string_view name);
// DOS name of a file in a directory given as a DOS name (empty: the current directory).
std::string join(std::string_view dos_dir, std::string_view name);

// The host path of a DOS name; false (with the DOS error) when the name cannot be mapped.
// Device names give their device path; is_device tells them apart.
bool to_host(std::string_view dos_name, std::string &host, int *dos_error = nullptr,
             bool *is_device = nullptr);

} // namespace names
