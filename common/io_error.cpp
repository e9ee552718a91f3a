// A raised error ends the program even when the handler returns (with the DOS error as exit
// code when it fits a byte); the default handler flushes standard output before it writes.
#include "common/io_error.h"

#include "common/dos_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace io_error {

namespace {

Handler handler = default_handler;
HaltHandler halt_handler = nullptr;

} // namespace

void set_handler(Handler h) {
  handler = h ? h : default_handler;
}

void raise(int dos_error, std::string_view file_name) {
  handler(dos_error, file_name);
  halt(dos_error > 0 && dos_error < 256 ? dos_error : 99); // a handler that returned
}

void default_handler(int dos_error, std::string_view file_name) {
  char digits[12];
  std::string line = "I/O error " + std::to_string(dos_error) + " (" +
                     std::string(dos_file::reason_text(dos_error, digits)) + ") on " +
                     std::string(file_name);
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::exit(dos_error > 0 && dos_error < 256 ? dos_error : 1);
}

void set_halt_handler(HaltHandler h) {
  halt_handler = h;
}

void halt(int exit_code) {
  if (halt_handler)
    halt_handler(exit_code);
  std::exit(exit_code); // the default, and the end after a handler that returned
}

} // namespace io_error
