// velmedit: the sysop's full-screen editor for the door's settings (VELMORAN.CNF) and
// its accounting file, run in the door's directory on the sysop's terminal.
#include "common/dos_file.h"
#include "common/io_error.h"
#include "editor/menus.h"
#include "platform/process/program_info.h"
#include "platform/screen/local_screen.h"
#include "platform/screen/terminal.h"

#include <cstdio>
#include <string_view>

namespace {

// The exit code when the terminal cannot show the editor's screen: above every DOS error
// number, which the editor's I/O errors end with.
constexpr int exit_no_screen = 100;

constexpr std::string_view usage_text =
    "Usage: velmedit\n"
    "\n"
    "The sysop's full-screen editor for the door's settings (VELMORAN.CNF) and its\n"
    "accounting file. Run it in the door's folder, on a terminal.\n"
    "  --help     show this text\n"
    "  --version  show the program's version\n"
    "See velmedit(1).\n";

// The file layer's message lines appear on the editor's screen, at the cursor.
void screen_message(std::string_view line) {
  local_screen::bios_write_line(line);
}

// A run-time I/O error: the terminal is given back first, so that the report stays
// readable on the sysop's terminal, then the report and the DOS error as exit code.
[[noreturn]] void report_io_error(int dos_error, std::string_view file_name) {
  local_screen::shutdown();
  io_error::default_handler(dos_error, file_name);
}

} // namespace

int main(int argc, char **argv) {
  if (program_info::answered(argc, argv, "velmedit", usage_text))
    return 0;
  // The editor is nothing without its screen: a terminal that cannot address the cursor
  // would show a blank that ignores every key.
  if (terminal::fit() == terminal::Fit::no_cursor) {
    std::fprintf(stderr,
                 "velmedit: %s; velmedit needs a full-screen terminal (TERM=xterm, "
                 "linux, screen, ...)\n",
                 terminal::no_cursor_text().c_str());
    return exit_no_screen;
  }
  local_screen::init();
  dos_file::set_message_sink(screen_message);
  io_error::set_handler(report_io_error);
  return editor_menus::run_editor();
}
