// The run-time error path: a text-file failure outside the file layer, or a failure
// that names no file, ends the program through one call that each program routes.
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

// A run-time failure that names no file (a failed memory allocation) whose message is
// already shown: the program ends with exit_code through the halt handler. velmoran
// installs its one end path; the default ends the process at once.
using HaltHandler = void (*)(int exit_code);
void set_halt_handler(HaltHandler handler); // nullptr restores the default
[[noreturn]] void halt(int exit_code);

} // namespace io_error
