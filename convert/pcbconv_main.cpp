// pcbconv's entry: which drop file to read (DORINFO1.DEF with EXITINFO.BBS, or with an
// option DOOR32.SYS or DOOR.SYS), then the PCBoard files; nothing on the screen.
#include "common/dos_file.h"
#include "common/io_error.h"
#include "convert/door32.h"
#include "convert/doorsys.h"
#include "convert/dorinfo.h"
#include "convert/drop_file.h"
#include "convert/exitinfo.h"
#include "convert/pcbconv.h"
#include "platform/clock/clock.h"
#include "platform/process/program_info.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The exit code of a drop file that is there but cannot be used: DOS's "invalid data".
constexpr int malformed_exit = 13;
constexpr int usage_exit = 1;
// More lines than any drop file has: the rest is not read.
constexpr std::size_t most_lines = 200;

// The file layer's own messages are not shown: a failure ends in the I/O-error report.
void no_messages(std::string_view) {}

constexpr const char *usage_text =
    "usage: pcbconv                  DORINFO1.DEF and EXITINFO.BBS\n"
    "       pcbconv --door32 [FILE]  DOOR32.SYS (or FILE)\n"
    "       pcbconv --doorsys [FILE] DOOR.SYS (or FILE)\n"
    "Writes PCBOARD.DAT, USER and PCBOARD.SYS in the current directory;\n"
    "--door32 also writes ENDPOINT.TXT, the caller's line for the door.\n";
constexpr const char *help_tail = "  --help     show this text\n"
                                  "  --version  show the program's version\n"
                                  "See pcbconv(1).\n";

void usage() {
  std::fputs(usage_text, stderr);
}

// The drop file's lines; a missing or unreadable file is a run-time I/O error.
std::vector<std::string> lines_of(const std::string &name) {
  std::vector<std::string> lines;
  int result = drop_file::read_lines(name, most_lines, lines);
  if (result != 0)
    io_error::raise(result, name);
  return lines;
}

// The report of a drop file that cannot be used; its exit code, for main to return.
int malformed(const std::string &name, const std::string &what) {
  std::fprintf(stderr, "pcbconv: %s is not a usable drop file: %s\n", name.c_str(), what.c_str());
  return malformed_exit;
}

int from_door32(const std::string &name) {
  door32::Door32 d;
  std::string wrong = door32::parse(lines_of(name), d);
  if (!wrong.empty())
    return malformed(name, wrong);
  pc_clock::Clock &clock = pc_clock::clock();
  pcbconv::write_files(door32::caller_files(d, clock.today(), clock.time_of_day()));
  door32::write_endpoint_file(d);
  return 0;
}

int from_doorsys(const std::string &name) {
  doorsys::DoorSys d;
  std::string wrong = doorsys::parse(lines_of(name), d);
  if (!wrong.empty())
    return malformed(name, wrong);
  pcbconv::write_files(doorsys::caller_files(d, pc_clock::clock().time_of_day()));
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (program_info::answered(argc, argv, "pcbconv", std::string(usage_text) + help_tail))
    return 0;
  dos_file::set_message_sink(no_messages);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    exitinfo::ExitInfo e = exitinfo::read_first_record("EXITINFO.BBS");
    dorinfo::DorInfo d = dorinfo::read_file("DORINFO1.DEF");
    pcbconv::write_files(pcbconv::from_dorinfo(d, e));
    return 0;
  }
  if (args.size() <= 2 && args[0] == "--door32")
    return from_door32(args.size() == 2 ? args[1] : "DOOR32.SYS");
  if (args.size() <= 2 && args[0] == "--doorsys")
    return from_doorsys(args.size() == 2 ? args[1] : "DOOR.SYS");
  usage();
  return usage_exit;
}
