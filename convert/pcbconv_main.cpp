// pcbconv's entry: which drop file to read (DORINFO1.DEF with EXITINFO.BBS, or with an
// option DOOR32.SYS or DOOR.SYS), then the three PCBoard files; nothing on the screen.
#include "common/dos_file.h"
#include "convert/dorinfo.h"
#include "convert/exitinfo.h"
#include "convert/pcbconv.h"

#include <string_view>

namespace {

// The file layer's own messages are not shown: a failure ends in the I/O-error report.
void no_messages(std::string_view) {}

} // namespace

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  dos_file::set_message_sink(no_messages);
  exitinfo::ExitInfo e = exitinfo::read_first_record("EXITINFO.BBS");
  dorinfo::DorInfo d = dorinfo::read_file("DORINFO1.DEF");
  pcbconv::write_files(pcbconv::from_dorinfo(d, e));
  return 0;
}
