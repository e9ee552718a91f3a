// The run-time I/O error path: a text-file failure outside the file layer ends the
// program through one call that each program routes its own way.
#pragma once

#include <string_view>

namespace io_error {

// The handler must not return (it ends the program). velmoran installs one that
// goes to its fatal_error; the default prints the I/O-error report and exits with
// the DOS error number as exit code.
using Handler = void (*)(int dos_error, std::string_view file_name);
void set_handler(Handler handler); // nullptr restores the default

// Ends the program through the handler for a failed operation on file_name.
[[noreturn]] void raise(int dos_error, std::string_view file_name);

// The default report: "I/O error N (reason) on NAME" on standard error, exit N.
[[noreturn]] void default_handler(int dos_error, std::string_view file_name);

} // namespace io_error
