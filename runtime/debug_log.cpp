// The debug log opens in append mode when the file exists, and every failure while it is
// open goes the checked way (the error trap); only the program's end closes it unchecked.
#include "runtime/debug_log.h"

#include "common/dos_file.h"
#include "runtime/call_values.h"

namespace debug_log {

Local local;

void Local::reset() {
  *this = Local{};
}

void open() {
  call_values::debug_enabled = true;
  const std::string_view name = call_values::debug_log_name.empty()
                                    ? std::string_view("DEBUG.OUT")
                                    : call_values::debug_log_name.view();
  text_file::text_assign(local.file, name);
  if (dos_file::file_exists(name))
    text_file::text_append_checked(local.file);
  else
    text_file::text_rewrite_checked(local.file);
}

void close() {
  if (!call_values::debug_enabled)
    return;
  call_values::debug_enabled = false;
  text_file::text_close_checked(local.file);
}

void write(std::string_view text) {
  if (call_values::debug_enabled)
    text_file::text_write_checked(local.file, text);
}

void abandon() {
  if (!call_values::debug_enabled)
    return;
  text_file::text_close(local.file);
  call_values::debug_enabled = false;
}

} // namespace debug_log
